/*
 * Answers process queries from /proc in the form of ps, renice and killall output. processList
 * walks the numeric entries of the configured proc folder and prints one line for each process it
 * can read. renice changes only the agent's own priority. killApplications never signals a
 * process: it answers either with the usage text or with the no-match text.
 */
#include "linux_host/LinuxHost.h"

#include "linux_host/AccountRecordText.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <pwd.h>
#include <sys/resource.h>
#include <unistd.h>

// The running processes, read from /proc; only the agent itself is ever changed here.
namespace {
const QString kNoMatchingProcesses = QStringLiteral("No matching processes belonging to you were found\n");
const QString kKillallUsage =
    QStringLiteral("usage: killall [-delmsvz] [-help] [-u user] [-t tty] [-c cmd] [-SIGNAL] [cmd]...\n");
}  // namespace

QString LinuxHost::processList() const
{
    QString list = QStringLiteral("USER       PID COMMAND\n");
    const QDir proc(m_config.procFolder);
    // Entries whose status or cmdline cannot be opened, or whose status has no Uid line, are
    // skipped without a message, so a process that exits during the walk simply drops out of the
    // list.
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const int pid = entry.toInt(&number);
        if (!number)
            continue;
        QFile status(proc.filePath(entry + QStringLiteral("/status")));
        QFile cmdline(proc.filePath(entry + QStringLiteral("/cmdline")));
        if (!status.open(QIODevice::ReadOnly) || !cmdline.open(QIODevice::ReadOnly))
            continue;
        // The first number after "Uid:" is the real uid; the status file lists the real,
        // effective, saved and filesystem uids in that order.
        static const QRegularExpression uidLine(QStringLiteral("^Uid:\\s+([0-9]+)"), QRegularExpression::MultilineOption);
        static const QRegularExpression nameLine(QStringLiteral("^Name:\\s+(.*)$"), QRegularExpression::MultilineOption);
        const QString text = QString::fromUtf8(status.readAll());
        const QRegularExpressionMatch uid = uidLine.match(text);
        if (!uid.hasMatch())
            continue;
        // A uid with no passwd entry is printed as its number.
        const passwd* entryOfUid = getpwuid(uid.captured(1).toUInt());
        const QString user = entryOfUid ? QString::fromUtf8(entryOfUid->pw_name) : uid.captured(1);
        QByteArray words = cmdline.readAll();
        // cmdline separates arguments with NUL and ends with one, so the trailing NULs are dropped
        // before the rest become spaces: "sleep\0 10\0" gives "sleep 10" with no trailing space.
        while (words.endsWith('\0'))
            words.chop(1);
        words.replace('\0', ' ');
        words.replace('\n', ' ');
        // Kernel threads have an empty cmdline, so they show the Name from status in brackets
        // instead.
        const QString command = words.isEmpty() ? QLatin1Char('[') + nameLine.match(text).captured(1) + QLatin1Char(']')
                                                : QString::fromUtf8(words);
        // The user is cut to 8 characters and left-aligned in 8 columns, and the pid is
        // right-aligned in 5: student1a with pid 42 gives "student1    42 …".
        list += QStringLiteral("%1 %2 %3\n").arg(user.left(8), -8).arg(pid, 5).arg(command);
    }
    return list;
}

QString LinuxHost::renice(const QString& priority, const QString& pidText)
{
    bool numbers = false;
    const int pid = pidText.toInt(&numbers);
    // priority is parsed only when the pid parsed, so a bad pid leaves numbers false and gets the
    // not-permitted line.
    const int newPriority = numbers ? priority.toInt(&numbers) : 0;
    // The agent renices itself; any other process is not its to change.
    if (!numbers || pid != getpid())
        return QStringLiteral("renice: %1: setpriority: Operation not permitted\n").arg(pidText);
    errno = 0;
    const int old = getpriority(PRIO_PROCESS, 0);
    // PRIO_PROCESS with who 0 means the calling process; on failure the line carries strerror of
    // the errno that setpriority set.
    if (setpriority(PRIO_PROCESS, 0, newPriority) != 0)
        return QStringLiteral("renice: %1: setpriority: %2\n").arg(pidText, QString::fromLocal8Bit(strerror(errno)));
    // For example, pid 300 going from 0 to 10 gives "300: old priority 0, new priority 10".
    return QStringLiteral("%1: old priority %2, new priority %3\n").arg(pid).arg(old).arg(newPriority);
}

QString LinuxHost::killApplications(const Request::KillApplications& request)
{
    // Without a user or a name killall would end every process; a name
    // beginning with '-' would be one of its options.
    if (request.user.isEmpty() || request.user.startsWith(QLatin1Char('-')) || request.names.isEmpty()
        || std::any_of(request.names.cbegin(), request.names.cend(),
                       [](const QString& name) { return name.isEmpty() || name.startsWith(QLatin1Char('-')); })) {
        // The user is logged only after passing through AccountRecordText::folded.
        log(QStringLiteral("Refused to end processes of \"%1\": no single application was named")
                .arg(AccountRecordText::folded(request.user)));
        return kKillallUsage;
    }
    // Which application is in front cannot be known safely here: nothing is quit.
    return kNoMatchingProcesses;
}

