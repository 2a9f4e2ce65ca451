#include "linux_host/LinuxHost.h"

#include "linux_host/FrontSession.h"
#include "linux_host/SessionLogOut.h"
#include "linux_host/UserProcesses.h"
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

// Whole names: with 8 characters student1a would stand for student1b too.
QString LinuxHost::loginWindowOwners()
{
    const auto state = loginState();
    QString owners;
    for (const QString& user : state ? FrontSession::desktopUsers(*state) : QStringList())
        owners += user + QLatin1Char('\n');
    return owners;
}

// Everyone using the computer by a session logind vouches for, desktops or not.
QString LinuxHost::terminalLogins()
{
    const auto state = loginState();
    QString users;
    for (const QString& user : state ? FrontSession::usersInUse(*state) : QStringList())
        users += user + QLatin1Char('\n');
    return users;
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

QString LinuxHost::logOut(const QString& name)
{
    const auto state = loginState();
    if (!state)
        return kKillUsage;
    bool ambiguous = false;
    const QStringList users = FrontSession::usersNamed(FrontSession::sessionUsers(*state), name, &ambiguous);
    if (ambiguous)
        log(QStringLiteral("Nobody logged out: \"%1\" begins the names of several users with sessions").arg(name));
    if (users.isEmpty())
        return kKillUsage;
    for (const QString& user : users)
        endEverything(user, *state);
    return QString();
}

// logind's steps for every session of the user, closing ones included, then
// whatever of his runs outside them (cron, at, setsid).
void LinuxHost::endEverything(const QString& user, const LoginState& state)
{
    m_loginState.reset();
    const auto account = standardAccount(user);
    const QList<LoginSession> sessions = FrontSession::sessionsOfUser(state.sessions, user);
    const uid_t uid = account ? account->uid : (sessions.isEmpty() ? 0 : sessions.first().uid);
    if (!sessions.isEmpty() && uid != 0) {
        SessionLogOut logOut(*m_logind, m_config.logOutWait, m_config.logOutTiming);
        for (const QString& line : logOut.logOut(uid, user).log)
            log(line);
    }
    if (!account || isAdministrator(*account) || !m_config.endsProcessesOf || !m_config.endsProcessesOf(account->uid))
        return;
    UserProcesses processes(m_config.procFolder, m_config.userProcessTiming);
    for (const QString& line : processes.end(account->uid, account->gid, user).log)
        log(line);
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
    // The line names nobody, and it follows a lock: the screen in front is
    // switched out only when it is a locked account's. A sibling's desktop in
    // front while the one locked is at the computer elsewhere stays; the next
    // pass logs him out instead.
    const auto account = m_accounts.account(front.user);
    if (!account || isAdministrator(*account)) {
        log(QStringLiteral("%1's session in front is not switched out: not a managed account").arg(front.user));
        return QString();
    }
    if (!m_locks.isLocked(front.user)) {
        log(QStringLiteral("%1's session in front is not switched out: the account is not locked").arg(front.user));
        return QString();
    }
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


// A log-out follows the lock only for a user the programs see logged in (a
// desktop, a session in use). Whatever else he has (a text console in the
// background, a closing session, jobs of cron or at) ends with the lock.
void LinuxHost::endWhatNoLogOutReaches(const QString& user)
{
    m_loginState.reset();
    const auto state = loginState();
    if (!state || FrontSession::desktopUsers(*state).contains(user) || FrontSession::usersInUse(*state).contains(user))
        return;
    endEverything(user, *state);
}
