/*
 * Answers shell and privileged requests by dispatching each request type to a member function, and
 * keeps the account reader, the store, the lock handler built on that store, and a logind client.
 * Log lines are both sent to the debug log and gathered until takeLog() collects them. A cached
 * login state serves reading requests and is dropped around every request that may change
 * something.
 */
#include "linux_host/LinuxHost.h"

#include "linux_host/AccountRecordText.h"
#include "log/AppDebugLog.h"

// The host's front door: the requests go to the part that talks to the
// service concerned (accounts, sessions, power, notifications, cron and
// privileged runs), each in a file of its own.
namespace {
// Used only to build the answer to a SwitchOutToolPresent request.
const QString kSwitchOutTool =
    QStringLiteral("/System/Library/CoreServices/Menu Extras/User.menu/Contents/Resources/CGSession");
}  // namespace

// m_locks is given m_store, so m_store must already be built. Members are built in their
// declaration order, not in the order of this list.
LinuxHost::LinuxHost(LinuxHostConfig config)
    : m_config(std::move(config)),
      m_accounts(m_config),
      m_store(m_config),
      m_locks(m_config, m_store),
      m_logind(std::make_unique<LogindClient>(m_config.systemBusAddress, m_config.logindCallTimeoutMs))
{
}

LinuxHost::~LinuxHost() = default;

// Pairs of a system path and its real place; realPath() looks a path up here with
// SystemPaths::placeOf and resolves the result through the config.
SystemPaths::PlaceTable LinuxHost::places()
{
    return {
        {QStringLiteral("/Library/StartupItems"), QStringLiteral("/var/lib/nightfold/StartupItems")},
        {QStringLiteral("/Library/Application Support/Nightfold"), QStringLiteral("/var/lib/nightfold/Application Support")},
        {QStringLiteral("/Library/User Pictures"), QStringLiteral("/usr/share/nightfold/User Pictures")},
        {QStringLiteral("/var/run"), QStringLiteral("/run")},
        {QStringLiteral("/Applications/Nightfold.app"), QStringLiteral("/usr/lib/nightfold/Nightfold")},
    };
}

QString LinuxHost::realPath(const QString& systemPath) const
{
    return m_config.resolve(SystemPaths::placeOf(systemPath, places()));
}

// Hands over the gathered lines and empties the list.
QStringList LinuxHost::takeLog() { return std::exchange(m_log, {}); }

// Each line goes both to the list for takeLog() and to the debug log.
void LinuxHost::log(const QString& line)
{
    m_log.append(line);
    App::DebugLog(line);
}

// Compared by exact text for the object's whole life. The set only grows, so a line that differs
// even slightly is logged again.
void LinuxHost::logOnce(const QString& line)
{
    if (!m_loggedOnce.contains(line)) {
        m_loggedOnce.insert(line);
        log(line);
    }
}

// ---- shell requests ----

QString LinuxHost::answer(const Request::Shell& request)
{
    // Runs before every shell request, whether it reads or changes something.
    tickCountdown();
    // Only reading requests may answer from what logind said a moment ago.
    const bool reading = std::holds_alternative<Request::LoginWindowOwners>(request)
                         || std::holds_alternative<Request::TerminalLogins>(request)
                         || std::holds_alternative<Request::FinderProcesses>(request)
                         || std::holds_alternative<Request::WhoAmI>(request) || std::holds_alternative<Request::Ask>(request)
                         || std::holds_alternative<Request::ListAccounts>(request)
                         || std::holds_alternative<Request::ReadAccount>(request);
    // Clearing before a changing request makes it ask logind afresh. Clearing again afterwards
    // stops later reads from using a state recorded before the change.
    if (!reading)
        m_loginState.reset();
    const QString answer = shell(request);
    if (!reading)
        m_loginState.reset();
    return answer;
}

QString LinuxHost::shell(const Request::Shell& request)
{
    using namespace Request;
    // Each request type has its own branch of the constexpr chain, chosen at compile time; the
    // answer is the text returned.
    return std::visit(
        [this](const auto& r) -> QString {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, ListAccounts>) {
                return listAccounts();
            } else if constexpr (std::is_same_v<T, ReadAccount>) {
                return readAccount(r.name);
            } else if constexpr (std::is_same_v<T, ReadAdminGroup>) {
                return AccountRecordText::adminGroup(m_accounts.adminMembers());
            } else if constexpr (std::is_same_v<T, CreateProperty>) {
                return createProperty(r);
            } else if constexpr (std::is_same_v<T, DestroyProperty>) {
                return destroyProperty(r);
            } else if constexpr (std::is_same_v<T, NoSuchDirectory>) {
                return QStringLiteral("niutil: can't open directory %1: No such directory\n").arg(r.path);
            } else if constexpr (std::is_same_v<T, LoginWindowOwners>) {
                return loginWindowOwners();
            } else if constexpr (std::is_same_v<T, TerminalLogins>) {
                return terminalLogins();
            } else if constexpr (std::is_same_v<T, FinderProcesses>) {
                return finderProcesses();
            } else if constexpr (std::is_same_v<T, PowerIfLoggedIn>) {
                return powerIfLoggedIn(r);
            } else if constexpr (std::is_same_v<T, LogOut>) {
                return logOut(r.name);
            } else if constexpr (std::is_same_v<T, WhoAmI>) {
                return whoAmI();
            } else if constexpr (std::is_same_v<T, SystemVersion>) {
                // The version whose locks are made by taking authentication_authority away.
                return QStringLiteral("ProductName:\tMac OS X\nProductVersion:\t10.3.9\nBuildVersion:\t7W98\n");
            } else if constexpr (std::is_same_v<T, ProcessList>) {
                return processList();
            } else if constexpr (std::is_same_v<T, Renice>) {
                return renice(r.priority, r.pid);
            } else if constexpr (std::is_same_v<T, Ask>) {
                return ask(r.question);
            } else if constexpr (std::is_same_v<T, SwitchOut>) {
                return switchOut();
            } else if constexpr (std::is_same_v<T, SwitchOutToolPresent>) {
                return kSwitchOutTool + QStringLiteral(": Mach-O executable ppc\n");
            } else if constexpr (std::is_same_v<T, PowerOff>) {
                return powerOff();
            } else if constexpr (std::is_same_v<T, Restart>) {
                return restart();
            } else if constexpr (std::is_same_v<T, Sleep>) {
                return sleep();
            } else if constexpr (std::is_same_v<T, DoNothing>) {
                // The request is answered with no output.
                return QString();
            } else if constexpr (std::is_same_v<T, Open>) {
                return open(r.path);
            } else if constexpr (std::is_same_v<T, KillApplications>) {
                return killApplications(r);
            } else if constexpr (std::is_same_v<T, Usage>) {
                // A usage request carries its own answer text, which is returned unchanged.
                return r.answer;
            } else if constexpr (std::is_same_v<T, ReadCrontab>) {
                return readCrontab(r.user);
            } else if constexpr (std::is_same_v<T, InstallCrontab>) {
                return installCrontab(r.user, r.file);
            }
        },
        request);
}

// ---- privileged runs ----

ToolOutcome LinuxHost::answer(const Request::Privileged& request)
{
    // Privileged runs tick the countdown first, as shell requests do, and then go straight to
    // privileged().
    tickCountdown();
    return privileged(request);
}
