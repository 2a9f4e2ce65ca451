#include "linux_host/LinuxHost.h"

#include "linux_host/FrontSession.h"
#include "linux_host/SessionLogOut.h"
#include "platform/Clock.h"

// Who is at the machine and the log-out, from logind's sessions.
namespace {
const QString kKillUsage = QStringLiteral("usage: kill [-s signal_name] pid ...\n");
const QString kLoginWindowPath = QStringLiteral("Macintosh HD:System:Library:CoreServices:loginwindow.app:\n");
const QString kDesktopPath = QStringLiteral("Macintosh HD:System:Library:CoreServices:Finder.app:\n");
const QString kFinderNotRunning = QStringLiteral("execution error: Finder got an error: Application isn't running. (-600)\n");
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
}  // namespace

std::optional<LoginState> LinuxHost::loginState()
{
    if (m_loginState && !m_loginState->first.hasExpired(kLoginStateMs))
        return m_loginState->second;
    const BusResult<LoginState> state = m_logind->loginState();
    QElapsedTimer age;
    age.start();
    if (!state.ok()) {
        logOnce(QStringLiteral("Nobody counts as logged in: logind cannot be asked: ") + state.error());
        m_loginState.emplace(age, std::nullopt);
        return std::nullopt;
    }
    m_loginState.emplace(age, state.value());
    return state.value();
}

QString LinuxHost::loginWindowOwners()
{
    const auto state = loginState();
    QString owners;
    for (const QString& user : state ? FrontSession::desktopUsers(*state) : QStringList())
        owners += user.left(8) + QLatin1Char('\n');
    return owners;
}

// One desktop per login stands for its Finder.
QString LinuxHost::finderProcesses()
{
    const auto state = loginState();
    QString finders;
    for (const LoginSession& session : state ? state->sessions : QList<LoginSession>()) {
        if (FrontSession::isDesktop(session) && session.state != QLatin1String("closing"))
            finders += QStringLiteral("%1  ??  S      0:02.17 Finder\n").arg(session.uid, 5);
    }
    return finders.isEmpty() ? QStringLiteral("yes\n") : finders;
}

QString LinuxHost::logOut(const QString& shortName8)
{
    const auto state = loginState();
    if (!state)
        return kKillUsage;
    QList<QPair<QString, uid_t>> users;
    for (const LoginSession& session : state->sessions) {
        if (FrontSession::isDesktop(session) && session.user.left(8) == shortName8
            && !users.contains(qMakePair(session.user, session.uid)))
            users.append({session.user, session.uid});
    }
    if (users.isEmpty())
        return kKillUsage;
    for (const auto& [user, uid] : users) {
        SessionLogOut logOut(*m_logind, m_config.logOutWait, m_config.logOutTiming);
        const SessionLogOut::Outcome outcome = logOut.logOut(uid, user);
        for (const QString& line : outcome.log)
            log(line);
    }
    return QString();
}


QString LinuxHost::ask(Request::Question question)
{
    if (question == Request::Question::StartupDisk)
        return QStringLiteral("Macintosh HD:\n");
    const auto state = loginState();
    const FrontSession::Front front = state ? FrontSession::front(*state) : FrontSession::Front{};
    switch (question) {
    case Request::Question::FrontApplicationPath:
        return front.loginWindow ? kLoginWindowPath : kDesktopPath;
    case Request::Question::FinderUser:
        return front.loginWindow ? QStringLiteral("0:59: ") + kFinderNotRunning : front.user + QLatin1Char('\n');
    case Request::Question::FrontApplicationName:
        // Which window has the focus is the desktop's to know, and a user's
        // session could name anything: the desktop itself answers, which no
        // request ever quits.
        return front.loginWindow ? QStringLiteral("0:98: ") + kFinderNotRunning : QStringLiteral("Finder\n");
    case Request::Question::StartupDisk:
        break;
    }
    return QString();
}

QString LinuxHost::switchOut()
{
    const auto state = loginState();
    if (!state)
        return QString();
    const FrontSession::Front front = FrontSession::front(*state);
    if (front.loginWindow)
        return QString();
    const BusStatus locked = m_logind->lockSession(front.sessionId);
    if (!locked.ok())
        log(QStringLiteral("%1's session cannot be locked: %2").arg(front.user, locked.error()));
    return QString();
}

QString LinuxHost::whoAmI()
{
    const auto state = loginState();
    const FrontSession::Front front = state ? FrontSession::front(*state) : FrontSession::Front{};
    if (front.loginWindow)
        return QString();
    const LocalDateTime now = Clock::now();
    const QString when = QStringLiteral("%1 %2 %3:%4")
                             .arg(QLatin1String(kMonths[now.month() - 1]))
                             .arg(now.day(), 2)
                             .arg(now.hour(), 2, 10, QLatin1Char('0'))
                             .arg(now.minute(), 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1 %2 %3 \n").arg(front.user.left(8), -8).arg(QStringLiteral("console"), -8).arg(when);
}

