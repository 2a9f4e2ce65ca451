#include "agent/AgentProcess.h"
#include "platform/Seams.h"
#include "this_machine/ThisMachine.h"

#include <QCoreApplication>

// NightfoldAgent: one pass per start, run by cron every minute as root. The
// system clock and this machine (the one it was built for) are the defaults;
// the agent finds its pictures and the sleep helper beside itself.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);  // image plug-ins and the bus need it
    const ThisMachine machine;
    Seams seams = machine.seams();
    seams.programFolder = machine.systemPathOf(QCoreApplication::applicationDirPath());
    const ScopedSeams installed(seams);
    return runAgentProcess(QCoreApplication::arguments());
}
