#include "settings_app/app/SettingsMethods.h"
#include "settings_app/app/StoreSharing.h"

#include "base/StringStuff.h"
#include "base/TextCompare.h"
#include "log/ErrorAndLoggingGlobals.h"
#include "model/EasyPrefs.h"
#include "model/SettingsFile.h"
#include "platform/AuthorizationShell.h"
#include "platform/CommandRunner.h"
#include "platform/SystemPaths.h"
#include "settings_app/app/AppGlobals.h"
#include "settings_app/app/CronTasks.h"
#include "settings_app/app/ScheduledTask.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
QString g_applicationFolder;

const QString kAgentName = QStringLiteral("NightfoldAgent");
const QString kSourceFolderName = QStringLiteral("NightfoldStartup");
// Old OS name, see docs/GLOSSARY.md: CGSession.
const QString kSwitchTool = QStringLiteral("/System/Library/CoreServices/Menu Extras/User.menu/Contents/Resources/CGSession");

// Two files with the same bytes; false when either cannot be read (an
// installed agent readable by root alone).
bool sameContent(const QString& a, const QString& b)
{
    QFile first(a);
    QFile second(b);
    if (first.size() != second.size() || !first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly))
        return false;
    constexpr qint64 kChunk = 1 << 16;
    while (!first.atEnd()) {
        const QByteArray chunk = first.read(kChunk);
        if (chunk.isEmpty() || chunk != second.read(kChunk))
            return false;
    }
    return true;
}

// Modification dates at the old file system's resolution: whole seconds. A
// copy (cp -r, cp -a) may leave the installed agent a fraction of a second
// behind the shipped one; that is no older agent.
qint64 modifiedSecond(const QFileInfo& file) { return file.lastModified().toSecsSinceEpoch(); }

QString sourceFolder() { return Methods::applicationFolder() + QLatin1Char('/') + kSourceFolderName; }

std::unique_ptr<AuthorizationShell> sharedRunner()
{
    auto runner = Authorization::newShell();
    runner->Assign(AppGlobals::savedAuthorization);
    return runner;
}

QString shellOutput(const QString& commandLine)
{
    auto runner = CommandRunner::create();
    runner->Execute(commandLine);
    const QString output = runner->Result();
    runner->Close();
    return output;
}

// The crontab of the superuser, read through the shared authorization.
std::unique_ptr<CronTasks> rootCrontab()
{
    return std::make_unique<CronTasks>(QStringLiteral("root"), true, AppGlobals::savedAuthorization);
}
}  // namespace

namespace Methods {
bool Authorize()
{
    return handledOr(false, "Methods.Authorize", [] {
        // A held authorization this replaces is given up, not forgotten with its rights.
        const qint64 previous = AppGlobals::savedAuthorization;
        auto runner = Authorization::newShell();
        const bool ran = runner->Run(QStringLiteral("/bin/echo"), true, {QStringLiteral("Yeehaw!")});
        AppGlobals::savedAuthorization = runner->Retrieve();
        if (previous != 0 && previous != AppGlobals::savedAuthorization)
            Authorization::services().freeAuthorization(previous);
        if (!ran) {
            if (AppGlobals::savedAuthorization != 0)
                Authorization::services().freeAuthorization(AppGlobals::savedAuthorization);
            AppGlobals::savedAuthorization = 0;
            return false;
        }
        // Whatever the rights are for, nothing is saved over settings never read.
        readSettingsWithRights();
        return true;
    });
}

bool readSettingsWithRights()
{
    if (!SettingsFile::readWithRights(AppGlobals::savedAuthorization))
        return false;
    // The store was read anew: the application's own entry again.
    noteApplicationLocation();
    return true;
}

void noteApplicationLocation()
{
    EasyPrefs::SetPrefFolderItem(PrefKeys::appLocation.name, SystemPaths::toSystemPath(applicationFolder() + QStringLiteral("/Nightfold")));
}

void DropRights()
{
    handled("Methods.DropRights", [] {
        StoreSharing::forget();  // the store's password goes with the rights
        if (AppGlobals::savedAuthorization == 0)
            return;
        Authorization::services().freeAuthorization(AppGlobals::savedAuthorization);
        AppGlobals::savedAuthorization = 0;
    });
}

bool SavePrefs()
{
    return handledOr(false, "Methods.SavePrefs", [] {
        return handledOr(false, "Methods.SaveSettings", [] {
            // No agent that started earlier may write its older state over this one.
            killAgents();
            const bool copied = SettingsFile::writeThroughPrivilegedCopy(AppGlobals::savedAuthorization);
            // The family's or school's other computers take the rules from the store.
            if (copied)
                StoreSharing::afterSave();
            return copied;
        });
    });
}

void killAgents() { sharedRunner()->Run(QStringLiteral("/usr/bin/killall"), true, {kAgentName}); }

void installAgent()
{
    handled("Methods.installAgent", [] {
        if (AppGlobals::savedAuthorization == 0)
            Authorize();
        if (isAgentInstalled()) {
            if (!agentNeedsUpdating())
                return;
            removeAgent();
        }
        const QFileInfo source(sourceFolder());
        if (!source.isDir())
            return;
        // The tools get system paths; a source outside the root is its real path.
        const QString sourcePath = SystemPaths::toSystemPath(source.absoluteFilePath());
        const QString startupItems = SystemPaths::resolve(SystemPaths::startupItemsFolder);
        if (!QFileInfo::exists(startupItems))
            QDir().mkdir(startupItems);

        auto runner = sharedRunner();
        runner->Run(QStringLiteral("/usr/sbin/chown"), true, {QStringLiteral("0:0"), SystemPaths::startupItemsFolder});
        runner->Run(QStringLiteral("/usr/sbin/chmod"), true, {QStringLiteral("6550"), SystemPaths::startupItemsFolder});
        runner->Run(QStringLiteral("/bin/cp"), true, {QStringLiteral("-Rf"), sourcePath, SystemPaths::installedFolder});
        runner->Run(QStringLiteral("/usr/sbin/chown"), true, {QStringLiteral("-R"), QStringLiteral("0:0"), SystemPaths::installedFolder});
        runner->Run(QStringLiteral("/usr/sbin/chmod"), true, {QStringLiteral("-R"), QStringLiteral("6550"), SystemPaths::installedFolder});

        // Every minute: a new entry has "*" in each time field.
        const auto crontab = rootCrontab();
        auto entry = std::make_shared<ScheduledTask>();
        entry->Command = SystemPaths::installedAgent;
        crontab->Add(entry);
        crontab->SaveChanges();

        SavePrefs();
        runAgentNow();
    });
}

void removeAgent()
{
    handled("Methods.removeAgent", [] {
        if (AppGlobals::savedAuthorization == 0)
            Authorize();
        const auto crontab = rootCrontab();
        crontab->Clean({QStringLiteral("Nightfold")});
        crontab->SaveChanges();

        // The agent runs once without a settings file; what it may write then goes too.
        auto runner = sharedRunner();
        runner->Run(QStringLiteral("/bin/rm"), true, {QStringLiteral("-f"), SystemPaths::settingsFile});
        runAgentNow();
        runner->Run(QStringLiteral("/bin/rm"), true, {QStringLiteral("-f"), SystemPaths::settingsFile});
        // The room the agent keeps for its saves (model/ReservedSave.h).
        runner->Run(QStringLiteral("/bin/rm"), true, {QStringLiteral("-f"), SystemPaths::settingsFile + QStringLiteral(".spare")});
        runner->Run(QStringLiteral("/usr/bin/killall"), true, {kAgentName});
        runner->Run(QStringLiteral("/bin/rm"), true, {QStringLiteral("-R"), QStringLiteral("-f"), SystemPaths::installedFolder});
    });
}

bool isAgentInstalled()
{
    return handledOr(false, "Methods.isAgentInstalled",
                     [] { return QFileInfo::exists(SystemPaths::resolve(SystemPaths::installedFolder)); });
}

bool agentNeedsUpdating()
{
    return handledOr(false, "Methods.agentNeedsUpdating", [] {
        if (!isAgentInstalled())
            return false;
        const QFileInfo installed(SystemPaths::resolve(SystemPaths::installedAgent));
        const QFileInfo fresh(sourceFolder() + QLatin1Char('/') + kAgentName);
        // Nothing to update from without a fresh agent; an installed folder
        // that lost its agent is as good as outdated.
        if (!fresh.exists())
            return false;
        if (!installed.exists())
            return true;
        // The same agent is never outdated, whatever its date says.
        if (sameContent(installed.filePath(), fresh.filePath()))
            return false;
        return modifiedSecond(installed) < modifiedSecond(fresh);
    });
}

void runAgentNow()
{
    handled("Methods.runAgentNow", [] { sharedRunner()->Run(SystemPaths::installedAgent, true, {}); });
}

bool canSwitchOut()
{
    return handledOr(false, "Methods.canSwitchOut", [] {
        return !TextCompare::contains(shellOutput(QStringLiteral("file ") + StringStuff::Quote(kSwitchTool)), QStringLiteral("Can't"));
    });
}

QString applicationFolder()
{
    return g_applicationFolder.isEmpty() ? QCoreApplication::applicationDirPath() : g_applicationFolder;
}
void setApplicationFolder(const QString& realFolder) { g_applicationFolder = realFolder; }
}  // namespace Methods
