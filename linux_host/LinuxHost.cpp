#include "linux_host/LinuxHost.h"

#include "base/LosslessText.h"
#include "linux_host/AccountRecordText.h"
#include "linux_host/FrontSession.h"
#include "linux_host/SessionLogOut.h"
#include "linux_host/UserNotifier.h"
#include "log/AppDebugLog.h"
#include "model/EasyPrefs.h"
#include "model/PrefKeys.h"
#include "platform/Clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryFile>
#include <csignal>
#include <pwd.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {
const QString kNoMatchingProcesses = QStringLiteral("No matching processes belonging to you were found\n");
const QString kKillallUsage =
    QStringLiteral("usage: killall [-delmsvz] [-help] [-u user] [-t tty] [-c cmd] [-SIGNAL] [cmd]...\n");
const QString kKillUsage = QStringLiteral("usage: kill [-s signal_name] pid ...\n");
const QString kGrepUsage = QStringLiteral("usage: grep [-abcDEFGHhIiJLlmnOoqRSsUVvwxZ] [pattern] [file ...]\n");
const QString kSwitchOutTool =
    QStringLiteral("/System/Library/CoreServices/Menu Extras/User.menu/Contents/Resources/CGSession");
const QString kLoginWindowPath = QStringLiteral("Macintosh HD:System:Library:CoreServices:loginwindow.app:\n");
const QString kDesktopPath = QStringLiteral("Macintosh HD:System:Library:CoreServices:Finder.app:\n");
const QString kFinderNotRunning = QStringLiteral("execution error: Finder got an error: Application isn't running. (-600)\n");
const QString kCronTabs = QStringLiteral("/var/cron/tabs");
const QString kAuthority = QStringLiteral("authentication_authority");
const QString kSummary = QStringLiteral("Nightfold");
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool isBelow(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

// An absolute path with nothing in it that could lead elsewhere ("..", "//", a trailing "/").
bool isPlainPath(const QString& path)
{
    return path.startsWith(QLatin1Char('/')) && QDir::cleanPath(path) == path && !path.contains(QChar(0));
}

// The programs' own places: the only ones a privileged run may change.
bool isOwnPlace(const QString& path)
{
    if (!isPlainPath(path))
        return false;
    for (const QString& file : {SystemPaths::settingsFile, SystemPaths::settingsFile + QStringLiteral(".spare"),
                                SystemPaths::settingsFile + QStringLiteral(".damaged"), SystemPaths::agentLogFile}) {
        if (path == file)
            return true;
    }
    for (const QString& folder : {SystemPaths::startupItemsFolder, SystemPaths::nightfoldSupportFolder,
                                  QStringLiteral("/Library/User Pictures")}) {
        if (isBelow(path, folder))
            return true;
    }
    return false;
}

// What a privileged copy may read besides the own places: temporary files and
// the package's shipped files.
bool isReadablePlace(const QString& path)
{
    return isOwnPlace(path)
           || (isPlainPath(path)
               && (isBelow(path, QStringLiteral("/tmp")) || isBelow(path, QStringLiteral("/usr/lib/nightfold"))
                   || isBelow(path, QStringLiteral("/usr/share/nightfold"))));
}

// "/var/cron/tabs/NAME": the user's crontab, which the cron tool keeps.
QString crontabUser(const QString& path)
{
    if (!path.startsWith(kCronTabs + QLatin1Char('/')))
        return {};
    const QString name = path.mid(kCronTabs.size() + 1);
    static const QRegularExpression plain(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9._][A-Za-z0-9._-]*")));
    return plain.match(name).hasMatch() && name != QLatin1String("..") ? name : QString();
}

ToolOutcome refused(const QString& tool, const QString& path, const QString& why)
{
    return {true, QString(), QStringLiteral("%1: %2: %3\n").arg(tool, path, why)};
}

// A value of a shell script's NAME="VALUE" line.
QString scriptValue(const QString& script, const QString& name)
{
    const QRegularExpression line(QStringLiteral("^") + name + QStringLiteral("=\"([^\"]*)\"$"),
                                  QRegularExpression::MultilineOption);
    return line.match(script).captured(1);
}

QString minutesText(qint64 minutes)
{
    return minutes == 1 ? QStringLiteral("1 minute left on this computer.")
                        : QStringLiteral("%1 minutes left on this computer.").arg(minutes);
}
}  // namespace

LinuxHost::LinuxHost(LinuxHostConfig config)
    : m_config(std::move(config)),
      m_accounts(m_config),
      m_store(m_config),
      m_locks(m_config, m_store),
      m_logind(std::make_unique<LogindClient>(m_config.systemBusAddress, m_config.logindCallTimeoutMs))
{
}

LinuxHost::~LinuxHost() = default;

SystemPaths::PlaceTable LinuxHost::places()
{
    return {
        {QStringLiteral("/Library/StartupItems"), QStringLiteral("/var/lib/nightfold/StartupItems")},
        {QStringLiteral("/Library/Application Support/Nightfold"), QStringLiteral("/var/lib/nightfold/Application Support")},
        {QStringLiteral("/Library/User Pictures"), QStringLiteral("/usr/share/nightfold/User Pictures")},
        {QStringLiteral("/var/run"), QStringLiteral("/run")},
    };
}

QString LinuxHost::realPath(const QString& systemPath) const
{
    return m_config.resolve(SystemPaths::placeOf(systemPath, places()));
}

QStringList LinuxHost::takeLog() { return std::exchange(m_log, {}); }

void LinuxHost::log(const QString& line)
{
    m_log.append(line);
    App::DebugLog(line);
}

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
    tickCountdown();
    // Only reading requests may answer from what logind said a moment ago.
    const bool reading = std::holds_alternative<Request::LoginWindowOwners>(request)
                         || std::holds_alternative<Request::FinderProcesses>(request)
                         || std::holds_alternative<Request::WhoAmI>(request) || std::holds_alternative<Request::Ask>(request)
                         || std::holds_alternative<Request::ListAccounts>(request)
                         || std::holds_alternative<Request::ReadAccount>(request);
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
    return std::visit(
        [this](const auto& r) -> QString {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, ListAccounts>) {
                const QList<LinuxAccount> accounts = m_accounts.standardAccounts();
                dropSnapshot();
                if (auto store = m_config.readsHostFiles ? m_store.read() : std::optional<HostStoreContents>(HostStoreContents())) {
                    Snapshot snapshot;
                    snapshot.age.start();
                    for (const LinuxAccount& account : accounts)
                        snapshot.accounts.insert(account.name, account);
                    snapshot.store = std::move(*store);
                    m_snapshot = std::move(snapshot);
                }
                return AccountRecordText::list(accounts);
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
                const auto state = loginState();
                QString owners;
                for (const QString& user : state ? FrontSession::desktopUsers(*state) : QStringList())
                    owners += user.left(8) + QLatin1Char('\n');
                return owners;
            } else if constexpr (std::is_same_v<T, FinderProcesses>) {
                // One desktop per login stands for its Finder.
                const auto state = loginState();
                QString finders;
                for (const LoginSession& session : state ? state->sessions : QList<LoginSession>()) {
                    if (FrontSession::isDesktop(session) && session.state != QLatin1String("closing"))
                        finders += QStringLiteral("%1  ??  S      0:02.17 Finder\n").arg(session.uid, 5);
                }
                return finders.isEmpty() ? QStringLiteral("yes\n") : finders;
            } else if constexpr (std::is_same_v<T, PowerIfLoggedIn>) {
                return powerIfLoggedIn(r);
            } else if constexpr (std::is_same_v<T, LogOut>) {
                return logOut(r.shortName8);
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
                const BusStatus done = m_logind->powerOff();
                if (!done.ok()) {
                    log(QStringLiteral("The machine cannot be shut down: ") + done.error());
                    return done.error() + QLatin1Char('\n');
                }
                return QStringLiteral("Shutdown NOW!\n");
            } else if constexpr (std::is_same_v<T, Restart>) {
                const BusStatus done = m_logind->reboot();
                if (!done.ok())
                    log(QStringLiteral("The machine cannot be restarted: ") + done.error());
                return done.ok() ? QString() : done.error() + QLatin1Char('\n');
            } else if constexpr (std::is_same_v<T, Sleep>) {
                const BusStatus done = m_logind->suspend();
                if (!done.ok())
                    log(QStringLiteral("The machine cannot be put to sleep: ") + done.error());
                return done.ok() ? QString() : done.error() + QLatin1Char('\n');
            } else if constexpr (std::is_same_v<T, DoNothing>) {
                return QString();
            } else if constexpr (std::is_same_v<T, Open>) {
                return open(r.path);
            } else if constexpr (std::is_same_v<T, KillApplications>) {
                return killApplications(r);
            } else if constexpr (std::is_same_v<T, Usage>) {
                return r.answer;
            } else if constexpr (std::is_same_v<T, ReadCrontab>) {
                return readCrontab(r.user);
            } else if constexpr (std::is_same_v<T, InstallCrontab>) {
                return installCrontab(r.user, r.file);
            }
        },
        request);
}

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

std::optional<LinuxAccount> LinuxHost::standardAccount(const QString& name) const
{
    auto account = m_accounts.account(name);
    if (!account || !AccountDatabase::isStandard(*account, m_accounts.standardUids()))
        return std::nullopt;
    return account;
}

bool LinuxHost::isAdministrator(const LinuxAccount& account) const
{
    return account.uid == 0 || m_accounts.adminMembers().contains(account.name);
}

const LinuxHost::Snapshot* LinuxHost::freshSnapshot() const
{
    return m_snapshot && !m_snapshot->age.hasExpired(kSnapshotMs) ? &*m_snapshot : nullptr;
}

QString LinuxHost::readAccount(const QString& name)
{
    if (const Snapshot* snapshot = freshSnapshot(); snapshot && snapshot->accounts.contains(name)) {
        const StoredAccount stored = snapshot->store.accounts.value(name);
        // Only an account with a lock record of ours needs its shadow line read.
        return AccountRecordText::read(snapshot->accounts.value(name), stored.properties, stored.lock && m_locks.isLocked(name));
    }
    const auto account = standardAccount(name);
    if (!account)
        return QStringLiteral("niutil: can't open directory /users/%1: No such directory\n").arg(name);
    if (!m_config.readsHostFiles)
        return AccountRecordText::read(*account, {}, false);
    QString error;
    const auto stored = m_store.account(name, &error);
    if (!stored) {
        logOnce(QStringLiteral("The host's store cannot be read: ") + error);
        return QStringLiteral("niutil: can't open directory /users/%1: %2\n").arg(name, error);
    }
    return AccountRecordText::read(*account, stored->properties, m_locks.isLocked(name));
}

QString LinuxHost::createProperty(const Request::CreateProperty& request)
{
    dropSnapshot();
    const auto account = standardAccount(request.name);
    if (!account)
        return QStringLiteral("niutil: can't open directory /users/%1: No such directory\n").arg(request.name);
    if (request.key == kAuthority) {
        // Putting the authority back is the unlock.
        const ShadowLock::Result result = m_locks.unlock(request.name);
        log(result.message);
        return result.ok() ? QString() : result.message + QLatin1Char('\n');
    }
    static const QStringList ownKeys = {QStringLiteral("name"), QStringLiteral("realname"), QStringLiteral("uid"),
                                        QStringLiteral("gid"),  QStringLiteral("home"),     QStringLiteral("shell"),
                                        QStringLiteral("passwd")};
    if (ownKeys.contains(request.key) || !HostStore::isValidKey(request.key)) {
        log(QStringLiteral("Not kept for %1: the key %2 is the account database's own or not a key")
                .arg(request.name, AccountRecordText::folded(request.key)));
        return QStringLiteral("niutil: can't create property %1\n").arg(AccountRecordText::folded(request.key));
    }
    QString error;
    if (!m_store.setProperty(request.name, request.key, request.values.join(QLatin1Char(' ')), &error)) {
        log(QStringLiteral("Cannot keep %1 for %2: %3").arg(request.key, request.name, error));
        return error + QLatin1Char('\n');
    }
    return QString();
}

QString LinuxHost::destroyProperty(const Request::DestroyProperty& request)
{
    dropSnapshot();
    const auto account = standardAccount(request.name);
    if (!account)
        return QStringLiteral("niutil: can't open directory /users/%1: No such directory\n").arg(request.name);
    if (request.key == kAuthority) {
        // Taking the authority away is the lock; an administrator keeps his,
        // whatever the settings say.
        if (isAdministrator(*account)) {
            const QString line = QStringLiteral("%1 is an administrator and is never locked").arg(request.name);
            log(line);
            return line + QLatin1Char('\n');
        }
        const ShadowLock::Result result = m_locks.lock(request.name);
        log(result.message);
        return result.ok() ? QString() : result.message + QLatin1Char('\n');
    }
    QString error;
    if (!m_store.removeProperty(request.name, request.key, &error)) {
        log(QStringLiteral("Cannot remove %1 of %2: %3").arg(request.key, request.name, error));
        return error + QLatin1Char('\n');
    }
    return QString();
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

QString LinuxHost::powerIfLoggedIn(const Request::PowerIfLoggedIn& request)
{
    if (request.name.startsWith(QLatin1Char('-')))
        return kGrepUsage;
    const auto state = loginState();
    bool loggedIn = false;
    for (const QString& user : state ? FrontSession::desktopUsers(*state) : QStringList())
        loggedIn = loggedIn || user.left(8) == request.name;
    if (!loggedIn)
        return QString();
    return shell(request.restart ? Request::Shell(Request::Restart{}) : Request::Shell(Request::PowerOff{}));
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

QString LinuxHost::processList() const
{
    QString list = QStringLiteral("USER       PID COMMAND\n");
    const QDir proc(m_config.procFolder);
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const int pid = entry.toInt(&number);
        if (!number)
            continue;
        QFile status(proc.filePath(entry + QStringLiteral("/status")));
        QFile cmdline(proc.filePath(entry + QStringLiteral("/cmdline")));
        if (!status.open(QIODevice::ReadOnly) || !cmdline.open(QIODevice::ReadOnly))
            continue;
        static const QRegularExpression uidLine(QStringLiteral("^Uid:\\s+([0-9]+)"), QRegularExpression::MultilineOption);
        static const QRegularExpression nameLine(QStringLiteral("^Name:\\s+(.*)$"), QRegularExpression::MultilineOption);
        const QString text = QString::fromUtf8(status.readAll());
        const QRegularExpressionMatch uid = uidLine.match(text);
        if (!uid.hasMatch())
            continue;
        const passwd* entryOfUid = getpwuid(uid.captured(1).toUInt());
        const QString user = entryOfUid ? QString::fromUtf8(entryOfUid->pw_name) : uid.captured(1);
        QByteArray words = cmdline.readAll();
        while (words.endsWith('\0'))
            words.chop(1);
        words.replace('\0', ' ');
        words.replace('\n', ' ');
        const QString command = words.isEmpty() ? QLatin1Char('[') + nameLine.match(text).captured(1) + QLatin1Char(']')
                                                : QString::fromUtf8(words);
        list += QStringLiteral("%1 %2 %3\n").arg(user.left(8), -8).arg(pid, 5).arg(command);
    }
    return list;
}

QString LinuxHost::renice(const QString& priority, const QString& pidText)
{
    bool numbers = false;
    const int pid = pidText.toInt(&numbers);
    const int newPriority = numbers ? priority.toInt(&numbers) : 0;
    // The agent renices itself; any other process is not its to change.
    if (!numbers || pid != getpid())
        return QStringLiteral("renice: %1: setpriority: Operation not permitted\n").arg(pidText);
    errno = 0;
    const int old = getpriority(PRIO_PROCESS, 0);
    if (setpriority(PRIO_PROCESS, 0, newPriority) != 0)
        return QStringLiteral("renice: %1: setpriority: %2\n").arg(pidText, QString::fromLocal8Bit(strerror(errno)));
    return QStringLiteral("%1: old priority %2, new priority %3\n").arg(pid).arg(old).arg(newPriority);
}

QString LinuxHost::killApplications(const Request::KillApplications& request)
{
    // Without a user or a name killall would end every process; a name
    // beginning with '-' would be one of its options.
    if (request.user.isEmpty() || request.user.startsWith(QLatin1Char('-')) || request.names.isEmpty()
        || std::any_of(request.names.cbegin(), request.names.cend(),
                       [](const QString& name) { return name.isEmpty() || name.startsWith(QLatin1Char('-')); })) {
        log(QStringLiteral("Refused to end processes of \"%1\": no single application was named")
                .arg(AccountRecordText::folded(request.user)));
        return kKillallUsage;
    }
    // Which application is in front cannot be known safely here: nothing is quit.
    return kNoMatchingProcesses;
}

// ---- warnings and the countdown ----

std::optional<uint> LinuxHost::notifyUser(const QString& user, uint uid, const QString& summary, const QString& body,
                                          uint replacesId, bool critical)
{
    const auto account = m_accounts.account(user);
    if (!account || account->uid != uid || !m_config.userSessionBus) {
        log(QStringLiteral("No notification for %1: the account does not match its session").arg(user));
        return std::nullopt;
    }
    UserNotification notification;
    notification.summary = summary;
    notification.body = body;
    notification.replacesId = replacesId;
    notification.critical = critical;
    notification.expireTimeoutMs = critical ? 0 : -1;
    UserNotifier notifier([this](uid_t id) { return m_config.userSessionBus(id); }, m_config.notifyTimeLimitMs);
    const BusResult<uint32_t> shown = notifier.notify(account->uid, account->gid, notification);
    if (!shown.ok()) {
        log(QStringLiteral("%1 was not shown the notification: %2").arg(user, shown.error()));
        return std::nullopt;
    }
    return shown.value();
}

QString LinuxHost::open(const QString& path)
{
    if (!isPlainPath(path) || !QFileInfo::exists(realPath(path)))
        return QStringLiteral("The file %1 does not exist.\n").arg(path);
    const auto state = loginState();
    const FrontSession::Front front = state ? FrontSession::front(*state) : FrontSession::Front{};
    if (front.loginWindow) {
        log(QStringLiteral("Nothing shown: nobody is in front (%1)").arg(front.reason));
        return QString();
    }
    if (path == SystemPaths::warningApplication) {
        const QString script = realPath(path + QStringLiteral("/Contents/MacOS/NightfoldWarning"));
        QFile file(script);
        const QString text = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.read(65536)) : QString();
        const QString title = scriptValue(text, QStringLiteral("title"));
        const QString message = scriptValue(text, QStringLiteral("message"));
        if (message.isEmpty()) {
            log(QStringLiteral("No warning shown: its text cannot be read from ") + script);
            return QString();
        }
        notifyUser(front.user, front.uid, title.isEmpty() ? kSummary : title, message, 0, true);
        return QString();
    }
    // Any other application is the settings application coming up for the countdown.
    const qint64 minutes = qMax(1, EasyPrefs::GetPrefNumber(PrefKeys::countMinutes));
    const qint64 now = Clock::now().totalSeconds();
    const auto id = notifyUser(front.user, front.uid, kSummary, minutesText(minutes), 0, false);
    if (id)
        saveCountdown(Countdown{front.user, front.uid, now + minutes * 60, now, *id});
    return QString();
}

QString LinuxHost::countdownFile() const { return m_config.hostFolder + QStringLiteral("/countdown.json"); }

std::optional<LinuxHost::Countdown> LinuxHost::countdown() const
{
    QFile file(countdownFile());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonObject object = QJsonDocument::fromJson(file.read(4096)).object();
    if (!object.value(QStringLiteral("user")).isString())
        return std::nullopt;
    return Countdown{object.value(QStringLiteral("user")).toString(),
                     static_cast<uint>(object.value(QStringLiteral("uid")).toDouble()),
                     static_cast<qint64>(object.value(QStringLiteral("endsAt")).toDouble()),
                     static_cast<qint64>(object.value(QStringLiteral("shownAt")).toDouble()),
                     static_cast<uint>(object.value(QStringLiteral("id")).toDouble())};
}

void LinuxHost::saveCountdown(const std::optional<Countdown>& countdown) const
{
    if (!countdown) {
        QFile::remove(countdownFile());
        return;
    }
    if (!QFileInfo::exists(m_config.hostFolder)) {
        QDir().mkpath(m_config.hostFolder);
        QFile::setPermissions(m_config.hostFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QJsonObject object{{QStringLiteral("user"), countdown->user},
                             {QStringLiteral("uid"), double(countdown->uid)},
                             {QStringLiteral("endsAt"), double(countdown->endsAt)},
                             {QStringLiteral("shownAt"), double(countdown->shownAt)},
                             {QStringLiteral("id"), double(countdown->notificationId)}};
    QSaveFile file(countdownFile());
    if (file.open(QIODevice::WriteOnly)) {
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        file.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
        file.commit();
    }
}

// Once a minute the countdown's notification is replaced with the time left;
// it ends with the time, or when its user is no longer in front.
void LinuxHost::tickCountdown()
{
    const qint64 now = Clock::now().totalSeconds();
    if (now / 60 == m_countdownMinute)
        return;
    m_countdownMinute = now / 60;
    auto running = countdown();
    if (!running)
        return;
    if (now / 60 == running->shownAt / 60)
        return;
    const qint64 left = (running->endsAt - now + 59) / 60;
    const auto state = left > 0 ? loginState() : std::nullopt;
    const FrontSession::Front front = state ? FrontSession::front(*state) : FrontSession::Front{};
    if (left <= 0 || front.loginWindow || front.user != running->user) {
        saveCountdown(std::nullopt);
        return;
    }
    const auto id = notifyUser(running->user, running->uid, kSummary, minutesText(left), running->notificationId, false);
    running->shownAt = now;
    if (id)
        running->notificationId = *id;
    saveCountdown(running);
}

// ---- cron ----

namespace {
// Replaces the path where it stands as a whole word of the crontab (followed
// by its end, a blank, a quote or shell punctuation); bytes, so that text in
// no encoding at all passes through as it was.
QByteArray replacePath(QByteArray text, const QByteArray& from, const QByteArray& to)
{
    static const QByteArray ends = " \t\n\r\"';|&<>)";
    for (qsizetype at = text.indexOf(from); at >= 0; at = text.indexOf(from, at)) {
        const qsizetype after = at + from.size();
        if (after == text.size() || ends.contains(text.at(after))) {
            text.replace(at, from.size(), to);
            at += to.size();
        } else {
            at = after;
        }
    }
    return text;
}
}  // namespace

QByteArray LinuxHost::agentPathToPlace(const QByteArray& crontab)
{
    return replacePath(crontab, SystemPaths::installedAgent.toUtf8(),
                       SystemPaths::placeOf(SystemPaths::installedAgent, places()).toUtf8());
}

QByteArray LinuxHost::agentPlaceToPath(const QByteArray& crontab)
{
    return replacePath(crontab, SystemPaths::placeOf(SystemPaths::installedAgent, places()).toUtf8(),
                       SystemPaths::installedAgent.toUtf8());
}

QString LinuxHost::readCrontab(const QString& user)
{
    if (user.startsWith(QLatin1Char('-')))
        return QStringLiteral("crontab: user `%1' unknown\n").arg(user);
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(m_config.crontabProgram, user.isEmpty() ? QStringList{QStringLiteral("-l")}
                                                       : QStringList{QStringLiteral("-u"), user, QStringLiteral("-l")});
    if (!tool.waitForStarted() || !tool.waitForFinished(m_config.toolTimeoutMs)) {
        tool.kill();
        tool.waitForFinished();
        return QStringLiteral("sh: 1: crontab: not found\n");
    }
    return LosslessText::fromBytes(agentPlaceToPath(tool.readAll()));
}

QString LinuxHost::installCrontab(const QString& user, const QString& file)
{
    if (user.startsWith(QLatin1Char('-')))
        return QStringLiteral("crontab: user `%1' unknown\n").arg(user);
    QFile source(realPath(file));
    if (!isPlainPath(file) || !source.open(QIODevice::ReadOnly))
        return QStringLiteral("crontab: %1: No such file or directory\n").arg(file);
    const QByteArray text = agentPathToPlace(source.readAll());
    QDir().mkpath(m_config.hostFolder);
    QTemporaryFile installed(m_config.hostFolder + QStringLiteral("/crontab.XXXXXX"));
    if (!installed.open() || installed.write(text) != text.size() || !installed.flush())
        return QStringLiteral("crontab: %1: Permission denied\n").arg(user.isEmpty() ? QStringLiteral("root") : user);
    QStringList arguments;
    if (!user.isEmpty())
        arguments << QStringLiteral("-u") << user;
    arguments << installed.fileName();
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(m_config.crontabProgram, arguments);
    if (!tool.waitForStarted() || !tool.waitForFinished(m_config.toolTimeoutMs)) {
        tool.kill();
        tool.waitForFinished();
        return QStringLiteral("sh: 1: crontab: not found\n");
    }
    return LosslessText::fromBytes(tool.readAll());
}

// ---- privileged runs ----

ToolOutcome LinuxHost::answer(const Request::Privileged& request)
{
    tickCountdown();
    return privileged(request);
}

ToolOutcome LinuxHost::runTool(const QString& program, const QStringList& arguments) const
{
    QProcess tool;
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/sbin:/usr/bin:/sbin:/bin"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    tool.setProcessEnvironment(environment);
    tool.start(program, arguments);
    if (!tool.waitForStarted())
        return {false, QString(), QStringLiteral("%1: %2\n").arg(program, tool.errorString())};
    if (!tool.waitForFinished(m_config.toolTimeoutMs)) {
        tool.kill();
        tool.waitForFinished();
    }
    return {true, QString::fromUtf8(tool.readAllStandardOutput()), QString::fromUtf8(tool.readAllStandardError())};
}

ToolOutcome LinuxHost::privileged(const Request::Privileged& request)
{
    using namespace Request;
    return std::visit(
        [this](const auto& r) -> ToolOutcome {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, Echo>) {
                return {true, r.words.join(QLatin1Char(' ')) + QLatin1Char('\n'), QString()};
            } else if constexpr (std::is_same_v<T, Copy>) {
                if (const QString user = crontabUser(r.to); !user.isEmpty()) {
                    const QString said = installCrontab(user, r.from);
                    return {true, QString(), said};
                }
                if (!isReadablePlace(r.from))
                    return refused(QStringLiteral("cp"), r.from, QStringLiteral("not one of Nightfold's places"));
                if (!isOwnPlace(r.to))
                    return refused(QStringLiteral("cp"), r.to, QStringLiteral("not one of Nightfold's places"));
                // The places below /var/lib/nightfold are made on first use.
                QDir().mkpath(QFileInfo(realPath(r.to)).absolutePath());
                QStringList arguments;
                if (r.recursive)
                    arguments << QStringLiteral("-R");
                arguments << QStringLiteral("-f") << QStringLiteral("--") << realPath(r.from) << realPath(r.to);
                return runTool(QStringLiteral("/bin/cp"), arguments);
            } else if constexpr (std::is_same_v<T, Remove>) {
                QStringList arguments;
                if (r.recursive)
                    arguments << QStringLiteral("-R");
                if (r.force)
                    arguments << QStringLiteral("-f");
                arguments << QStringLiteral("--");
                for (const QString& path : r.paths) {
                    if (!isOwnPlace(path))
                        return refused(QStringLiteral("rm"), path, QStringLiteral("not one of Nightfold's places"));
                    arguments << realPath(path);
                }
                return runTool(QStringLiteral("/bin/rm"), arguments);
            } else if constexpr (std::is_same_v<T, ChangeOwner>) {
                static const QRegularExpression owner(QRegularExpression::anchoredPattern(QStringLiteral("[0-9A-Za-z_][0-9A-Za-z_.-]*(:[0-9A-Za-z_][0-9A-Za-z_.-]*)?")));
                if (!isOwnPlace(r.path) || !owner.match(r.owner).hasMatch())
                    return refused(QStringLiteral("chown"), r.path, QStringLiteral("not one of Nightfold's places"));
                QStringList arguments;
                if (r.recursive)
                    arguments << QStringLiteral("-R");
                arguments << r.owner << QStringLiteral("--") << realPath(r.path);
                return runTool(QStringLiteral("/bin/chown"), arguments);
            } else if constexpr (std::is_same_v<T, ChangeMode>) {
                static const QRegularExpression mode(QRegularExpression::anchoredPattern(QStringLiteral("[0-7]{1,4}")));
                if (!isOwnPlace(r.path) || !mode.match(r.mode).hasMatch())
                    return refused(QStringLiteral("chmod"), r.path, QStringLiteral("not one of Nightfold's places"));
                QStringList arguments;
                if (r.recursive)
                    arguments << QStringLiteral("-R");
                arguments << r.mode << QStringLiteral("--") << realPath(r.path);
                return runTool(QStringLiteral("/bin/chmod"), arguments);
            } else if constexpr (std::is_same_v<T, StopAgents>) {
                return stopAgents();
            } else if constexpr (std::is_same_v<T, ReadFile>) {
                if (const QString user = crontabUser(r.path); !user.isEmpty())
                    return {true, readCrontab(user), QString()};
                if (!isOwnPlace(r.path))
                    return refused(QStringLiteral("cat"), r.path, QStringLiteral("not one of Nightfold's places"));
                QFile file(realPath(r.path));
                if (!file.open(QIODevice::ReadOnly))
                    return {true, QString(), QStringLiteral("cat: %1: No such file or directory\n").arg(r.path)};
                // Lossless: the settings file is binary.
                return {true, LosslessText::fromBytes(file.readAll()), QString()};
            } else if constexpr (std::is_same_v<T, Touch>) {
                // Cron notices a crontab installed by its own tool.
                if (r.path == kCronTabs || r.path == kCronTabs + QLatin1Char('/'))
                    return {true, QString(), QString()};
                if (!isOwnPlace(r.path))
                    return refused(QStringLiteral("touch"), r.path, QStringLiteral("not one of Nightfold's places"));
                return runTool(QStringLiteral("/usr/bin/touch"), {QStringLiteral("--"), realPath(r.path)});
            } else if constexpr (std::is_same_v<T, RunAgent>) {
                return runAgent();
            }
        },
        request);
}

ToolOutcome LinuxHost::stopAgents() const
{
    // killall NightfoldAgent: the superuser's agents, never this process.
    int stopped = 0;
    const QDir proc(m_config.procFolder);
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const int pid = entry.toInt(&number);
        if (!number || pid <= 1 || pid == getpid())
            continue;
        QFile status(proc.filePath(entry + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(status.readAll());
        static const QRegularExpression agent(QStringLiteral("^Name:\\s+NightfoldAgent$"), QRegularExpression::MultilineOption);
        static const QRegularExpression rootUid(QStringLiteral("^Uid:\\s+0\\s"), QRegularExpression::MultilineOption);
        if (agent.match(text).hasMatch() && rootUid.match(text).hasMatch() && kill(pid, SIGTERM) == 0)
            ++stopped;
    }
    if (stopped == 0)
        return {true, QString(), QStringLiteral("No matching processes were found\n")};
    return {true, QString(), QString()};
}

ToolOutcome LinuxHost::runAgent() const
{
    const QString agent = realPath(SystemPaths::installedAgent);
    if (!QFileInfo(agent).isExecutable())
        return {false, QString(), QStringLiteral("%1: No such file or directory\n").arg(SystemPaths::installedAgent)};
    return runTool(agent, {});
}
