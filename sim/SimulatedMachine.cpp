/*
 * Builds the simulated machine's starting state and passes each incoming shell line or privileged
 * run through CommandRecogniser to the shell or tool model, logging every one. runShell and
 * runPrivileged log an entry first through beginEntry, then fill it in by index with whether it
 * was recognised and what came back. A machine that is off gets an unanswered entry and no answer.
 * The builders change MachineState directly and raise SimError for names with no account or login,
 * and the readers filter the command log by kind. The agent pass runs through a hook set by its
 * owner, reached from runAgentPass and from the privileged tools model.
 */
#include "sim/SimulatedMachine.h"

#include "machine/CommandRecogniser.h"
#include "machine/MachineRunner.h"
#include "platform/Clock.h"
#include "platform/CommandRunner.h"
#include "platform/SystemPaths.h"
#include "sim/MachineJson.h"
#include "sim/SimCommandRunner.h"
#include "sim/SimError.h"
#include "sim/SimFileSystem.h"

#include <QDirIterator>
#include <QFile>

const QString SimulatedMachine::defaultPicture = QStringLiteral("/Library/User Pictures/Animals/Eagle.tif");
const QString SimulatedMachine::stockPicturesFolder = QStringLiteral("/Library/User Pictures");

namespace {
// Resource folder of the stock pictures; its tree below this prefix mirrors the one below
// stockPicturesFolder, and stockPictures and prepareFolders map between the two by swapping
// prefixes.
const QString kStockPictureResources = QStringLiteral(":/sim-user-pictures");
}  // namespace

QStringList SimulatedMachine::stockPictures()
{
    QStringList pictures;
    // Each resource path keeps its part after the resource prefix, with the system folder put in
    // front, e.g. ":/sim-user-pictures/Animals/Eagle.tif" becomes "/Library/User
    // Pictures/Animals/Eagle.tif".
    QDirIterator it(kStockPictureResources, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        pictures.append(stockPicturesFolder + it.next().mid(kStockPictureResources.size()));
    // Sorted so the list does not depend on the iterator's order.
    pictures.sort();
    return pictures;
}

QString CommandLogEntry::text() const
{
    // The markers come in a fixed order, no-answer first: an unanswered privileged run "t a b"
    // reads "[no answer] [privileged] t a b".
    return (answered ? QString() : QStringLiteral("[no answer] ")) + (privileged ? QStringLiteral("[privileged] ") : QString()) + line;
}

SimulatedMachine::SimulatedMachine()
{
    // Each system account's directory id is 11 plus the number of accounts already listed, so the
    // order of these calls fixes the ids; the uid given also serves as the gid.
    addSystemAccount(QStringLiteral("nobody"), QStringLiteral("Unprivileged User"), -2, QStringLiteral("/usr/bin/false"),
                     QStringLiteral("/var/empty"));
    addSystemAccount(QStringLiteral("root"), QStringLiteral("System Administrator"), 0, QStringLiteral("/bin/sh"),
                     QStringLiteral("/var/root"));
    addSystemAccount(QStringLiteral("daemon"), QStringLiteral("System Services"), 1, QStringLiteral("/usr/bin/false"),
                     QStringLiteral("/var/root"));
    addSystemAccount(QStringLiteral("unknown"), QStringLiteral("Unknown User"), 99, QStringLiteral("/usr/bin/false"),
                     QStringLiteral("/var/empty"));
    addSystemAccount(QStringLiteral("www"), QStringLiteral("World Wide Web Server"), 70, QStringLiteral("/dev/null"),
                     QStringLiteral("/Library/WebServer"));
    // The admin group starts with root as its one member; addAdmin extends this list.
    m_state.adminGroup = AccountRecord({{QStringLiteral("name"), QStringLiteral("admin")},
                                        {QStringLiteral("passwd"), QStringLiteral("*")},
                                        {QStringLiteral("gid"), QStringLiteral("80")},
                                        {QStringLiteral("users"), QStringLiteral("root")}});
    m_state.processes = {{QStringLiteral("root"), 1, QStringLiteral("/sbin/init")},
                         {QStringLiteral("root"), 2, QStringLiteral("/sbin/mach_init")},
                         {QStringLiteral("root"), 87, QStringLiteral("/usr/sbin/cron")}};
    // The three processes above have fixed pids, while the agent's pid comes from the state's
    // counter.
    addProcess(QStringLiteral("root"), SystemPaths::installedAgent);
}

Seams SimulatedMachine::seams()
{
    // Each runner the seams create is a new SimCommandRunner bound to this machine, and
    // authorization points into this object, so the seams must end before the machine does.
    return {.commandRunner = [this] { return std::make_unique<SimCommandRunner>(*this); }, .authorization = &m_authorization};
}

// Stamps the entry with the clock and the power state at arrival. It returns an index, not a
// reference, because answering a command can log further commands, and appending to m_log may move
// its elements.
qsizetype SimulatedMachine::beginEntry(CommandLogEntry entry)
{
    entry.at = Clock::now();
    entry.power = m_state.power;
    m_log.append(std::move(entry));
    return m_log.size() - 1;
}

QString SimulatedMachine::runShell(const QString& commandLine)
{
    CommandLogEntry entry;
    entry.line = commandLine;
    // A machine going down ends every program on it: the line reaches no shell.
    if (m_state.isOff()) {
        entry.answered = false;
        beginEntry(std::move(entry));
        return QString();
    }
    // Logged before answering, so any command the answer itself causes comes after this one in the
    // log.
    const qsizetype at = beginEntry(std::move(entry));
    const auto request = CommandRecogniser::shell(commandLine);
    // An unrecognised line never reaches the model; like a recognised line the model has no answer
    // for, it is logged as unknown and gets the not-found text.
    const std::optional<QString> output = request ? m_shell.answer(*request) : std::nullopt;
    CommandLogEntry& logged = m_log[at];
    logged.known = output.has_value();
    logged.output = output.value_or(MachineCommandRunner::notFound(commandLine));
    return logged.output;
}

QString SimulatedMachine::answer(const Request::Shell& request)
{
    // A killall without a user is the one request this model has none for.
    return m_shell.answer(request).value_or(MachineCommandRunner::notFound(QStringLiteral("killall")));
}

// Straight from the tools model: no log entry and no power check.
ToolOutcome SimulatedMachine::answer(const Request::Privileged& request) { return m_tools.answer(request); }

bool SimulatedMachine::runPrivileged(const QString& tool, const QStringList& arguments, QString& output)
{
    CommandLogEntry entry;
    entry.privileged = true;
    entry.tool = tool;
    entry.arguments = arguments;
    // Tool and arguments joined by single blanks, e.g. tool "kill" with ["-9", "87"] gives "kill
    // -9 87".
    entry.line = (QStringList{tool} + arguments).join(QLatin1Char(' '));
    // An off machine logs the run as unanswered; known keeps its default true, so the run shows
    // among unanswered commands but not among unknown ones.
    if (m_state.isOff()) {
        entry.answered = false;
        beginEntry(std::move(entry));
        output.clear();
        return false;
    }
    const qsizetype at = beginEntry(std::move(entry));
    const auto request = CommandRecogniser::privileged(tool, arguments);
    const std::optional<ToolOutcome> outcome = request ? std::optional(m_tools.answer(*request)) : std::nullopt;
    // Indexed again because the tool's answer may have run the agent pass and appended entries.
    CommandLogEntry& logged = m_log[at];
    logged.known = outcome.has_value();
    // An unrecognised run gets only an error text in the log; output is empty and the result
    // false.
    if (!outcome) {
        logged.error = QStringLiteral("%1: not executable").arg(tool);
        output.clear();
        return false;
    }
    // Output and the log get the same text. The result is executed, not whether an error was
    // written, so a tool can write to standard error and still return true.
    logged.output = output = outcome->output;
    logged.error = outcome->error;
    return outcome->executed;
}

bool SimulatedMachine::runAgentPass()
{
    // The agent file must exist below the machine's root folder, as SimFileSystem sees it.
    if (!SimFileSystem::exists(SystemPaths::installedAgent))
        return false;
    // The process is listed before the hook runs, so the pass finds itself in the process table;
    // with no hook set the call still returns true.
    startAgentProcess();
    if (m_agentPass)
        m_agentPass();
    return true;
}

void SimulatedMachine::startAgentProcess()
{
    // Matches on the command path alone, whatever the user, so one listed agent prevents a second
    // entry.
    const bool agentListed = std::any_of(m_state.processes.cbegin(), m_state.processes.cend(),
                                         [](const SimProcess& p) { return p.command == SystemPaths::installedAgent; });
    if (!agentListed)
        addProcess(QStringLiteral("root"), SystemPaths::installedAgent);
}

void SimulatedMachine::addSystemAccount(const QString& name, const QString& realName, int uid, const QString& shell,
                                        const QString& home)
{
    const int id = 11 + static_cast<int>(m_state.accounts.size());
    m_state.accounts.append({id, AccountRecord({{QStringLiteral("name"), name},
                                                {QStringLiteral("passwd"), QStringLiteral("*")},
                                                {QStringLiteral("uid"), QString::number(uid)},
                                                {QStringLiteral("gid"), QString::number(uid)},
                                                {QStringLiteral("change"), QStringLiteral("0")},
                                                {QStringLiteral("expire"), QStringLiteral("0")},
                                                {QStringLiteral("realname"), realName},
                                                {QStringLiteral("home"), home},
                                                {QStringLiteral("shell"), shell}})});
}

AccountRecord& SimulatedMachine::addAccount(const QString& name, const QString& realName, const QString& shell, const QString& picture)
{
    // Empty and duplicate names are refused before anything changes.
    if (name.isEmpty() || m_state.findAccount(name))
        throw SimError(QStringLiteral("addAccount: empty or existing name ") + name);
    // The uid is at least 501 and one past the largest uid listed, and the id is one past the
    // largest directory id: with only the system accounts (uids up to 99, ids 11 to 15) the new
    // account gets uid 501 and id 16, and a later one 502 and 17.
    int uid = 501;
    int id = 0;
    for (const SimAccount& account : m_state.accounts) {
        uid = std::max(uid, account.record.value(QStringLiteral("uid")).toInt() + 1);
        id = std::max(id, account.directoryId + 1);
    }
    const QString uidText = QString::number(uid);
    // Older systems get no authentication_authority, a gid equal to the uid and a different passwd
    // value; newer ones get gid 20.
    const bool older = m_state.isOlderSystem();
    // The order niutil shows a record in is the directory's own, not sorted.
    AccountRecord record;
    if (!older)
        record.set(QStringLiteral("authentication_authority"), QStringLiteral(";ShadowHash;"));
    record.set(QStringLiteral("picture"), picture);
    record.set(QStringLiteral("_shadow_passwd"), QString());
    record.set(QStringLiteral("hint"), QString());
    record.set(QStringLiteral("uid"), uidText);
    record.set(QStringLiteral("_writers_passwd"), name);
    record.set(QStringLiteral("realname"), realName);
    record.set(QStringLiteral("_writers_hint"), name);
    record.set(QStringLiteral("gid"), older ? uidText : QStringLiteral("20"));
    record.set(QStringLiteral("shell"), shell);
    record.set(QStringLiteral("name"), name);
    record.set(QStringLiteral("passwd"), older ? QStringLiteral("abcdEFGH1234") : QStringLiteral("********"));
    record.set(QStringLiteral("_writers_picture"), name);
    record.set(QStringLiteral("home"), QStringLiteral("/Users/") + name);
    record.set(QStringLiteral("_writers_realname"), name);
    record.set(QStringLiteral("sharedDir"), QStringLiteral("Public"));
    // Appended at the end, so the returned reference points into the list and may not survive a
    // later append.
    m_state.accounts.append({id, record});
    return m_state.accounts.last().record;
}

SimAccount& SimulatedMachine::requireAccount(const QString& name)
{
    SimAccount* account = m_state.findAccount(name);
    if (!account)
        throw SimError(QStringLiteral("no account ") + name);
    return *account;
}

SimLogin& SimulatedMachine::requireLogin(const QString& name)
{
    SimLogin* login = m_state.findLogin(name);
    if (!login)
        throw SimError(QStringLiteral("no login of ") + name);
    return *login;
}

void SimulatedMachine::addAdmin(const QString& name)
{
    // The name must have an account, but membership is not checked, so adding a member again lists
    // the name twice.
    requireAccount(name);
    const QString key = QStringLiteral("users");
    m_state.adminGroup.setValues(key, m_state.adminGroup.values(key) << name);
}

void SimulatedMachine::logIn(const QString& name, bool inFront)
{
    requireAccount(name);
    // A second logIn keeps the existing session and its pids and only brings it to the front if
    // asked.
    if (!m_state.findLogin(name)) {
        // Two pids in this order, login window first, then the Finder; the session starts with the
        // Finder as its only and front application.
        const int loginwindowPid = m_state.takePid();
        const int finderPid = m_state.takePid();
        m_state.logins.append({name, loginwindowPid, finderPid, Clock::now(), {QStringLiteral("Finder")}, QStringLiteral("Finder")});
    }
    if (inFront)
        bringToFront(name);
}

void SimulatedMachine::bringToFront(const QString& name)
{
    // A name with no login raises SimError and leaves the front as it was.
    requireLogin(name);
    m_state.front = FrontKind::User;
    m_state.frontUser = name;
}

void SimulatedMachine::showLoginWindow()
{
    // The kinds other than User clear frontUser, so no stale name remains.
    m_state.front = FrontKind::LoginWindow;
    m_state.frontUser.clear();
}

void SimulatedMachine::showAuthDialog()
{
    m_state.front = FrontKind::AuthDialog;
    m_state.frontUser.clear();
}

void SimulatedMachine::showNoDesktop()
{
    m_state.front = FrontKind::NoDesktop;
    m_state.frontUser.clear();
}

void SimulatedMachine::setFrontApplication(const QString& name, const QString& application)
{
    SimLogin& login = requireLogin(name);
    // An application is listed once; choosing it again only makes it the front one.
    if (!login.applications.contains(application))
        login.applications.append(application);
    login.frontApplication = application;
}

void SimulatedMachine::setFinderRunning(const QString& name, bool running)
{
    SimLogin& login = requireLogin(name);
    // Only a change of state acts: starting takes a new pid and lists the Finder once, stopping
    // sets the pid to 0 and drops every Finder entry; frontApplication is left as it is either
    // way.
    if (running && login.finderPid == 0) {
        login.finderPid = m_state.takePid();
        if (!login.applications.contains(QStringLiteral("Finder")))
            login.applications.append(QStringLiteral("Finder"));
    } else if (!running && login.finderPid != 0) {
        login.finderPid = 0;
        login.applications.removeAll(QStringLiteral("Finder"));
    }
}

void SimulatedMachine::setOsVersion(const QString& version)
{
    // Only these three versions pass; each also sets whether CGSession is present, true only for
    // 10.3, so setCGSessionPresent must come after this to override it.
    if (version != QLatin1String("10.1") && version != QLatin1String("10.2") && version != QLatin1String("10.3"))
        throw SimError(QStringLiteral("unknown system version ") + version);
    m_state.osVersion = version;
    m_state.cgsessionPresent = version == QLatin1String("10.3");
}

int SimulatedMachine::addProcess(const QString& user, const QString& command)
{
    const int pid = m_state.takePid();
    m_state.processes.append({user, pid, command});
    return pid;
}

bool SimulatedMachine::prepareFolders()
{
    // Each call comes before "&& made", so a failure never skips the later folders or pictures;
    // made only remembers it.
    bool made = true;
    for (const QString& folder : {QStringLiteral("/etc"), QStringLiteral("/tmp"), QStringLiteral("/var/log"), SystemPaths::cronTabsFolder,
                                  SystemPaths::applicationSupportFolder, SystemPaths::startupItemsFolder})
        made = SimFileSystem::makeFolders(folder) && made;
    for (const QString& picture : stockPictures()) {
        // Pictures already below the root are kept as they are.
        if (SimFileSystem::exists(picture))
            continue;
        // The reverse of stockPictures: the system folder prefix is swapped back for the resource
        // prefix.
        QFile stock(kStockPictureResources + picture.mid(stockPicturesFolder.size()));
        // section(..., 0, -2) drops the file name, e.g. "/Library/User Pictures/Animals/Eagle.tif"
        // gives "/Library/User Pictures/Animals"; the steps for one picture stop at its first
        // failure.
        made = SimFileSystem::makeFolders(picture.section(QLatin1Char('/'), 0, -2)) && stock.open(QIODevice::ReadOnly)
            && SimFileSystem::write(picture, stock.readAll()) && made;
    }
    return made;
}

const AccountRecord* SimulatedMachine::account(const QString& name) const
{
    const SimAccount* account = m_state.findAccount(name);
    return account ? &account->record : nullptr;
}

bool SimulatedMachine::isLocked(const QString& name) const
{
    const AccountRecord* record = account(name);
    // An unknown name counts as not locked.
    return record && m_state.isLocked(*record);
}

// Only a user in front gives a name; every other front kind gives an empty string.
QString SimulatedMachine::frontUser() const { return m_state.front == FrontKind::User ? m_state.frontUser : QString(); }

QStringList SimulatedMachine::eventTexts() const
{
    QStringList texts;
    for (const MachineEvent& event : m_state.events)
        texts.append(event.text);
    return texts;
}

QStringList SimulatedMachine::commandLines() const
{
    QStringList lines;
    // Unanswered entries are logged like the rest, so they appear here and in privilegedRuns too.
    for (const CommandLogEntry& entry : m_log) {
        if (!entry.privileged)
            lines.append(entry.line);
    }
    return lines;
}

QStringList SimulatedMachine::privilegedRuns() const
{
    QStringList runs;
    for (const CommandLogEntry& entry : m_log) {
        if (entry.privileged)
            runs.append(entry.line);
    }
    return runs;
}

QStringList SimulatedMachine::unknownCommands() const
{
    QStringList unknown;
    for (const CommandLogEntry& entry : m_log) {
        if (!entry.known)
            unknown.append(entry.text());
    }
    return unknown;
}

QStringList SimulatedMachine::unansweredCommands() const
{
    QStringList unanswered;
    for (const CommandLogEntry& entry : m_log) {
        if (!entry.answered)
            unanswered.append(entry.text());
    }
    return unanswered;
}

void SimulatedMachine::clearLogs()
{
    // Commands and events are emptied; accounts, processes and the rest of the state stay.
    m_log.clear();
    m_state.events.clear();
}

void SimulatedMachine::save(const QString& folder) const { MachineJson::save(m_state, folder); }

// The state is replaced only once MachineJson::load has returned, so a load that throws leaves the
// machine as it was; the command log is kept.
void SimulatedMachine::load(const QString& folder) { m_state = MachineJson::load(folder); }
