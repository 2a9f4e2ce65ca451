/*
 * Answers each shell request by reading or changing the shared MachineState and returning the text
 * the real command would print, errors included. answer dispatches on the request's type; every
 * overload gives a QString except KillApplications, which alone can give no answer at all.
 * Commands acting for the current user take the front login's user, or root when no desktop is in
 * front. Names in listings are cut to eight characters.
 */
#include "sim/ShellCommands.h"

#include "platform/SystemPaths.h"
#include "sim/SimFileSystem.h"

namespace {
// Shared by both KillApplications outcomes that found nothing to end.
const QString noMatchingProcesses = QStringLiteral("No matching processes belonging to you were found\n");

bool isWordCharacter(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// grep -wF: the text occurs with no word character right before or after it.
bool containsWholeWord(const QString& line, const QString& word)
{
    // Each occurrence is tested, searching again one past the last, so a later whole-word hit
    // still counts: in bobby bob the word bob is found at 6.
    for (qsizetype at = line.indexOf(word); at >= 0; at = line.indexOf(word, at + 1)) {
        const qsizetype end = at + word.size();
        const bool startOk = at == 0 || !isWordCharacter(line[at - 1]);
        const bool endOk = end == line.size() || !isWordCharacter(line[end]);
        if (startOk && endOk)
            return true;
    }
    return false;
}

QString noSuchDirectory(const QString& path) { return QStringLiteral("niutil: can't open directory %1: No such directory\n").arg(path); }

QString userDirectory(const QString& name) { return QStringLiteral("/users/") + name; }

QString macPathOf(const QString& application)
{
    // An application given by its whole path may lie anywhere: on another
    // volume, or as one file.
    if (application.contains(QLatin1Char(':')))
        return application + QLatin1Char('\n');
    if (application == QLatin1String("Finder"))
        return QStringLiteral("Macintosh HD:System:Library:CoreServices:Finder.app:\n");
    // Any other name is taken as an application in the Applications folder: Mail gives Macintosh
    // HD:Applications:Mail.app:.
    return QStringLiteral("Macintosh HD:Applications:%1.app:\n").arg(application);
}

const char* const monthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
}  // namespace

std::optional<QString> ShellCommands::answer(const Request::Shell& request)
{
    // The explicit return type lets the QString and std::optional overloads share one visit; a
    // QString becomes an engaged optional.
    return std::visit([this](const auto& r) -> std::optional<QString> { return carryOut(r); }, request);
}

QString ShellCommands::carryOut(const Request::ListAccounts&)
{
    QString list;
    // The id is padded to seven columns, then a space: id 501 for alice gives 501, five spaces,
    // alice.
    for (const SimAccount& account : m_state.accounts)
        list += QString::number(account.directoryId).leftJustified(7) + QLatin1Char(' ') + account.record.name() + QLatin1Char('\n');
    return list;
}

QString ShellCommands::carryOut(const Request::ReadAccount& request)
{
    // An unknown account answers with niutil's error for /users/NAME, as the property edits do.
    const SimAccount* account = m_state.findAccount(request.name);
    return account ? account->record.niutilText() : noSuchDirectory(userDirectory(request.name));
}

QString ShellCommands::carryOut(const Request::ReadAdminGroup&) { return m_state.adminGroup.niutilText(); }

QString ShellCommands::carryOut(const Request::CreateProperty& request)
{
    // setUserProperty would ignore an unknown name silently, so the error text is produced here.
    if (!m_state.findAccount(request.name))
        return noSuchDirectory(userDirectory(request.name));
    m_state.setUserProperty(request.name, request.key, request.values);
    return QString();
}

QString ShellCommands::carryOut(const Request::DestroyProperty& request)
{
    if (!m_state.findAccount(request.name))
        return noSuchDirectory(userDirectory(request.name));
    m_state.destroyUserProperty(request.name, request.key);
    return QString();
}

QString ShellCommands::carryOut(const Request::NoSuchDirectory& request) { return noSuchDirectory(request.path); }

QString ShellCommands::carryOut(const Request::LoginWindowOwners&)
{
    QString owners;
    // One line per login session, each name cut to eight characters.
    for (const SimLogin& login : m_state.logins)
        owners += login.user.left(8) + QLatin1Char('\n');
    return owners;
}

// The simulated machine has only desktop logins.
QString ShellCommands::carryOut(const Request::TerminalLogins&) { return QString(); }

QString ShellCommands::carryOut(const Request::FinderProcesses&)
{
    QString finders;
    for (const SimProcess& p : m_state.processTable()) {
        if (p.command == MachineState::finderCommand)
            finders += QStringLiteral("%1  ??  S      0:02.17 Finder\n").arg(p.pid, 5);
    }
    // With no Finder in the table the answer is the line yes rather than empty text.
    return finders.isEmpty() ? QStringLiteral("yes\n") : finders;
}

QString ShellCommands::carryOut(const Request::PowerIfLoggedIn& request)
{
    // The name must appear as a whole word among the sorted, cut login names: with logins alice
    // and bob, bob powers off while bo does nothing and prints nothing.
    if (!containsWholeWord(usersLine(), request.name))
        return QString();
    m_state.setPower(request.restart ? PowerState::Restarting : PowerState::ShutDown);
    return request.restart ? QString() : QStringLiteral("Shutdown NOW!\n");
}

QString ShellCommands::carryOut(const Request::LogOut& request)
{
    QStringList ended;
    // Users are collected first because endLogin removes entries from logins, which would disturb
    // this loop. A login matches by its full name or its first eight characters.
    for (const SimLogin& login : m_state.logins) {
        if (login.user == request.name || login.user.left(8) == request.name)
            ended.append(login.user);
    }
    if (ended.isEmpty())
        return QStringLiteral("usage: kill [-s signal_name] pid ...\n");
    for (const QString& user : ended)
        m_state.endLogin(user);
    return QString();
}

QString ShellCommands::carryOut(const Request::WhoAmI&)
{
    const SimLogin* login = m_state.frontLogin();
    if (!login)
        return QString();
    // Example: alice logged in on 5 March at 09:07 gives alice padded to eight, console padded to
    // eight, then Mar  5 09:07 and a trailing space.
    const QString when = QStringLiteral("%1 %2 %3:%4")
                             .arg(QLatin1String(monthNames[login->since.month() - 1]))
                             .arg(login->since.day(), 2)
                             .arg(login->since.hour(), 2, 10, QLatin1Char('0'))
                             .arg(login->since.minute(), 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1 %2 %3 \n").arg(login->user.left(8), -8).arg(QStringLiteral("console"), -8).arg(when);
}

QString ShellCommands::carryOut(const Request::SystemVersion&)
{
    return QStringLiteral("ProductName:\tMac OS X\nProductVersion:\t%1\nBuildVersion:\t%2\n").arg(m_state.productVersion(), m_state.buildVersion());
}

QString ShellCommands::carryOut(const Request::ProcessList&)
{
    QString list = QStringLiteral("USER       PID COMMAND\n");
    for (const SimProcess& p : m_state.processTable())
        list += QStringLiteral("%1 %2 %3\n").arg(p.user.left(8), -8).arg(p.pid, 5).arg(p.command);
    return list;
}

QString ShellCommands::carryOut(const Request::Renice& request)
{
    bool numbers = false;
    const int pid = request.pid.toInt(&numbers);
    // The priority is parsed only if the pid was; a failure in either leaves numbers false, so
    // nothing matches and the error below is printed with the pid as given.
    const int newPriority = numbers ? request.priority.toInt(&numbers) : 0;
    // Only entries in processes can be reniced; loginwindow and Finder pids live in logins and
    // answer No such process. Example: pid 412 at 0 set to 10 prints 412: old priority 0, new
    // priority 10.
    for (SimProcess& p : m_state.processes) {
        if (numbers && p.pid == pid) {
            const int old = p.priority;
            p.priority = newPriority;
            return QStringLiteral("%1: old priority %2, new priority %3\n").arg(pid).arg(old).arg(newPriority);
        }
    }
    return QStringLiteral("renice: %1: getpriority: No such process\n").arg(request.pid);
}

QString ShellCommands::carryOut(const Request::Ask& request)
{
    // Standard error comes first: the noise is written as osascript starts.
    const QString answer = askedQuestion(request.question);
    if (m_state.osascriptNoise.isEmpty())
        return answer;
    return m_state.osascriptNoise.join(QLatin1Char('\n')) + QLatin1Char('\n') + answer;
}

QString ShellCommands::askedQuestion(Request::Question question) const
{
    static const QString notRunning = QStringLiteral("execution error: Finder got an error: Application isn't running. (-600)\n");
    const SimLogin* login = m_state.frontLogin();
    // Both Finder questions need a front desktop whose login still has a Finder; otherwise they
    // answer that Finder is not running.
    const bool finderAnswers = login && login->finderPid != 0;
    switch (question) {
    case Request::Question::StartupDisk:
        return QStringLiteral("Macintosh HD:\n");
    case Request::Question::FrontApplicationPath:
        switch (m_state.front) {
        // A user front without a login falls through to the loginwindow path, as LoginWindow does.
        case FrontKind::User:
            if (login)
                return macPathOf(login->frontApplication);
            break;
        case FrontKind::AuthDialog:
            return QStringLiteral("Macintosh HD:System:Library:CoreServices:SecurityAgent.app:\n");
        case FrontKind::NoDesktop:
            return QStringLiteral("0:43: execution error: An error of type -10810 has occurred. (-10810)\n");
        case FrontKind::LoginWindow:
            break;
        }
        return QStringLiteral("Macintosh HD:System:Library:CoreServices:loginwindow.app:\n");
    case Request::Question::FinderUser:
        return finderAnswers ? login->user + QLatin1Char('\n') : QStringLiteral("0:59: ") + notRunning;
    case Request::Question::FrontApplicationName:
        return finderAnswers ? login->frontApplication + QLatin1Char('\n') : QStringLiteral("0:98: ") + notRunning;
    }
    return QString();
}

QString ShellCommands::carryOut(const Request::SwitchOut&)
{
    // Without CGSession the shell's not found message is returned and the front stays as it is.
    if (!m_state.cgsessionPresent)
        return QStringLiteral("sh: 1: %1: not found\n").arg(MachineState::cgsessionPath);
    m_state.switchOutFront();
    return QString();
}

QString ShellCommands::carryOut(const Request::SwitchOutToolPresent&)
{
    const QString& path = MachineState::cgsessionPath;
    if (m_state.cgsessionPresent)
        return path + QStringLiteral(": Mach-O executable ppc\n");
    return QStringLiteral("%1: can't stat `%1' (No such file or directory).\n").arg(path);
}

QString ShellCommands::carryOut(const Request::PowerOff&)
{
    m_state.setPower(PowerState::ShutDown);
    return QStringLiteral("Shutdown NOW!\n");
}

QString ShellCommands::carryOut(const Request::Restart&)
{
    m_state.setPower(PowerState::Restarting);
    return QString();
}

QString ShellCommands::carryOut(const Request::Sleep&)
{
    m_state.setPower(PowerState::Asleep);
    return QString();
}

QString ShellCommands::carryOut(const Request::Open& request)
{
    if (!SimFileSystem::exists(request.path))
        return QStringLiteral("The file %1 does not exist.\n").arg(request.path);
    // Only the warning application's path is noted as warning opened; any other existing path
    // counts as a countdown.
    const bool warning = request.path == SystemPaths::warningApplication;
    m_state.openApplication(request.path, warning ? QStringLiteral("warning opened") : QStringLiteral("countdown opened"));
    return QString();
}

std::optional<QString> ShellCommands::carryOut(const Request::KillApplications& request)
{
    // No user gives no answer at all, unlike the empty text of a success.
    if (request.user.isEmpty())
        return std::nullopt;
    if (request.names.isEmpty())
        return m_state.killEveryProcessOf(request.user) ? QString() : noMatchingProcesses;
    bool closed = false;
    for (const QString& name : request.names)
        closed = m_state.closeApplication(request.user, name) || closed;
    return closed ? QString() : noMatchingProcesses;
}

QString ShellCommands::carryOut(const Request::ReadCrontab& request)
{
    // An empty user means the current shell user: the front login's user, or root when none is in
    // front.
    const QString user = request.user.isEmpty() ? shellUser() : request.user;
    if (!m_state.findAccount(user))
        return QStringLiteral("crontab: user `%1' unknown\n").arg(user);
    if (!m_state.hasCrontab(user))
        return QStringLiteral("crontab: no crontab for %1\n").arg(user);
    return m_state.crontab(user);
}

QString ShellCommands::carryOut(const Request::InstallCrontab& request)
{
    const QString user = request.user.isEmpty() ? shellUser() : request.user;
    if (!m_state.findAccount(user))
        return QStringLiteral("crontab: user `%1' unknown\n").arg(user);
    const auto text = SimFileSystem::read(request.file);
    if (!text)
        return QStringLiteral("crontab: %1: No such file or directory\n").arg(request.file);
    // setCrontab fails only for root, when its crontab file cannot be written.
    if (!m_state.setCrontab(user, QString::fromUtf8(*text)))
        return QStringLiteral("crontab: %1: Permission denied\n").arg(user);
    return QString();
}

QString ShellCommands::shellUser() const
{
    const SimLogin* login = m_state.frontLogin();
    return login ? login->user : QStringLiteral("root");
}

QString ShellCommands::usersLine() const
{
    QStringList names;
    for (const SimLogin& login : m_state.logins)
        names.append(login.user.left(8));
    // Sorted so the line does not depend on login order: logins bob and alice give alice bob.
    names.sort();
    return names.join(QLatin1Char(' ')) + QLatin1Char('\n');
}
