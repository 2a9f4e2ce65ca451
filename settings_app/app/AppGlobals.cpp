/*
 * Defines the settings application's process-wide flags and their reset, which clears them before
 * resetting the core's state.
 */
#include "settings_app/app/AppGlobals.h"

#include "model/Globals.h"

namespace AppGlobals {
bool agentInstalled = false;
bool mainWindowOpen = false;
bool usersWindowOpen = false;
qint64 savedAuthorization = 0;

void resetForNewProcess()
{
    agentInstalled = false;
    mainWindowOpen = false;
    usersWindowOpen = false;
    savedAuthorization = 0;
    Globals::resetForNewProcess();
}
}  // namespace AppGlobals
