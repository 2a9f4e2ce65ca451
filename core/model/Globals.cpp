#include "model/Globals.h"

#include "log/ErrorAndLoggingGlobals.h"
#include "model/EasyPrefs.h"
#include "model/NightfoldUser.h"
#include "model/Sensing.h"
#include "model/SettingsFile.h"

namespace Globals {
QList<std::shared_ptr<NightfoldUser>> Users{nullptr};
bool loginWindowOpen = false;
bool agentInstalled = false;
bool mainWindowOpen = false;
bool usersWindowOpen = false;
qint64 savedAuthorization = 0;

int userCount() { return static_cast<int>(Users.size()) - 1; }

void resetForNewProcess()
{
    Users = {nullptr};
    loginWindowOpen = false;
    agentInstalled = false;
    mainWindowOpen = false;
    usersWindowOpen = false;
    savedAuthorization = 0;
    EasyPrefs::clear();
    Methods::resetSensingState();
    Methods::resetSettingsFileState();
    ErrorAndLoggingGlobals::resetForNewProcess();
}
}  // namespace Globals
