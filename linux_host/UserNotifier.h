#pragma once

#include "linux_host/BusResult.h"
#include "linux_host/NotifyWire.h"

#include <functional>
#include <sys/types.h>

// Shows a warning inside a user's own session: a freedesktop notification
// sent on the user's session bus by a child process that has become that user
// (never root) before it connects. The child is bounded in time and killed
// when late; a failure loses only the notification. Nothing the child or the
// user's bus answers grants anything: the agent takes back at most the
// notification's id, for the next minute's replacement.
class UserNotifier {
public:
    static constexpr int kDefaultTimeLimitMs = 5000;
    using BusAddress = std::function<QString(uid_t uid)>;

    explicit UserNotifier(BusAddress userBusAddress, int timeLimitMs = kDefaultTimeLimitMs);

    // The notification's id, or one line saying why it was not shown. gid is
    // the user's primary group, the only group the child keeps.
    BusResult<uint32_t> notify(uid_t uid, gid_t gid, const UserNotification& notification);

private:
    BusAddress m_userBusAddress;
    int m_timeLimitMs;
};
