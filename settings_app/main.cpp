// Nightfold: the settings application. It reads no options and no environment.
#include "platform/Seams.h"
#include "settings_app/app/FileTypes.h"
#include "settings_app/privileged/SystemAuthorizationServices.h"
#include "settings_app/windows/NightfoldApplication.h"
#include "settings_app/windows/SettingsApp.h"

#include <QTimer>

int main(int argc, char** argv)
{
    NightfoldApplication application(argc, argv);
    // The services outlive the seams: every helper still holding rights ends with them.
    const auto authorization = SystemAuthorizationServices::forThisProgram();
    const ScopedSeams seams({.authorization = authorization.get(), .rootFolder = QStringLiteral("/")});
    FileTypes::registerTypes();

    SettingsApp app;
    QTimer::singleShot(0, &app, &SettingsApp::Open);
    return NightfoldApplication::exec();
}
