#include "linux_host/LinuxHostConfig.h"

#include <QDir>

LinuxHostConfig LinuxHostConfig::real()
{
    LinuxHostConfig config;
    // The system bus's own socket: never an address from the environment,
    // which the agent, running as root, does not take from anyone.
    config.systemBusAddress = QStringLiteral("unix:path=/run/dbus/system_bus_socket");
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
