/*
 * Finds and ends the processes of one uid. of reads each numeric folder's status file under the
 * proc folder and keeps the pids whose real uid matches, skipping zombies and pids up to 1. end
 * counts them, sends SIGTERM and then SIGKILL through signalAsUser, and after each signal uses
 * leftAfter to wait until none are left or the grace time runs out, logging each step into the
 * Outcome. Processes of uid 0 are never signalled.
 */
#include "linux_host/UserProcesses.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

UserProcesses::UserProcesses(QString procFolder, UserProcessTiming timing)
    : m_procFolder(std::move(procFolder)), m_timing(timing)
{
}

QList<pid_t> UserProcesses::of(uid_t uid) const
{
    QList<pid_t> pids;
    const QDir proc(m_procFolder);
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number || pid <= 1)
            continue;
        QFile status(proc.filePath(entry + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        // "State:\tZ (zombie)" is gone already; "Uid:\treal\teffective\tsaved\tfilesystem".
        bool zombie = false;
        // State comes before Uid in the status file, so zombie is set by the time the Uid line is
        // read; parsing stops at the first Uid line.
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("State:"))
                zombie = line.mid(6).trimmed().startsWith('Z');
            if (!line.startsWith("Uid:"))
                continue;
            // In "Uid:\t1000\t1000\t1000\t1000" the first field, 1000, is the real uid, and only
            // that field is compared.
            const QList<QByteArray> ids = line.mid(4).simplified().split(' ');
            bool ok = false;
            if (!zombie && ids.value(0).toUInt(&ok) == uid && ok)
                pids << pid;
            break;
        }
    }
    return pids;
}

bool UserProcesses::signalAsUser(uid_t uid, gid_t gid, int signal, QString* error) const
{
    const pid_t child = fork();
    if (child < 0) {
        *error = QStringLiteral("fork: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    // The child, as the user, sends kill(-1, signal), which reaches every process that this uid
    // may signal. Any failure to drop ids exits with 2, and the result of kill is not checked.
    if (child == 0) {
        // Only async-signal-safe calls here. Every id is his before any signal
        // goes out, or none goes out.
        if (uid == 0 || setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 || setresuid(uid, uid, uid) != 0)
            _exit(2);
        uid_t r = 0, e = 0, s = 0;
        if (getresuid(&r, &e, &s) != 0 || r != uid || e != uid || s != uid)
            _exit(2);
        kill(-1, signal);
        _exit(0);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Success means only that the child became the user and exited normally, not how many
    // processes it reached.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *error = QStringLiteral("the child could not become uid %1").arg(uid);
        return false;
    }
    return true;
}

int UserProcesses::leftAfter(uid_t uid, int ms) const
{
    // The process list is recounted every pollMs until none are left or waited reaches ms. With ms
    // 2000 and pollMs 100 that is at most 21 counts, and the last count is returned.
    for (int waited = 0;; waited += m_timing.pollMs) {
        const int left = int(of(uid).size());
        if (left == 0 || waited >= ms)
            return left;
        QThread::msleep(m_timing.pollMs);
    }
}

UserProcesses::Outcome UserProcesses::end(uid_t uid, gid_t gid, const QString& user)
{
    Outcome outcome;
    const QString who = QStringLiteral("%1 (uid %2)").arg(user).arg(uid);
    if (uid == 0) {
        outcome.log << QStringLiteral("Processes of %1 are not ended: root's never are").arg(who);
        return outcome;
    }
    // With no processes found, nothing is forked and no signal is sent.
    outcome.found = int(of(uid).size());
    outcome.left = outcome.found;
    if (outcome.found == 0)
        return outcome;
    struct Step {
        int signal;
        const char* name;
        int graceMs;
    };
    // SIGKILL is sent only if processes remain after SIGTERM's grace time. If a signal step fails,
    // left keeps the count from the step before.
    for (const Step& step : {Step{SIGTERM, "SIGTERM", m_timing.afterTermMs}, Step{SIGKILL, "SIGKILL", m_timing.afterKillMs}}) {
        QString error;
        if (!signalAsUser(uid, gid, step.signal, &error)) {
            outcome.log << QStringLiteral("Could not end the processes of %1: %2").arg(who, error);
            return outcome;
        }
        outcome.left = leftAfter(uid, step.graceMs);
        outcome.log << QStringLiteral("%1 had %2 process(es) left outside logind's reach: sent %3, %4 left.")
                           .arg(who).arg(outcome.found).arg(QLatin1String(step.name)).arg(outcome.left);
        if (outcome.left == 0)
            break;
    }
    return outcome;
}
