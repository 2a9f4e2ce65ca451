#include "linux_host/SessionLogOut.h"

#include "linux_host/FrontSession.h"
#include "platform/Clock.h"

#include <csignal>

SessionLogOut::SessionLogOut(LogindClient& logind, Wait wait, Timing timing)
    : m_logind(logind), m_wait(wait ? std::move(wait) : Wait(&Clock::wait)), m_timing(timing)
{
}

SessionLogOut::Outcome SessionLogOut::logOut(uid_t uid, const QString& user)
{
    Outcome outcome;
    const QString who = QStringLiteral("%1 (uid %2)").arg(user).arg(uid);

    // Only a user whose desktop had the screen sends seat0 back to the login
    // screen; logging out someone in the background must not take the screen
    // from whoever is using it.
    bool hadSeat0 = false;
    const BusResult<LoginState> before = m_logind.loginState();
    if (before.ok()) {
        for (const LoginSession& session : before.value().sessions)
            if (session.id == before.value().seat0ActiveSession && session.uid == uid)
                hadSeat0 = true;
    }

    const BusStatus terminated = m_logind.terminateUser(uid);
    if (!terminated.ok()) {
        outcome.log << QStringLiteral("Could not log out %1: %2").arg(who, terminated.error());
        return outcome;
    }
    outcome.log << QStringLiteral("Asked logind to end every session of %1.").arg(who);

    struct Escalation {
        int signal;
        const char* name;
        int graceMs;
    };
    const Escalation escalations[] = {{SIGTERM, "SIGTERM", m_timing.afterSigtermMs},
                                      {SIGKILL, "SIGKILL", m_timing.afterSigkillMs}};
    QString after = QStringLiteral("TerminateUser");
    BusResult<int> left = sessionsLeftAfter(uid, m_timing.afterTerminateMs);
    for (const Escalation& step : escalations) {
        if (left.ok() && left.value() == 0)
            break;
        const QString remaining = left.ok() ? QStringLiteral("%1 still had %2 session(s) after %3")
                                                  .arg(who).arg(left.value()).arg(after)
                                            : QStringLiteral("%1 may still have sessions after %2 (%3)")
                                                  .arg(who, after, left.error());
        const BusStatus killed = m_logind.killUser(uid, step.signal);
        if (!killed.ok()) {
            outcome.log << QStringLiteral("%1; could not send %2: %3").arg(remaining, QLatin1String(step.name), killed.error());
            return outcome;
        }
        outcome.log << QStringLiteral("%1: sent %2 to all of its processes.").arg(remaining, QLatin1String(step.name));
        after = QLatin1String(step.name);
        left = sessionsLeftAfter(uid, step.graceMs);
    }

    if (!left.ok() || left.value() > 0) {
        outcome.log << (left.ok() ? QStringLiteral("%1 still has %2 session(s) after SIGKILL.").arg(who).arg(left.value())
                                  : QStringLiteral("Cannot tell whether %1 is logged out: %2").arg(who, left.error()));
        return outcome;
    }
    outcome.ended = true;
    if (hadSeat0)
        bringSeat0ToLoginScreen(outcome);
    return outcome;
}

BusResult<int> SessionLogOut::sessionsLeftAfter(uid_t uid, int graceMs)
{
    for (int waited = 0;; waited += m_timing.pollMs) {
        const BusResult<QList<LoginSession>> sessions = m_logind.sessions();
        if (!sessions.ok())
            return BusResult<int>::failure(sessions.error());
        const int left = int(FrontSession::sessionsOf(sessions.value(), uid).size());
        if (left == 0 || waited >= graceMs)
            return BusResult<int>::success(left);
        m_wait(m_timing.pollMs);
    }
}

// A display manager that keeps its greeter running (GDM) has a greeter
// session on seat0 to bring forward. One that starts a new greeter after each
// log-out (LightDM) brings it up some seconds later: it is waited for
// (bounded) and brought forward. Only when none comes is seat0 switched to the
// first virtual terminal, which holds a login prompt (the greeter or a getty)
// on the common distributions.
void SessionLogOut::bringSeat0ToLoginScreen(Outcome& outcome)
{
    for (int waited = 0;; waited += m_timing.pollMs) {
        const BusResult<LoginState> state = m_logind.loginState();
        if (!state.ok()) {
            outcome.log << QStringLiteral("Could not bring seat0 to the login screen: %1").arg(state.error());
            return;
        }
        QString greeter;
        for (const LoginSession& session : state.value().sessions) {
            if (session.seat != QLatin1String("seat0") || session.sessionClass != QLatin1String("greeter"))
                continue;
            if (session.id == state.value().seat0ActiveSession)
                return;  // already in front
            if (greeter.isEmpty())
                greeter = session.id;
        }
        if (!greeter.isEmpty()) {
            const BusStatus activated = m_logind.activateSessionOnSeat(greeter);
            outcome.log << (activated.ok() ? QStringLiteral("Brought seat0 to the login screen (session %1).").arg(greeter)
                                           : QStringLiteral("Could not bring seat0 to the login screen: %1").arg(activated.error()));
            return;
        }
        if (waited >= m_timing.greeterWaitMs)
            break;
        m_wait(m_timing.pollMs);
    }
    const BusStatus switched = m_logind.switchToTerminal(1);
    outcome.log << (switched.ok() ? QStringLiteral("No login screen session came on seat0: switched seat0 to terminal 1.")
                                  : QStringLiteral("Could not bring seat0 to the login screen: %1").arg(switched.error()));
}
