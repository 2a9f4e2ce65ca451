#include "platform/SystemPaths.h"

#include "platform/Seams.h"

namespace SystemPaths {
QString root() { return *installedSeams().rootFolder; }

QString resolve(const QString& systemPath)
{
    const QString rootFolder = root();
    if (rootFolder == QLatin1String("/"))
        return systemPath;
    return rootFolder + (systemPath.startsWith(QLatin1Char('/')) ? systemPath : QLatin1Char('/') + systemPath);
}

QString toSystemPath(const QString& realPath)
{
    const QString rootFolder = root();
    if (rootFolder == QLatin1String("/"))
        return realPath;
    if (realPath == rootFolder)
        return QStringLiteral("/");
    if (realPath.startsWith(rootFolder + QLatin1Char('/')))
        return realPath.mid(rootFolder.size());
    return realPath;
}

QString programFolder() { return *installedSeams().programFolder; }

QString temporaryFolder() { return *installedSeams().temporaryFolder; }
}  // namespace SystemPaths
