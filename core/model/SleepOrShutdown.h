#pragma once

#include <QString>

// The machine after a forced log-out: it sleeps, or shuts down once no login
// at all is left.
namespace Methods {
// The sleep helper beside the running program, quoted; /usr/bin/false without it.
QString getSleepCommand();
void sleepOrShutdown();
}  // namespace Methods
