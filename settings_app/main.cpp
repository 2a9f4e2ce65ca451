// Nightfold: the settings application. It reads no options, and of the environment only
// whether there is a display to show its windows on.
#include "platform/Seams.h"
#include "settings_app/app/FileTypes.h"
#include "settings_app/app/HostDesktop.h"
#include "settings_app/privileged/SystemAuthorizationServices.h"
#include "settings_app/windows/NightfoldApplication.h"
#include "settings_app/windows/PromptWaitWindow.h"
#include "settings_app/windows/SettingsApp.h"
#include "this_machine/ThisMachine.h"

#include <QTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    if (!NightfoldApplication::hasDisplay()) {
        std::fputs(NightfoldApplication::noDisplayLine(), stderr);
        return 1;
    }
    NightfoldApplication application(argc, argv);
    const ThisMachine machine;
    // The Linux host: Linux words, and the documentation the package installs.
    if (machine.machine())
        HostDesktop::setLinux(QStringLiteral("/usr/share/doc/nightfold"));
    // Shown while pkexec asks; the windows stay alive behind it.
    PromptWaitWindow promptWait;
    // The services outlive the seams: every helper still holding rights ends with them.
    const auto authorization = SystemAuthorizationServices::forThisProgram();
    authorization->setProblemReporter(&NightfoldApplication::alertLaunchProblem);
    authorization->setPromptWatcher(&promptWait);
    authorization->runOn(machine.machine());
    Seams seams = machine.seams();
    seams.authorization = authorization.get();
    const ScopedSeams installed(seams);
    FileTypes::registerTypes();

    SettingsApp app;
    QTimer::singleShot(0, &app, &SettingsApp::Open);
    return NightfoldApplication::exec();
}
