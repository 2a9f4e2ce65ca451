/*
 * Holds one broadcaster's listeners as shared pointers without duplicates, and delivers events
 * either to all of them in order or to one given listener, which need not be in the group. Each
 * routine runs inside raisedThrough, so any error leaves wrapped under the routine's label,
 * including one thrown by a listener's handleEvent. A broadcast therefore stops at the first
 * listener that throws.
 */
#include "log/QMListenerGroup.h"

#include "log/ErrorAndLoggingGlobals.h"
#include "log/QMEvent.h"
#include "log/QMEventGlobals.h"
#include "log/QMListenerInterface.h"

#include <algorithm>

void QMListenerGroup::addListener(const std::shared_ptr<QMListenerInterface>& listener)
{
    raisedThrough("QMListenerGroup.addListener", [&] {
        // Pointers are compared by identity, so adding the same object twice keeps one entry.
        if (!contains(listener))
            m_listeners.push_back(listener);
    });
}

void QMListenerGroup::removeListener(const std::shared_ptr<QMListenerInterface>& listener)
{
    // std::erase removes every entry equal to the pointer; with no duplicates, that is at most
    // one.
    raisedThrough("QMListenerGroup.removeListener", [&] { std::erase(m_listeners, listener); });
}

void QMListenerGroup::removeAllListeners(QMBroadcasterInterface& broadcaster, bool rememberOrphans)
{
    raisedThrough("QMListenerGroup.removeAllListeners", [&] {
        while (!m_listeners.empty()) {
            // The copy keeps the listener alive after pop_back, for rememberOrphanedListener.
            const std::shared_ptr<QMListenerInterface> listener = m_listeners.back();
            m_listeners.pop_back();
            if (rememberOrphans)
                QMEventGlobals::rememberOrphanedListener(listener, broadcaster);
        }
    });
}

void QMListenerGroup::broadcastEvent(const QMEvent& event, QMBroadcasterInterface& broadcaster)
{
    raisedThrough(QStringLiteral("QMListenerGroup.broadcastEvent ") + event.name(), [&] {
        // By index against the current count: a listener may leave or join while
        // it is being told; the copy keeps it alive for its own call.
        for (size_t i = 0; i < m_listeners.size(); ++i) {
            const std::shared_ptr<QMListenerInterface> listener = m_listeners[i];
            if (listener)
                listener->handleEvent(event, broadcaster);
        }
    });
}

void QMListenerGroup::broadCastevent(const QMEvent& event, QMBroadcasterInterface& broadcaster,
                                     const std::shared_ptr<QMListenerInterface>& listener)
{
    raisedThrough("QMListenerGroup.broadcastEvent to one listener", [&] {
        if (!listener)
            throw RuntimeError(RuntimeError::Kind::NilObject, QStringLiteral("no listener"));
        listener->handleEvent(event, broadcaster);
    });
}

bool QMListenerGroup::contains(const std::shared_ptr<QMListenerInterface>& listener) const
{
    return std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end();
}
