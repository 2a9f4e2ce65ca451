#include "model/LaunchNightfold.h"

#include "base/StringStuff.h"
#include "log/AppDebugLog.h"
#include "log/ErrorAndLoggingGlobals.h"
#include "model/EasyPrefs.h"
#include "platform/CommandRunner.h"
#include "platform/RootOnlyPath.h"
#include "platform/SystemPaths.h"

#include <QDir>
#include <QFileInfo>

// Brings up the settings application for the countdown. There is no registry
// of applications by creator code here, so the location the settings
// application records at each start is what finds it.
namespace Methods {
void launchNightfold()
{
    handled("Methods.LaunchNightfold", [] {
        const std::optional<QString> application = EasyPrefs::GetPrefFolderItem(PrefKeys::appLocation);
        if (!application || !QDir::isAbsolutePath(*application) || !QFileInfo::exists(SystemPaths::resolve(*application)))
            return;
        // Opened as root: an application that anyone but the superuser could
        // have put or changed there, or inside it, is not.
        const QString why = RootOnlyPath::whyTreeNotTheSuperusers(*application);
        if (!why.isEmpty()) {
            App::DebugLog(QStringLiteral("The settings application is not opened: ") + why + QLatin1Char('.'));
            return;
        }
        const auto runner = CommandRunner::create();
        runner->Execute(QStringLiteral("/usr/bin/open ") + StringStuff::Quote(*application));
        runner->Close();
    });
}
}  // namespace Methods
