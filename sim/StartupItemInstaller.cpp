/*
 * Installs the agent on a simulated machine: the machine's standard folders, the shipped files
 * copied below the installed folder, placeholder files for the two programs the machine runs
 * itself, and a root crontab line running the agent every minute. Every step runs even after an
 * earlier one fails, and any failure ends in one SimError naming the root.
 */
#include "sim/StartupItemInstaller.h"

#include "platform/SystemPaths.h"
#include "sim/SimError.h"
#include "sim/SimFileSystem.h"
#include "sim/SimulatedMachine.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {
bool copyShippedFiles(const QString& shippedFolder)
{
    bool copied = true;
    QDirIterator it(shippedFolder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString relative = QDir(shippedFolder).relativeFilePath(source);
        // The two programs are skipped here; install writes placeholder text in their place.
        if (relative == QLatin1String("NightfoldAgent") || relative == QLatin1String("DozeOff"))
            continue;
        // Keeps the shipped tree's layout, e.g. a shipped "Resources/a.plist" lands at
        // "Resources/a.plist" below the installed folder.
        const QString target = SystemPaths::installedFolder + QLatin1Char('/') + relative;
        QFile file(source);
        copied = SimFileSystem::makeFolders(QFileInfo(target).path()) && file.open(QIODevice::ReadOnly)
            && SimFileSystem::write(target, file.readAll()) && copied;
    }
    return copied;
}
}  // namespace

namespace StartupItemInstaller {
void install(SimulatedMachine& machine, const QString& shippedFolder)
{
    bool done = machine.prepareFolders() && SimFileSystem::makeFolders(SystemPaths::installedFolder);
    if (QFileInfo(shippedFolder).isDir())
        done = copyShippedFiles(shippedFolder) && done;
    const QByteArray standIn("simulated program: the machine runs it itself\n");
    done = SimFileSystem::write(SystemPaths::installedAgent, standIn) && done;
    done = SimFileSystem::write(SystemPaths::installedFolder + QStringLiteral("/DozeOff"), standIn) && done;
    const QString line = QStringLiteral("*\t*\t*\t*\t*\t") + SystemPaths::installedAgent + QLatin1Char('\n');
    // Added only when root's crontab does not yet mention the agent, so a second install leaves
    // one line; the five asterisks mean every minute.
    if (!machine.crontab(QStringLiteral("root")).contains(SystemPaths::installedAgent))
        done = machine.setCrontab(QStringLiteral("root"), machine.crontab(QStringLiteral("root")) + line) && done;
    if (!done)
        throw SimError(QStringLiteral("cannot install the agent's folder below ") + SystemPaths::root());
}
}  // namespace StartupItemInstaller
