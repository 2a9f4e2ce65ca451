#pragma once

#include <QString>

// The machine after a forced log-out: it sleeps, or shuts down once no login
// at all is left.
namespace Methods {
// The sleep helper beside the running program, quoted; /usr/bin/false without it.
QString getSleepCommand();
void sleepOrShutdown();
// Called just before this process starts a shut-down, restart or sleep. The
// log-out mark is cleared (and saved at once), and no later log-out of this
// process sets it again: the first pass after the next start or wake must not
// take the machine down or put it to sleep once more. The machine may end this process at any moment
// after the command, so nothing is left for the end of the pass.
void machineGoesDown();
}  // namespace Methods
