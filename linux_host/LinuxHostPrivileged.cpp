/*
 * Carries out the settings application's privileged requests and root's crontab. privileged
 * dispatches each kind of request. A copy to /var/cron/tabs/NAME, or a read of it, goes through
 * the cron tool, with the agent's system path swapped for its Linux place when installing and
 * swapped back when reading. cp, rm, chown, chmod and touch run through runTool on the places
 * isOwnPlace accepts, with a fixed PATH and the C locale; reads of those places open the file
 * directly. makePlaceFor makes the host folder and the startup items folder, with their own modes,
 * before anything is put below them.
 */
#include "linux_host/LinuxHost.h"

#include "base/LosslessText.h"
#include "linux_host/HostFolder.h"
#include "linux_host/HostPlaces.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <csignal>
#include <unistd.h>

// Root's crontab through the cron tool, and the privileged runs of the
// settings application, each on the programs' own places only.
namespace {
using HostPlaces::isBelow;
using HostPlaces::isPlainPath;

// The system path under which each user's crontab is addressed; nothing is read or written there
// directly.
const QString kCronTabs = QStringLiteral("/var/cron/tabs");

// The programs' own places: the only ones a privileged run may change.
bool isOwnPlace(const QString& path)
{
    // A path that is not plain is refused before any comparison.
    if (!isPlainPath(path))
        return false;
    // Exact files only: the settings file, its .spare and .damaged copies, and the agent log.
    for (const QString& file : {SystemPaths::settingsFile, SystemPaths::settingsFile + QStringLiteral(".spare"),
                                SystemPaths::settingsFile + QStringLiteral(".damaged"), SystemPaths::agentLogFile}) {
        if (path == file)
            return true;
    }
    // Whole folders: any path isBelow accepts for one of these.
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
    // Own places plus plain paths below /tmp and the package's lib and share folders; only a
    // copy's source is checked with this.
    return isOwnPlace(path)
           || (isPlainPath(path)
               && (isBelow(path, QStringLiteral("/tmp")) || isBelow(path, QStringLiteral("/usr/lib/nightfold"))
                   || isBelow(path, QStringLiteral("/usr/share/nightfold"))));
}

// "/var/cron/tabs/NAME": the user's crontab, which the cron tool keeps.
QString crontabUser(const QString& path)
{
    // For example, /var/cron/tabs/guest gives guest, while /var/cron/tabs/a/b, /var/cron/tabs/..
    // and /var/cron/tabs/-x give empty: the name may hold no slash, may not begin with a dash, and
    // may not be "..".
    if (!path.startsWith(kCronTabs + QLatin1Char('/')))
        return {};
    const QString name = path.mid(kCronTabs.size() + 1);
    static const QRegularExpression plain(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9._][A-Za-z0-9._-]*")));
    return plain.match(name).hasMatch() && name != QLatin1String("..") ? name : QString();
}

// The startup items' folders are root's and readable by all: the agent and
// its pictures are public (the package ships the same bytes), and the
// settings application, run by an administrator, judges what is installed by
// reading them. The old system's setuid and setgid bits (chmod 6550) have no
// use here, as cron runs the agent as root; whatever mode or owner is asked
// for, nobody but root may change anything below them.
const QString kStartupItemsChmod = QStringLiteral("u=rwX,go=rX,a-st");
// For startup items, root:root replaces the requested owner. The mode above gives the owner rw
// plus x on folders and executables, others r plus that X, and clears the set-id and sticky bits.
const QString kStartupItemsOwner = QStringLiteral("0:0");

bool isStartupItem(const QString& path) { return isBelow(path, SystemPaths::startupItemsFolder); }

ToolOutcome refused(const QString& tool, const QString& path, const QString& why)
{
    // The first field is true, as for a tool that started, and only the error text is set, in the
    // tools' usual "tool: path: reason" form.
    return {true, QString(), QStringLiteral("%1: %2: %3\n").arg(tool, path, why)};
}

// Replaces the path where it stands as a whole word of the crontab (followed
// by its end, a blank, a quote or shell punctuation); bytes, so that text in
// no encoding at all passes through as it was.
QByteArray replacePath(QByteArray text, const QByteArray& from, const QByteArray& to)
{
    // Bytes that may follow a whole path: whitespace, quotes and shell punctuation.
    static const QByteArray ends = " \t\n\r\"';|&<>)";
    // Each search goes on after the last match or replacement, so replaced text is never scanned
    // again. For example, with from /a/agent, the text "/a/agent2 /a/agent\n" keeps the first
    // occurrence (followed by 2) and replaces the second.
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
    // Used on install, so cron's line runs the agent at its Linux place.
    return replacePath(crontab, SystemPaths::installedAgent.toUtf8(),
                       SystemPaths::placeOf(SystemPaths::installedAgent, places()).toUtf8());
}

QByteArray LinuxHost::agentPlaceToPath(const QByteArray& crontab)
{
    // Used on every read, so the program sees its own system path and writes the same text back.
    return replacePath(crontab, SystemPaths::placeOf(SystemPaths::installedAgent, places()).toUtf8(),
                       SystemPaths::installedAgent.toUtf8());
}

QString LinuxHost::readCrontab(const QString& user)
{
    // A user beginning with a dash would be taken by crontab as an option, so it is answered as
    // unknown without running the tool.
    if (user.startsWith(QLatin1Char('-')))
        return QStringLiteral("crontab: user `%1' unknown\n").arg(user);
    QProcess tool;
    // Merged channels bring the tool's own messages, such as having no crontab, into the answer.
    tool.setProcessChannelMode(QProcess::MergedChannels);
    // An empty user lists the calling user's own crontab.
    tool.start(m_config.crontabProgram, user.isEmpty() ? QStringList{QStringLiteral("-l")}
                                                       : QStringList{QStringLiteral("-u"), user, QStringLiteral("-l")});
    // A tool that does not start, or runs past toolTimeoutMs, is killed and waited for, and the
    // answer is the shell's not-found line.
    if (!tool.waitForStarted() || !tool.waitForFinished(m_config.toolTimeoutMs)) {
        tool.kill();
        tool.waitForFinished();
        return QStringLiteral("sh: 1: crontab: not found\n");
    }
    // Converted with LosslessText, since a crontab may be in no encoding.
    return LosslessText::fromBytes(agentPlaceToPath(tool.readAll()));
}

// The privileged cat of a crontab file: a user without a crontab has no
// file, so the answer is cat's for a missing file, never the tool's message
// (which a reader would take for a crontab line and install back).
ToolOutcome LinuxHost::catCrontab(const QString& user, const QString& path)
{
    const ToolOutcome missing{true, QString(), QStringLiteral("cat: %1: No such file or directory\n").arg(path)};
    if (user.startsWith(QLatin1Char('-')))
        return missing;
    QProcess tool;
    // Unlike readCrontab, channels are not merged and only standard output is kept, so the tool's
    // messages never become crontab text.
    tool.start(m_config.crontabProgram, {QStringLiteral("-u"), user, QStringLiteral("-l")});
    if (!tool.waitForStarted() || !tool.waitForFinished(m_config.toolTimeoutMs)) {
        tool.kill();
        tool.waitForFinished();
        return missing;
    }
    // Any failure or nonzero exit gives the missing-file answer.
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return missing;
    return {true, LosslessText::fromBytes(agentPlaceToPath(tool.readAllStandardOutput())), QString()};
}

QString LinuxHost::installCrontab(const QString& user, const QString& file)
{
    if (user.startsWith(QLatin1Char('-')))
        return QStringLiteral("crontab: user `%1' unknown\n").arg(user);
    // file is a system path, resolved below the root; it must be plain and readable.
    QFile source(realPath(file));
    if (!isPlainPath(file) || !source.open(QIODevice::ReadOnly))
        return QStringLiteral("crontab: %1: No such file or directory\n").arg(file);
    const QByteArray text = agentPathToPlace(source.readAll());
    // If the folder cannot be made, the temporary file fails to open and the answer is permission
    // denied.
    HostFolder::make(m_config.hostFolder);
    // QTemporaryFile fills XXXXXX with a unique suffix and deletes the file when installed goes
    // out of scope, after the tool has run.
    QTemporaryFile installed(m_config.hostFolder + QStringLiteral("/crontab.XXXXXX"));
    // flush puts the bytes in the file before crontab reads it by name; a short write is answered
    // as permission denied.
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
    // The answer is whatever crontab printed, which is empty on a quiet success.
    return LosslessText::fromBytes(tool.readAll());
}

ToolOutcome LinuxHost::runTool(const QString& program, const QStringList& arguments) const
{
    QProcess tool;
    QProcessEnvironment environment;
    // The environment holds only these two variables: the tools are found on a fixed PATH, and
    // their messages come out in the C locale.
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/sbin:/usr/bin:/sbin:/bin"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    tool.setProcessEnvironment(environment);
    tool.start(program, arguments);
    // Not started is the only case answered with false.
    if (!tool.waitForStarted())
        return {false, QString(), QStringLiteral("%1: %2\n").arg(program, tool.errorString())};
    // A tool still running after toolTimeoutMs is killed, yet counts as run, with whatever it had
    // written.
    if (!tool.waitForFinished(m_config.toolTimeoutMs)) {
        tool.kill();
        tool.waitForFinished();
    }
    return {true, QString::fromUtf8(tool.readAllStandardOutput()), QString::fromUtf8(tool.readAllStandardError())};
}

ToolOutcome LinuxHost::privileged(const Request::Privileged& request)
{
    using namespace Request;
    // std::visit with if constexpr picks one branch for each request type at compile time.
    return std::visit(
        [this](const auto& r) -> ToolOutcome {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, Echo>) {
                // Echo only prints its words; nothing is run.
                return {true, r.words.join(QLatin1Char(' ')) + QLatin1Char('\n'), QString()};
            } else if constexpr (std::is_same_v<T, Copy>) {
                // A copy to a crontab path becomes an install, and the cron tool's text is
                // answered as error output.
                if (const QString user = crontabUser(r.to); !user.isEmpty()) {
                    const QString said = installCrontab(user, r.from);
                    return {true, QString(), said};
                }
                // The source may also be a readable place, but the destination must be an own
                // place.
                if (!isReadablePlace(r.from))
                    return refused(QStringLiteral("cp"), r.from, QStringLiteral("not one of Nightfold's places"));
                if (!isOwnPlace(r.to))
                    return refused(QStringLiteral("cp"), r.to, QStringLiteral("not one of Nightfold's places"));
                // The places below /var/lib/nightfold are made on first use.
                if (const QString why = makePlaceFor(r.to); !why.isEmpty())
                    return refused(QStringLiteral("cp"), r.to, why);
                // The destination's parent folders are made before cp runs.
                QDir().mkpath(QFileInfo(realPath(r.to)).absolutePath());
                QStringList arguments;
                if (r.recursive)
                    arguments << QStringLiteral("-R");
                // -f overwrites, and -- ends the options, so a real path that begins with a dash
                // is not taken for one.
                arguments << QStringLiteral("-f") << QStringLiteral("--") << realPath(r.from) << realPath(r.to);
                return runTool(QStringLiteral("/bin/cp"), arguments);
            } else if constexpr (std::is_same_v<T, Remove>) {
                QStringList arguments;
                if (r.recursive)
                    arguments << QStringLiteral("-R");
                if (r.force)
                    arguments << QStringLiteral("-f");
                arguments << QStringLiteral("--");
                // Every path is checked before anything runs, so one path outside the own places
                // refuses the whole removal.
                for (const QString& path : r.paths) {
                    if (!isOwnPlace(path))
                        return refused(QStringLiteral("rm"), path, QStringLiteral("not one of Nightfold's places"));
                    arguments << realPath(path);
                }
                return runTool(QStringLiteral("/bin/rm"), arguments);
            } else if constexpr (std::is_same_v<T, ChangeOwner>) {
                // user or user:group, made of word characters, dots and dashes, never beginning
                // with a dot or dash; a bad owner gets the same refusal text as a bad place.
                static const QRegularExpression owner(QRegularExpression::anchoredPattern(QStringLiteral("[0-9A-Za-z_][0-9A-Za-z_.-]*(:[0-9A-Za-z_][0-9A-Za-z_.-]*)?")));
                if (!isOwnPlace(r.path) || !owner.match(r.owner).hasMatch())
                    return refused(QStringLiteral("chown"), r.path, QStringLiteral("not one of Nightfold's places"));
                if (const QString why = makePlaceFor(r.path); !why.isEmpty())
                    return refused(QStringLiteral("chown"), r.path, why);
                QStringList arguments;
                if (r.recursive)
                    arguments << QStringLiteral("-R");
                // Startup items always get root:root, whatever was asked.
                arguments << (isStartupItem(r.path) ? kStartupItemsOwner : r.owner) << QStringLiteral("--") << realPath(r.path);
                return runTool(QStringLiteral("/bin/chown"), arguments);
            } else if constexpr (std::is_same_v<T, ChangeMode>) {
                // Only octal modes of one to four digits; symbolic modes are refused.
                static const QRegularExpression mode(QRegularExpression::anchoredPattern(QStringLiteral("[0-7]{1,4}")));
                if (!isOwnPlace(r.path) || !mode.match(r.mode).hasMatch())
                    return refused(QStringLiteral("chmod"), r.path, QStringLiteral("not one of Nightfold's places"));
                if (const QString why = makePlaceFor(r.path); !why.isEmpty())
                    return refused(QStringLiteral("chmod"), r.path, why);
                QStringList arguments;
                if (r.recursive)
                    arguments << QStringLiteral("-R");
                // Startup items get the fixed symbolic mode in place of the requested octal one.
                arguments << (isStartupItem(r.path) ? kStartupItemsChmod : r.mode) << QStringLiteral("--") << realPath(r.path);
                return runTool(QStringLiteral("/bin/chmod"), arguments);
            } else if constexpr (std::is_same_v<T, StopAgents>) {
                return stopAgents();
            } else if constexpr (std::is_same_v<T, ReadFile>) {
                // A read of a crontab path goes to the cron tool.
                if (const QString user = crontabUser(r.path); !user.isEmpty())
                    return catCrontab(user, r.path);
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
                // Touching the crontab folder itself does nothing; any other path must be an own
                // place.
                if (!isOwnPlace(r.path))
                    return refused(QStringLiteral("touch"), r.path, QStringLiteral("not one of Nightfold's places"));
                return runTool(QStringLiteral("/usr/bin/touch"), {QStringLiteral("--"), realPath(r.path)});
            } else if constexpr (std::is_same_v<T, RunAgent>) {
                // Runs the installed agent at its Linux place.
                return runAgent();
            }
        },
        request);
}

// The host folder and the startup items are made with their own modes before
// anything is put below them; the reason when either is no folder of root's.
QString LinuxHost::makePlaceFor(const QString& systemPath) const
{
    // Only paths that resolve below the host folder need it; any other path gets an empty answer
    // at once.
    if (!isBelow(realPath(systemPath), m_config.hostFolder))
        return {};
    QString why;
    // The host folder comes first, since the startup items folder lies below it.
    if (!HostFolder::make(m_config.hostFolder, &why))
        return why;
    if (isStartupItem(systemPath)) {
        // The startup items folder must open as one of root's with its mode; a negative descriptor
        // returns the reason, and a valid one is closed at once.
        const int fd = HostFolder::openOwn(realPath(SystemPaths::startupItemsFolder), HostFolder::kStartupItemsMode, &why);
        if (fd < 0)
            return why;
        ::close(fd);
    }
    return {};
}

ToolOutcome LinuxHost::stopAgents() const
{
    // killall NightfoldAgent: the superuser's agents, never this process.
    int stopped = 0;
    // Scans procFolder's numbered entries.
    const QDir proc(m_config.procFolder);
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const int pid = entry.toInt(&number);
        // Skips entries that are not numbers, pids 0 and 1, and this process itself.
        if (!number || pid <= 1 || pid == getpid())
            continue;
        QFile status(proc.filePath(entry + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(status.readAll());
        static const QRegularExpression agent(QStringLiteral("^Name:\\s+NightfoldAgent$"), QRegularExpression::MultilineOption);
        static const QRegularExpression rootUid(QStringLiteral("^Uid:\\s+0\\s"), QRegularExpression::MultilineOption);
        // Requires the status file's Name line to match exactly and the first Uid field, the real
        // uid, to be 0; only signals that were delivered are counted.
        if (agent.match(text).hasMatch() && rootUid.match(text).hasMatch() && kill(pid, SIGTERM) == 0)
            ++stopped;
    }
    // With no process stopped, the answer is the process-killing tool's no-match message.
    if (stopped == 0)
        return {true, QString(), QStringLiteral("No matching processes were found\n")};
    return {true, QString(), QString()};
}

ToolOutcome LinuxHost::runAgent() const
{
    const QString agent = realPath(SystemPaths::installedAgent);
    // A missing or non-executable agent is not started and is answered with the system path.
    if (!QFileInfo(agent).isExecutable())
        return {false, QString(), QStringLiteral("%1: No such file or directory\n").arg(SystemPaths::installedAgent)};
    // Runs without arguments, under runTool's environment and timeout.
    return runTool(agent, {});
}
