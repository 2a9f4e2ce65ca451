/*
 * Registers the log as a broadcaster while it is being constructed and turns log changes into
 * events for its listener group.
 */
#include "log/QMBroadcastingLog.h"

#include "log/QMEvent.h"
#include "log/QMEventGlobals.h"

QMBroadcastingLog::QMBroadcastingLog() { QMEventGlobals::startBroadcaster(*this); }

QString QMBroadcastingLog::getBroadcasterName() const { return QStringLiteral("Main Application Log"); }

void QMBroadcastingLog::listenerAdded(const std::shared_ptr<QMListenerInterface>& listener)
{
    QMEvent event(QStringLiteral("LoadAllLogEntries"));
    // Cast to the base first, so the std::any holds exactly the type that receivers of this event
    // look for.
    event.addParameter(static_cast<const QMApplicationLog*>(this));
    QMEventGlobals::broadcastEvent(*this, event, listener);
}

void QMBroadcastingLog::addEntryToLists(const std::shared_ptr<QMLogEntryInterface>& entry)
{
    QMEvent event(QStringLiteral("AddLogEntry"));
    event.addParameter(entry);
    QMEventGlobals::broadcastEvent(*this, event);
}
