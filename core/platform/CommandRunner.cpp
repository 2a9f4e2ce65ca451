/*
 * Runs a command line through /bin/sh with one time limit for starting and one for ending, with
 * standard error merged into the output.
 */
#include "platform/CommandRunner.h"

#include "platform/Seams.h"

#include <QProcess>

#include <csignal>
#include <unistd.h>

std::unique_ptr<CommandRunner> CommandRunner::create() { return installedSeams().commandRunner(); }

void ShellCommandRunner::Execute(const QString& commandLine)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Its own process group, so a hung pipeline is ended as a whole.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), commandLine});
    if (!process.waitForStarted(m_timeLimitMs)) {
        m_result = process.errorString();
        return;
    }
    // Closed so that a command reading standard input sees its end instead of waiting.
    process.closeWriteChannel();
    QByteArray output;
    if (!process.waitForFinished(m_timeLimitMs)) {
        output = process.readAll();
        ::kill(-static_cast<pid_t>(process.processId()), SIGKILL);
        process.kill();
        process.waitForFinished(1000);
    }
    output += process.readAll();
    m_result = QString::fromUtf8(output);
}
