#include "agent/AgentProcess.h"
#include "platform/Seams.h"

#include <QCoreApplication>

// NightfoldAgent: one pass per start, run by cron every minute as root. The
// system clock and the real shell are the defaults; the agent finds its
// pictures and the sleep helper beside itself.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);  // image plug-ins need it
    const ScopedSeams seams({.rootFolder = QStringLiteral("/"), .programFolder = QCoreApplication::applicationDirPath()});
    return runAgentProcess(QCoreApplication::arguments());
}
