#include "model/SleepOrShutdown.h"

#include "base/StringStuff.h"
#include "base/TextCompare.h"
#include "log/AppDebugLog.h"
#include "log/ErrorAndLoggingGlobals.h"
#include "model/EasyPrefs.h"
#include "model/Globals.h"
#include "model/SettingsFile.h"
#include "platform/CommandRunner.h"
#include "platform/SystemPaths.h"

#include <QFileInfo>

// The pass after a log-out: the machine sleeps, or shuts down once no login
// at all is left.
namespace {
// Old OS name, see docs/GLOSSARY.md: Finder.
const QString kFinderTest = QStringLiteral("(/bin/ps -axc | /usr/bin/grep Finder || echo \"yes\")");
const QString kShutdownNow = QStringLiteral("/sbin/shutdown -h +0");
const QString kNoSleepHelper = QStringLiteral("/usr/bin/false");

// grep prints only lines naming Finder, so a line that is exactly "yes"
// can only be the echo: no Finder runs, no login is left.
bool noDesktopLeft(const QString& finderTestOutput)
{
    for (const QString& line : finderTestOutput.split(QLatin1Char('\n'))) {
        if (TextCompare::same(line.trimmed(), QStringLiteral("yes")))
            return true;
    }
    return false;
}
}  // namespace

namespace Methods {
QString getSleepCommand()
{
    return handledOr(QString(), "Methods.getSleepCommand", [] {
        const QString helper = SystemPaths::programFolder() + QStringLiteral("/DozeOff");
        if (QFileInfo::exists(SystemPaths::resolve(helper)))
            return StringStuff::Quote(helper);
        return kNoSleepHelper;
    });
}

void sleepOrShutdown()
{
    handled("Methods.sleepOrShutdown", [] {
        if (!Globals::loginWindowOpen) {
            App::DebugLog(QStringLiteral("Sleep and/or Shutdown aborted..."));
            return;
        }
        if (!EasyPrefs::GetPrefBoolean(PrefKeys::shutdownOnLogOut) && !EasyPrefs::GetPrefBoolean(PrefKeys::sleepOnLogOut))
            return;
        // One runner for the test and the action; not closed, since the machine
        // sleeps or shuts down on it and the routine ends there.
        auto runner = CommandRunner::create();
        runner->Execute(kFinderTest);
        const bool noDesktop = noDesktopLeft(runner->Result());
        if (EasyPrefs::GetPrefBoolean(PrefKeys::shutdownOnLogOutIfStored) && noDesktop) {
            App::DebugLog(QStringLiteral("Shutting down..."));
            machineGoesDown();
            runner->Execute(kShutdownNow);
        } else if (EasyPrefs::GetPrefBoolean(PrefKeys::sleepOnLogOut)) {
            App::DebugLog(QStringLiteral("Going to sleep..."));
            const QString sleep = getSleepCommand();
            if (sleep != kNoSleepHelper)
                machineGoesDown();
            runner->Execute(sleep);
        }
    });
}

void machineGoesDown()
{
    Globals::machineGoingDown = true;
    if (!EasyPrefs::GetPrefBoolean(PrefKeys::justLoggedOut))
        return;
    EasyPrefs::SetPrefBoolean(PrefKeys::justLoggedOut.name, false);
    Methods::SaveSettings(true);
}
}  // namespace Methods
