#pragma once

#include <QString>

// One freedesktop notification on the session bus of the user running the
// program (org.freedesktop.Notifications.Notify).
namespace DesktopNotification {
// replacesId: the id of an earlier notification to replace, or 0. The new
// notification's id, or 0 when none could be shown (no bus, no daemon).
uint show(const QString& summary, const QString& body, uint replacesId = 0);
}  // namespace DesktopNotification
