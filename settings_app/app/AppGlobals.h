#pragma once

#include <QtGlobal>

// Process-wide state of the settings application alone (the core's is Globals).
namespace AppGlobals {
// The agent is installed and not outdated (the menus follow it).
extern bool agentInstalled;
extern bool mainWindowOpen;
extern bool usersWindowOpen;
// The shared administrator authorization; 0 means none.
extern qint64 savedAuthorization;

// The application's state and the core's (Globals::resetForNewProcess) back
// to how a new process starts.
void resetForNewProcess();
}  // namespace AppGlobals
