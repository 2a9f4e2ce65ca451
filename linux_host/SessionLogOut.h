#pragma once

#include "linux_host/LogindClient.h"

#include <QStringList>
#include <functional>

// Logs a user out through logind and makes sure it happened, in steps that
// each go only as far as needed: TerminateUser; if sessions remain after a
// bounded wait, SIGTERM to all the user's processes; then SIGKILL; then, if the
// user's desktop was on seat0, seat0 is brought to the login screen so that
// the next person finds one. Every session of the user ends, text and remote
// shells included. Each step taken gives one log line; nothing waits longer
// than the sum of the grace periods.
struct LogOutTiming {
    int afterTerminateMs = 5000;
    int afterSigtermMs = 5000;
    int afterSigkillMs = 2000;
    // A display manager that starts a new greeter after each log-out
    // (LightDM) takes some seconds to: it is waited for this long before
    // seat0 is switched to a terminal.
    int greeterWaitMs = 12000;
    int pollMs = 250;
};

class SessionLogOut {
public:
    using Timing = LogOutTiming;
    // Waits the given milliseconds; tests make it instant or let it change
    // the machine meanwhile.
    using Wait = std::function<void(int milliseconds)>;

    struct Outcome {
        QStringList log;
        bool ended = false;  // logind listed no session of the user at the end
    };

    explicit SessionLogOut(LogindClient& logind, Wait wait = {}, Timing timing = {});

    Outcome logOut(uid_t uid, const QString& user);

private:
    // The user's sessions left once they are gone or the grace is over.
    BusResult<int> sessionsLeftAfter(uid_t uid, int graceMs);
    void bringSeat0ToLoginScreen(Outcome& outcome);

    LogindClient& m_logind;
    Wait m_wait;
    Timing m_timing;
};
