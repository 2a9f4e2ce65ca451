/*
 * Shows one desktop notification through a blocking Notify call on the session bus. It returns the
 * daemon's id for the notification, or 0 when there is no bus, the call fails or it times out.
 */
#include "time_left/DesktopNotification.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QStringList>
#include <QVariantMap>

namespace DesktopNotification {
uint show(const QString& summary, const QString& body, uint replacesId)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return 0;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                                       QStringLiteral("/org/freedesktop/Notifications"),
                                                       QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // Notify's arguments in order: application name, id to replace, icon, summary, body, no
    // actions, no hints, and an expiry of -1, which leaves the timeout to the daemon.
    call << QStringLiteral("Nightfold") << replacesId << QStringLiteral("nightfold") << summary << body << QStringList()
         << QVariantMap() << int(-1);
    // A hung daemon must not hold the program up.
    const QDBusReply<uint> reply = bus.call(call, QDBus::Block, 5000);
    return reply.isValid() ? reply.value() : 0;
}
}  // namespace DesktopNotification
