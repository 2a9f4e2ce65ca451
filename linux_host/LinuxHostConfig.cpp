#include "linux_host/LinuxHostConfig.h"

LinuxHostConfig LinuxHostConfig::thisMachine()
{
    LinuxHostConfig config;
    // The well-known system bus socket; the environment is not asked, since the
    // agent runs from cron as root and must not be pointed elsewhere.
    config.systemBusAddress = QStringLiteral("unix:path=/run/dbus/system_bus_socket");
    config.userBusAddress = [](uid_t uid) { return QStringLiteral("unix:path=/run/user/%1/bus").arg(uid); };
    return config;
}
