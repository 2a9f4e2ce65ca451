/*
 * Carries out power requests through logind, never interactively. powerIfLoggedIn checks that the
 * named user has a session and then goes through shell with a Restart or PowerOff request.
 * Failures are logged, and the bus error is returned as the answer.
 */
#include "linux_host/LinuxHost.h"

#include "linux_host/FrontSession.h"

// Shutting down, restarting and sleeping, through logind, never interactive.
namespace {
// grep's usage text, given for a name that begins with a dash, which grep would read as an option.
const QString kGrepUsage = QStringLiteral("usage: grep [-abcDEFGHhIiJLlmnOoqRSsUVvwxZ] [pattern] [file ...]\n");
}  // namespace

QString LinuxHost::powerIfLoggedIn(const Request::PowerIfLoggedIn& request)
{
    if (request.name.startsWith(QLatin1Char('-')))
        return kGrepUsage;
    // users lists every login, text and remote ones too.
    const auto state = loginState();
    bool ambiguous = false;
    const QStringList users =
        FrontSession::usersNamed(state ? FrontSession::sessionUsers(*state) : QStringList(), request.name, &ambiguous);
    // An ambiguous prefix is only logged here; whether anything happens depends on the list
    // returned.
    if (ambiguous)
        log(QStringLiteral("The machine is not %1: \"%2\" begins the names of several users with sessions")
                .arg(request.restart ? QStringLiteral("restarted") : QStringLiteral("shut down"), request.name));
    if (users.isEmpty())
        return QString();
    // Going through shell lets the power request be handled like any other shell request.
    return shell(request.restart ? Request::Shell(Request::Restart{}) : Request::Shell(Request::PowerOff{}));
}

QString LinuxHost::powerOff()
{
    const BusStatus done = m_logind->powerOff();
    if (!done.ok()) {
        log(QStringLiteral("The machine cannot be shut down: ") + done.error());
        return done.error() + QLatin1Char('\n');
    }
    // Only powerOff answers text on success, the shutdown tool's line; restart and sleep answer
    // empty.
    return QStringLiteral("Shutdown NOW!\n");
}

QString LinuxHost::restart()
{
    const BusStatus done = m_logind->reboot();
    if (!done.ok())
        log(QStringLiteral("The machine cannot be restarted: ") + done.error());
    return done.ok() ? QString() : done.error() + QLatin1Char('\n');
}

QString LinuxHost::sleep()
{
    const BusStatus done = m_logind->suspend();
    if (!done.ok())
        log(QStringLiteral("The machine cannot be put to sleep: ") + done.error());
    return done.ok() ? QString() : done.error() + QLatin1Char('\n');
}
