/*
 * Holds the process-wide user list and flags, and resets them together with the stores other
 * modules keep.
 */
#include "model/Globals.h"

#include "log/ErrorAndLoggingGlobals.h"
#include "model/EasyPrefs.h"
#include "model/NightfoldUser.h"
#include "model/Sensing.h"
#include "model/SettingsFile.h"

namespace Globals {
// Slot 0 holds nullptr so that users are numbered from 1.
QList<std::shared_ptr<NightfoldUser>> Users{nullptr};
bool loginWindowOpen = false;
bool machineGoingDown = false;

// Slot 0 is subtracted, so a fresh list counts 0.
int userCount() { return static_cast<int>(Users.size()) - 1; }

void resetForNewProcess()
{
    Users = {nullptr};
    loginWindowOpen = false;
    machineGoingDown = false;
    EasyPrefs::clear();
    Methods::resetSensingState();
    Methods::resetSettingsFileState();
    ErrorAndLoggingGlobals::resetForNewProcess();
}
}  // namespace Globals
