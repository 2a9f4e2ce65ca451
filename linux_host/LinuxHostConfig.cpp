#include "linux_host/LinuxHostConfig.h"

#include <QDir>

LinuxHostConfig LinuxHostConfig::real()
{
    LinuxHostConfig config;
    config.systemBusAddress = QStringLiteral("system");
    config.userSessionBus = [](unsigned uid) { return QStringLiteral("unix:path=/run/user/%1/bus").arg(uid); };
    return config;
}

LinuxHostConfig LinuxHostConfig::below(const QString& rootFolder)
{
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
