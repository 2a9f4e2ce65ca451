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

namespace {
// Where the package puts the settings application (on Linux, by the host's
// places: /usr/lib/nightfold/Nightfold).
const QString kPackagedApplication = QStringLiteral("/Applications/Nightfold.app");
}  // namespace

// Brings up the settings application for the countdown. There is no registry
// of applications by creator code here, so the location the settings
// application records at each start is what finds it; before it has ever
// started, the package's own place.
namespace Methods {
void launchNightfold()
{
    handled("Methods.LaunchNightfold", [] {
        const std::optional<QString> recorded = EasyPrefs::GetPrefFolderItem(PrefKeys::appLocation);
        const QString application = recorded.value_or(kPackagedApplication);
        if (!QDir::isAbsolutePath(application) || !QFileInfo::exists(SystemPaths::resolve(application))) {
            App::DebugLog(QStringLiteral("The countdown cannot be shown: no settings application at ")
                          + StringStuff::Quote(application) + QLatin1Char('.'));
            return;
        }
        // Opened as root: an application that anyone but the superuser could
        // have put or changed there, or inside it, is not.
        const QString why = RootOnlyPath::whyTreeNotTheSuperusers(application);
        if (!why.isEmpty()) {
            App::DebugLog(QStringLiteral("The settings application is not opened: ") + why + QLatin1Char('.'));
            return;
        }
        const auto runner = CommandRunner::create();
        runner->Execute(QStringLiteral("/usr/bin/open ") + StringStuff::Quote(application));
        runner->Close();
    });
}
}  // namespace Methods
