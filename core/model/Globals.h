#pragma once

#include <QList>
#include <QtGlobal>
#include <memory>

class NightfoldUser;

// Process-wide state shared by the core and both programs. The settings
// application's own (windows, authorization) is AppGlobals in settings_app/app.
namespace Globals {
// The managed users, used from index 1 (slot 0 holds no user).
extern QList<std::shared_ptr<NightfoldUser>> Users;
extern bool loginWindowOpen;
// This process has started a shut-down, restart or sleep (Methods::machineGoesDown).
extern bool machineGoingDown;

// Number of managed users (without slot 0).
int userCount();
// Every process-wide value of the core back to how a new process starts:
// users, the login window and shut-down flags, preference store, cached
// answers and the application log.
void resetForNewProcess();
}  // namespace Globals
