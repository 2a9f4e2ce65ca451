/*
 * Parses the simulator's command line, runs one command, and turns what it refuses into an exit
 * status. Each command builds or loads a simulated machine under a root folder set through
 * ScopedSeams. It then drives SimulatedPass one minute at a time and prints each pass's timeline.
 * init, pass and run save the machine to its folder, while demo works in a temporary folder. Every
 * failure surfaces as a SimError, which run catches: status 2 before any pass ran, status 1 after.
 */
#include "sim/SimCommandLine.h"

#include "log/AppDebugLog.h"
#include "model/EasyPrefs.h"
#include "model/GetUsers.h"
#include "model/Globals.h"
#include "model/NightfoldUser.h"
#include "model/Program.h"
#include "model/Schedule.h"
#include "model/SettingsFile.h"
#include "platform/Seams.h"
#include "platform/SystemPaths.h"
#include "share/MachineCredentials.h"
#include "sim/SimError.h"
#include "sim/SimFileSystem.h"
#include "sim/SimulatedMachine.h"
#include "sim/SimulatedPass.h"
#include "sim/StartupItemInstaller.h"
#include "sim/clock/TestClock.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <optional>

namespace {
// Every command, with its arguments and what it does: the help, and each
// command's usage line when its arguments are refused.
struct CommandHelp {
    const char* name;
    const char* arguments;
    const char* meaning;
};
// help prints the commands in this order, and usage finds a command's line here by name; gui stays
// listed even though dispatch refuses it.
constexpr CommandHelp kCommands[] = {
    {"demo", "", "a typical evening on a fresh machine, printed as it happens"},
    {"init", "DIR [--os 10.2|10.3] [--share LINE --machine NAME]", "a new machine in DIR (DIR/machine.json), its agent installed; with --share, its agent shares through the store"},
    {"pass", "DIR --at \"YYYY-MM-DD HH:MM[:SS]\" [--trace]", "one agent pass at that local moment"},
    {"run", "DIR --from T1 --to T2 [--trace]", "one pass per minute from T1 to T2 (times as for pass)"},
    {"gui", "DIR [--as NAME]", "the settings application against the machine in DIR"},
};
const QString kTimeForm = QStringLiteral("\"YYYY-MM-DD HH:MM\" or \"YYYY-MM-DD HH:MM:SS\"");

constexpr int kRefusedStatus = 2;  // nothing was changed
constexpr int kFailedStatus = 1;   // passes ran, but the machine could not be kept
const QString kSettingsApplication = QStringLiteral("/Applications/Nightfold.app");

// Tries the form with seconds first, then the one without; text that matches neither form gives
// nullopt.
std::optional<LocalDateTime> parseMoment(const QString& text)
{
    for (const char* format : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm"}) {
        const QDateTime parsed = QDateTime::fromString(text, QLatin1String(format));
        if (parsed.isValid())
            return LocalDateTime::fromDateAndTime(parsed.date(), parsed.time());
    }
    return std::nullopt;
}

// The value after an option, or nullopt when it is missing.
std::optional<QString> optionValue(const QStringList& arguments, const QString& option)
{
    // Only the first occurrence is read, and an option given last, with nothing after it, counts
    // as missing.
    const qsizetype at = arguments.indexOf(option);
    if (at < 0 || at + 1 >= arguments.size())
        return std::nullopt;
    return arguments[at + 1];
}

SimError malformedTime(const QString& text)
{
    return SimError(QStringLiteral("malformed time \"%1\": expected %2").arg(text, kTimeForm));
}

// Every argument after DIR must be a known option (with its value).
bool onlyKnownOptions(const QStringList& arguments, const QStringList& withValue, const QStringList& flags)
{
    // Starts at 1 to skip DIR. An option that takes a value also skips that value, so the T in
    // --at T is never checked as an option. A value-taking option given last passes here; each
    // caller decides what its missing value means.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (withValue.contains(arguments[i]))
            ++i;
        else if (!flags.contains(arguments[i]))
            return false;
    }
    return true;
}

// Whom a pass would manage, asked as the agent asks: the directory's standard accounts.
bool hasManagedUser(SimulatedMachine& machine)
{
    // The seams point the directory lookup at the simulated machine for the length of this call.
    const ScopedSeams seams(machine.seams());
    App::setDebugLogWriter({});  // the agent's pass logs what it finds, not this question
    const GetUsers directory;
    QList<std::shared_ptr<UserClass>> users;
    directory.FetchStandardUsers(users);
    return !users.isEmpty();
}

void printTimeline(QTextStream& out, const SimulatedPass::Outcome& outcome, bool trace, bool timeOnly)
{
    // With trace on, the commands of the pass come before its timeline.
    if (trace) {
        for (const QString& command : outcome.commands)
            out << "    $ " << command << '\n';
    }
    // timeOnly prints just the time of day, as demo does; otherwise each entry shows the full
    // moment. The padded source column keeps the texts aligned.
    for (const auto& entry : outcome.timeline)
        out << (timeOnly ? entry.at.timeText() : entry.at.toText()) << (entry.fromAgent ? "  agent    " : "  machine  ")
            << entry.text << '\n';
    out.flush();
}

// The administrator's rules for the demo's user, written the way the settings
// application would write them.
void writeEveningRules(const LocalDateTime& at)
{
    // The settings code runs under a test clock fixed at the given moment. The globals are reset
    // before and after, so this write starts fresh and leaves no settings loaded in memory.
    TestClock clock(at);
    const ScopedSeams seams({.clock = &clock});
    Globals::resetForNewProcess();
    Methods::setProgram(Methods::Program::Agent);
    Methods::ReadPrefs();
    // Users are indexed from 1 up to and including userCount.
    for (int i = 1; i <= Globals::userCount(); ++i) {
        const auto& user = Globals::Users[i];
        // The weekday and weekend schedules get the same window: usable from 07:00, logged out at
        // 21:00, both dated on the start day.
        for (const auto& schedule : {user->Weekdays, user->Weekends}) {
            schedule->Clear();
            schedule->Enabled = true;
            schedule->NightfoldOn = true;
            schedule->UptimeOn = true;
            schedule->Nightfold = LocalDateTime::fromDateAndTime(at.date(), QTime(21, 0));
            schedule->Uptime = LocalDateTime::fromDateAndTime(at.date(), QTime(7, 0));
            schedule->Action = QStringLiteral("Log Out");
        }
        user->GetSchedule();
    }
    // The settings application notes where it lives when it starts; the
    // countdown opens it from there.
    if (!SimFileSystem::makeFolders(QStringLiteral("/Applications"))
        || !SimFileSystem::write(kSettingsApplication, "simulated settings application\n"))
        throw SimError(QStringLiteral("cannot write ") + kSettingsApplication);
    // The settings application's location is saved together with the rules by the SaveSettings
    // call that follows.
    EasyPrefs::SetPrefFolderItem(PrefKeys::appLocation.name, kSettingsApplication);
    Methods::SaveSettings(true);
    Globals::resetForNewProcess();
}
// A machine that shares gets its agent's credentials from machine.json's
// "share" line, as install-machine writes them on a real one.
void installShareCredentials(SimulatedMachine& machine)
{
    if (machine.state().share.isEmpty())
        return;
    // A non-empty answer from install is its reason for failing, and it becomes a refusal of the
    // command.
    const QString why = MachineCredentials::install(machine.state().share);
    if (!why.isEmpty())
        throw SimError(QStringLiteral("share: ") + why);
}
}  // namespace

int SimCommandLine::run(const QStringList& arguments)
{
    // Cleared on each call so that a status from an earlier command cannot carry over.
    m_passesRan = false;
    try {
        return dispatch(arguments);
    } catch (const SimError& error) {
        // Before any pass began, nothing was changed, so the status is 2; after that, the machine
        // may have changed, so it is 1.
        return error.report(m_err, m_passesRan ? kFailedStatus : kRefusedStatus);
    }
}

QString SimCommandLine::usage(const QString& command)
{
    for (const CommandHelp& help : kCommands) {
        if (command == QLatin1String(help.name))
            return QStringLiteral("usage: nightfold-sim %1 %2").arg(command, QLatin1String(help.arguments)).trimmed();
    }
    return QStringLiteral("usage: nightfold-sim COMMAND ... (nightfold-sim help lists the commands)");
}

int SimCommandLine::help()
{
    m_out << "nightfold-sim runs the real agent on a simulated machine. Commands:\n";
    for (const CommandHelp& help : kCommands)
        m_out << "  " << QStringLiteral("%1 %2").arg(QLatin1String(help.name), QLatin1String(help.arguments)).leftJustified(48)
              << ' ' << help.meaning << '\n';
    m_out << "Times are local; a refused command prints one line and exits with status 2.\n";
    m_out.flush();
    return 0;
}

int SimCommandLine::dispatch(const QStringList& arguments)
{
    if (arguments.isEmpty())
        throw SimError(QStringLiteral("expected a command: demo, init, pass, run or gui (nightfold-sim help lists them)"));
    const QString command = arguments.first();
    const QStringList rest = arguments.mid(1);
    // help and demo take no further arguments. With extra ones they fall through to the last
    // refusal: demo gets its own usage line, help the general one.
    if ((command == QLatin1String("help") || command == QLatin1String("--help") || command == QLatin1String("-h")) && rest.isEmpty())
        return help();
    if (command == QLatin1String("demo") && rest.isEmpty())
        return demo();
    if (command == QLatin1String("init"))
        return init(rest);
    if (command == QLatin1String("pass"))
        return pass(rest);
    if (command == QLatin1String("run"))
        return runInterval(rest);
    // Both are refused before any pass, so the caller gets status 2.
    if (command == QLatin1String("gui") || command == QLatin1String("pictures"))
        throw SimError(command + QStringLiteral(" needs the settings application, which this build leaves out"));
    throw SimError(QStringLiteral("unknown command or arguments: %1; %2").arg(arguments.join(QLatin1Char(' ')), usage(command)));
}

int SimCommandLine::demo()
{
    // QTemporaryDir removes the folder when demo returns, so the demo machine leaves nothing
    // behind.
    QTemporaryDir folder;
    if (!folder.isValid())
        throw SimError(QStringLiteral("cannot create a temporary folder"));
    const ScopedSeams rootSeams({.rootFolder = folder.path()});
    // A Wednesday: the week's own rules, no weekend evening.
    const LocalDateTime start = LocalDateTime::fromParts(2026, 12, 9, 20, 40);
    const LocalDateTime end = LocalDateTime::fromParts(2026, 12, 10, 7, 5);
    const LocalDateTime wakeUp = LocalDateTime::fromParts(2026, 12, 10, 6, 30);

    SimulatedMachine machine;
    const ScopedSeams machineSeams(machine.seams());
    {
        TestClock clock(start);
        const ScopedSeams clockSeams({.clock = &clock});
        machine.addAccount(QStringLiteral("bob"), QStringLiteral("Bob Smith"));
        machine.logIn(QStringLiteral("bob"));
        StartupItemInstaller::install(machine, m_shippedFolder);
        writeEveningRules(start);
        // The logs written during setup are cleared, so the printed evening begins with the first
        // pass.
        machine.clearLogs();
    }
    m_out << "A typical evening: bob may use the computer between 07:00 and 21:00; at 21:00 he is logged out.\n"
          << "One agent pass per minute from " << start.toText() << " to " << end.toText()
          << " while the machine is awake; it is woken at " << wakeUp.timeText() << ".\n\n";
    SimulatedPass pass(machine, folder.path());
    m_passesRan = true;
    // The loop steps 60 seconds and includes both ends: from 20:40 to 07:05 the next morning it
    // visits 626 minutes, but a pass runs only while the machine is awake.
    for (LocalDateTime at = start; at <= end; at = at.addSeconds(60)) {
        // The machine is woken only at that exact minute, and only if it is asleep then; the
        // wake-up is printed like a timeline entry.
        if (at == wakeUp && !pass.machineAwake()) {
            machine.wake();
            m_out << at.timeText() << "  machine  woken up\n";
        }
        if (pass.machineAwake())
            printTimeline(m_out, pass.run(at), false, true);
    }
    return 0;
}

int SimCommandLine::init(const QStringList& arguments)
{
    // init has no flags, only options that take values, and DIR must come first.
    if (arguments.isEmpty()
        || !onlyKnownOptions(arguments, {QStringLiteral("--os"), QStringLiteral("--share"), QStringLiteral("--machine")}, {}))
        throw SimError(usage(QStringLiteral("init")));
    const QString share = optionValue(arguments, QStringLiteral("--share")).value_or(QString());
    const QString machineName = optionValue(arguments, QStringLiteral("--machine")).value_or(QString());
    // Without --os the machine gets 10.3; any value other than the two listed is refused.
    const QString os = optionValue(arguments, QStringLiteral("--os")).value_or(QStringLiteral("10.3"));
    if (os != QLatin1String("10.2") && os != QLatin1String("10.3"))
        throw SimError(QStringLiteral("--os must be 10.2 or 10.3, not ") + os);
    // A relative DIR is made absolute, so the message names the full folder.
    const QString dir = QFileInfo(arguments.first()).absoluteFilePath();
    // An existing machine.json is never overwritten.
    if (QFileInfo::exists(dir + QStringLiteral("/machine.json")))
        throw SimError(dir + QStringLiteral("/machine.json already exists"));
    if (!QDir().mkpath(dir))
        throw SimError(QStringLiteral("cannot create ") + dir);

    // Everything installed below lands inside DIR while rootSeams lives. The machine is saved only
    // after the startup item and any share credentials are in place, so a failure in either leaves
    // no machine.json.
    const ScopedSeams rootSeams({.rootFolder = dir});
    SimulatedMachine machine;
    machine.setOsVersion(os);
    machine.state().share = share;
    machine.state().machineName = machineName;
    StartupItemInstaller::install(machine, m_shippedFolder);
    installShareCredentials(machine);
    machine.save(dir);
    m_out << "A new machine (Mac OS X " << os << ") is in " << dir << "/machine.json\n";
    return 0;
}

int SimCommandLine::pass(const QStringList& arguments)
{
    const std::optional<QString> at = optionValue(arguments, QStringLiteral("--at"));
    if (arguments.isEmpty() || !at || !onlyKnownOptions(arguments, {QStringLiteral("--at")}, {QStringLiteral("--trace")}))
        throw SimError(usage(QStringLiteral("pass")));
    // The moment is checked here so that a malformed --at is reported under its own text. The pass
    // then becomes a run from that moment to itself, which the loop performs exactly once.
    const std::optional<LocalDateTime> moment = parseMoment(*at);
    if (!moment)
        throw malformedTime(*at);
    QStringList interval{arguments.first(), QStringLiteral("--from"), *at, QStringLiteral("--to"), *at};
    if (arguments.contains(QStringLiteral("--trace")))
        interval << QStringLiteral("--trace");
    return runInterval(interval);
}

int SimCommandLine::runInterval(const QStringList& arguments)
{
    const std::optional<QString> from = optionValue(arguments, QStringLiteral("--from"));
    const std::optional<QString> to = optionValue(arguments, QStringLiteral("--to"));
    if (arguments.isEmpty() || !from || !to
        || !onlyKnownOptions(arguments, {QStringLiteral("--from"), QStringLiteral("--to")}, {QStringLiteral("--trace")}))
        throw SimError(usage(QStringLiteral("run")));
    const std::optional<LocalDateTime> start = parseMoment(*from);
    const std::optional<LocalDateTime> end = parseMoment(*to);
    // When both times are malformed, the --from text is the one reported.
    if (!start || !end)
        throw malformedTime(start ? *to : *from);
    // Equal moments are allowed and give a single pass.
    if (*end < *start)
        throw SimError(QStringLiteral("--to is before --from"));
    const QString dir = QFileInfo(arguments.first()).absoluteFilePath();

    SimulatedMachine machine;
    const ScopedSeams rootSeams({.rootFolder = dir});
    machine.load(dir);
    installShareCredentials(machine);
    const bool trace = arguments.contains(QStringLiteral("--trace"));
    SimulatedPass pass(machine, dir);
    // The warning is checked once, before the first pass and only if the machine is awake; it does
    // not stop the run.
    if (pass.machineAwake() && !hasManagedUser(machine))
        m_out << "The machine has no managed user (a standard account: a login shell, not root), so the agent limits nobody;\n"
              << "add accounts to " << dir << "/machine.json (README: machine.json).\n";
    // From here on, any SimError, such as a failed save, gives status 1.
    m_passesRan = true;
    for (LocalDateTime at = *start; at <= *end; at = at.addSeconds(60)) {
        // A sleeping machine gets one line per minute instead of a pass; unlike demo, this loop
        // never calls wake.
        if (!pass.machineAwake()) {
            m_out << at.toText() << "  machine  not awake: no pass\n";
            continue;
        }
        printTimeline(m_out, pass.run(at), trace, false);
    }
    // The machine is saved once, after the last minute, so a SimError during the passes leaves
    // machine.json as it was.
    machine.save(dir);
    return 0;
}
