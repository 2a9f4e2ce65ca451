#include "settings_app/app/SessionBus.h"

#include <QtGlobal>
#include <sys/stat.h>
#include <unistd.h>

namespace SessionBus {
QByteArray addressToUse(const QByteArray& current, const QByteArray& runtimeFolder, uid_t uid)
{
    if (!current.trimmed().isEmpty())
        return QByteArray();
    // The session's bus where systemd's user session puts it: a socket of our own.
    if (!runtimeFolder.isEmpty()) {
        const QByteArray socket = runtimeFolder + "/bus";
        struct stat status {};
        if (::lstat(socket.constData(), &status) == 0 && S_ISSOCK(status.st_mode) && status.st_uid == uid)
            return "unix:path=" + socket;
    }
    // Never a socket: every connection fails at once, and nothing is launched.
    return "unix:path=/dev/null";
}

void keepFromLaunching()
{
    const QByteArray address =
        addressToUse(qgetenv("DBUS_SESSION_BUS_ADDRESS"), qgetenv("XDG_RUNTIME_DIR"), ::getuid());
    if (!address.isEmpty())
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
}
}  // namespace SessionBus
