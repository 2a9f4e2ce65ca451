#include "linux_host/LinuxHostConfig.h"

#include <QDir>

LinuxHostConfig LinuxHostConfig::real()
{
    LinuxHostConfig config;
    config.systemBusAddress = QStringLiteral("system");
    config.userSessionBus = [](unsigned uid) { return QStringLiteral("unix:path=/run/user/%1/bus").arg(uid); };
    config.endsProcessesOf = [](uid_t uid) { return uid != 0; };
    return config;
}

LinuxHostConfig LinuxHostConfig::below(const QString& rootFolder)
{
    // Below no folder every path would be the machine's own: a caller's fault,
    // never a reason to act on the real accounts.
    if (rootFolder.isEmpty())
        qFatal("LinuxHostConfig::below: no root folder given");
    LinuxHostConfig config;
    config.rootFolder = QDir::cleanPath(rootFolder);
    config.hostFolder = config.resolve(QStringLiteral("/var/lib/nightfold"));
    return config;
}

QString LinuxHostConfig::resolve(const QString& systemPath) const
{
    if (readsThroughNss())
        return systemPath;
    return QDir::cleanPath(rootFolder + QLatin1Char('/') + systemPath);
}
