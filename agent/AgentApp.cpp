#include "agent/AgentApp.h"

#include "agent/AgentMethods.h"
#include "agent/NoMinuteNotice.h"
#include "agent/UserStatuses.h"
#include "log/Console.h"
#include "log/ErrorAndLoggingGlobals.h"
#include "log/LogText.h"
#include "model/AdminGroup.h"
#include "model/EasyPrefs.h"
#include "model/Globals.h"
#include "model/NightfoldUser.h"
#include "model/RulesClock.h"
#include "model/Sensing.h"
#include "model/SettingsFile.h"
#include "model/SleepOrShutdown.h"
#include "platform/Clock.h"
#include "platform/Seams.h"
#include "platform/SystemPaths.h"
#include "share/SharedPass.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QFileInfo>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The log names users, their times and their log-outs: the superuser's, and
// readable by the group that reads the system's logs.
constexpr mode_t kLogMode = 0640;

void keepLogPrivate(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return;
    if ((info.st_mode & 07777) != kLogMode)
        ::fchmod(fd, kLogMode);
    if (::geteuid() != 0)
        return;
    const struct group* logReaders = ::getgrnam("adm");
    const gid_t group = logReaders ? logReaders->gr_gid : 0;
    if (info.st_uid != 0 || info.st_gid != group)
        ::fchown(fd, 0, group);
}

// Opened and closed per line. A line that cannot be written is dropped: a
// full disk or a broken log file must not stop the rules being enforced.
void appendToLogFile(const QString& line)
{
    const QString path = SystemPaths::resolve(SystemPaths::agentLogFile);
    QDir().mkpath(QFileInfo(path).absolutePath());
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kLogMode);
    if (fd < 0)
        return;
    keepLogPrivate(fd);
    QFile log;
    if (log.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle))
        log.write((line + QLatin1Char('\n')).toUtf8());
    else
        ::close(fd);
}

// How much of the log's end loggedToday reads: far more than a day of a
// normal machine's lines, and still cheap once a minute.
constexpr qint64 kNewestLogBytes = 256 * 1024;

QString lineFor(const LocalDateTime& now, const QString& message)
{
    return now.dateText() + QLatin1Char(' ') + now.timeText() + QStringLiteral(" NightfoldAgent: ") + LogText::oneLine(message);
}
}  // namespace

int AgentApp::Run(const QStringList&)
{
    Methods::getMoreCPU();
    Methods::createNeededFolders();
    // The whole pass judges the rules in their own zone, whatever the machine's is now.
    RulesClock rulesClock(Clock::source());
    const ScopedSeams rulesTime({.clock = &rulesClock});
    Methods::ReadPrefs();
    rulesClock.keepInPreferences();
    // Asked every pass: an account made administrator since is let alone at once.
    Methods::determineAdminStatus();
    NoMinuteNotice::noteRuleSetsAllowingNoMinute();
    Methods::updateActiveUsers(true);
    // The family's or school's other machines: their minutes and newer rules.
    SharedPass::run();

    // An earlier pass forced a log-out: clear the mark first so that it is
    // acted on once only.
    if (EasyPrefs::GetPrefBoolean(PrefKeys::justLoggedOut)) {
        EasyPrefs::SetPrefBoolean(PrefKeys::justLoggedOut.name, false);
        Methods::SaveSettings(true);
        Methods::sleepOrShutdown();
    }

    for (int i = 1; i <= Globals::userCount(); ++i) {
        const std::shared_ptr<NightfoldUser> user = Globals::Users.at(i);
        if (user)
            user->Run();
    }

    Methods::CheckLocks();
    Methods::SaveSettings(true);
    // After the save: nothing here can cost the pass its count.
    Methods::writeUserStatuses();
    return 0;
}

void AgentApp::DebugLog(const QString& message)
{
    const LocalDateTime now = Clock::now();
    // Values from account records reach messages: keep every entry one line.
    const QString line = lineFor(now, message);
    Console::writeLine(line);
    appendToLogFile(line);
}

QSet<QString> AgentApp::loggedToday(const QSet<QString>& messages)
{
    QSet<QString> found;
    QFile log(SystemPaths::resolve(SystemPaths::agentLogFile));
    if (messages.isEmpty() || !log.open(QIODevice::ReadOnly))
        return found;
    if (log.size() > kNewestLogBytes)
        log.seek(log.size() - kNewestLogBytes);
    const QString today = Clock::now().dateText() + QLatin1Char(' ');
    const QString mark = QStringLiteral(" NightfoldAgent: ");
    QHash<QString, QString> bySaid;
    for (const QString& message : messages)
        bySaid.insert(LogText::oneLine(message), message);
    for (const QByteArray& bytes : log.readAll().split('\n')) {
        const QString line = QString::fromUtf8(bytes);
        const qsizetype at = line.indexOf(mark);
        if (at >= 0 && line.startsWith(today))
            if (const auto it = bySaid.constFind(line.mid(at + mark.size())); it != bySaid.cend())
                found.insert(it.value());
    }
    return found;
}

void AgentApp::UnhandledException(std::exception_ptr error)
{
    ErrorAndLoggingGlobals::lastResort(error);
}
