#pragma once

#include <QByteArray>
#include <sys/types.h>

// Without a session bus address, the D-Bus libraries (Qt's, and GLib's in
// the desktop's opener) start a bus of their own through dbus-launch for the
// X display, and that bus outlives the program. The application never needs
// one it started itself: it takes the session's usual bus when it is there,
// and otherwise an address that connects nowhere.
namespace SessionBus {
// The address to put in force, or empty to leave the environment as it is.
QByteArray addressToUse(const QByteArray& current, const QByteArray& runtimeFolder, uid_t uid);
// Applies it; call before the application object exists.
void keepFromLaunching();
}  // namespace SessionBus
