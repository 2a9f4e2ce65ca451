/*
 * Keeps the process-wide map from broadcaster identity to listener group, created by the first
 * startBroadcaster, and a list of orphaned listeners recorded by broadcaster name. Starting a
 * broadcaster gives it a fresh empty group and then brings back the orphans recorded under a name
 * that matches case-blind. AddListener puts a listener in the group and then lets the broadcaster
 * greet it. Every routine except reconnectToOrphans and resetForNewProcess runs inside
 * raisedThrough, so its errors leave wrapped under the routine's label.
 */
#include "log/QMEventGlobals.h"

#include "base/TextCompare.h"
#include "log/ErrorAndLoggingGlobals.h"
#include "log/QMBroadcasterInterface.h"
#include "log/QMListenerGroup.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

namespace {
// Keys are identities only and never followed: a broadcaster that is gone
// leaves a group nobody can reach.
using Registry = std::map<const QMBroadcasterInterface*, std::shared_ptr<QMListenerGroup>>;

// A listener and the name of the broadcaster it last belonged to; rememberOrphanedListener keeps
// at most one record per listener.
struct Orphan {
    std::shared_ptr<QMListenerInterface> listener;
    QString broadcasterName;
};

// Optional, so "never started" differs from "started, now empty"; reset returns to never started.
std::optional<Registry>& QMBroadcasters()
{
    static std::optional<Registry> registry;
    return registry;
}

std::vector<Orphan>& orphanedListeners()
{
    static std::vector<Orphan> orphans;
    return orphans;
}

std::vector<Orphan>::iterator findOrphan(const std::shared_ptr<QMListenerInterface>& listener)
{
    std::vector<Orphan>& orphans = orphanedListeners();
    return std::find_if(orphans.begin(), orphans.end(), [&](const Orphan& o) { return o.listener == listener; });
}
}  // namespace

namespace QMEventGlobals {
void AddListener(const std::shared_ptr<QMListenerInterface>& listener, QMBroadcasterInterface& broadcaster)
{
    raisedThrough("global:AddListener", [&] {
        // A broadcaster missing from the registry gets no group entry but is still told of the
        // listener.
        if (const std::shared_ptr<QMListenerGroup> group = getBroadcastersGroup(broadcaster))
            group->addListener(listener);
        broadcaster.listenerAdded(listener);
    });
}

void startBroadcaster(QMBroadcasterInterface& broadcaster)
{
    raisedThrough("global:startBroadcaster", [&] {
        if (!QMBroadcasters())
            QMBroadcasters().emplace();
        (*QMBroadcasters())[&broadcaster] = std::make_shared<QMListenerGroup>();
        reconnectToOrphans(broadcaster);
    });
}

std::shared_ptr<QMListenerGroup> getBroadcastersGroup(QMBroadcasterInterface& broadcaster)
{
    return raisedThrough("global:getBroadcastersGroup", [&]() -> std::shared_ptr<QMListenerGroup> {
        if (!QMBroadcasters())
            throw RuntimeError(RuntimeError::Kind::NilObject, QStringLiteral("no broadcaster was started"));
        const auto found = QMBroadcasters()->find(&broadcaster);
        if (found != QMBroadcasters()->end())
            return found->second;
        // The entry goes through the application log, which broadcasts it through this same
        // registry.
        ErrorAndLoggingGlobals::QMLog(QStringLiteral("Broadcaster not found."), 1);
        return nullptr;
    });
}

void broadcastEvent(QMBroadcasterInterface& broadcaster, const QMEvent& event)
{
    raisedThrough("global:broadcastEvent", [&] {
        if (const std::shared_ptr<QMListenerGroup> group = getBroadcastersGroup(broadcaster))
            group->broadcastEvent(event, broadcaster);
    });
}

void broadcastEvent(QMBroadcasterInterface& broadcaster, const QMEvent& event,
                    const std::shared_ptr<QMListenerInterface>& listener)
{
    raisedThrough("global:broadcastEvent", [&] {
        if (const std::shared_ptr<QMListenerGroup> group = getBroadcastersGroup(broadcaster))
            group->broadCastevent(event, broadcaster, listener);
    });
}

void rememberOrphanedListener(const std::shared_ptr<QMListenerInterface>& listener, QMBroadcasterInterface& broadcaster)
{
    raisedThrough("rememberOrphanedListener", [&] {
        const QString name = broadcaster.getBroadcasterName();
        if (name.isEmpty())
            return;
        // A listener orphaned again keeps its one record, now under the newest name.
        const auto earlier = findOrphan(listener);
        if (earlier != orphanedListeners().end())
            earlier->broadcasterName = name;
        else
            orphanedListeners().push_back({listener, name});
    });
}

void reconnectToOrphans(QMBroadcasterInterface& broadcaster)
{
    const QString name = broadcaster.getBroadcasterName();
    // Last to first, by index against the current count: a listener told of
    // its return may change the orphans.
    for (size_t i = orphanedListeners().size(); i-- > 0;) {
        // Skips indexes left past the end after a reconnected listener shrank the list. For
        // example, with orphans [A under this name, B under another], i=1 skips B, and i=0 adds A
        // and erases its record.
        if (i >= orphanedListeners().size())
            continue;
        // Copied by value, since AddListener may change the vector and invalidate a reference into
        // it.
        const Orphan orphan = orphanedListeners()[i];
        if (!TextCompare::same(orphan.broadcasterName, name))
            continue;
        AddListener(orphan.listener, broadcaster);
        // Looked up again by listener rather than erased at i, because the record may have moved
        // during AddListener.
        const auto record = findOrphan(orphan.listener);
        if (record != orphanedListeners().end())
            orphanedListeners().erase(record);
    }
}

void resetForNewProcess()
{
    QMBroadcasters().reset();
    orphanedListeners().clear();
}
}  // namespace QMEventGlobals
