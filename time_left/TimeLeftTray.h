#pragma once

#include "time_left/TimeLeftSource.h"

#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>
#include <functional>

// The status icon: the minutes left drawn on it, the whole line as its tool
// tip and, when clicked, as a message. It reads the status again every few
// seconds; an administrator gets no icon.
class TimeLeftTray : public QObject {
    Q_OBJECT
public:
    // now: seconds since 1970 UTC.
    TimeLeftTray(TimeLeftSource source, std::function<qint64()> now);

    // Reads the status and brings the icon up to date.
    void refresh();
    const TimeLeftShown& shown() const { return m_shown; }
    const QSystemTrayIcon& icon() const { return m_icon; }

    // The picture for what is shown: the minutes (or hours from 100 minutes
    // on), "∞" without a limit, "?" when unknown.
    static QIcon iconFor(const TimeLeftShown& shown);
    static QString badgeText(const TimeLeftShown& shown);

private:
    TimeLeftSource m_source;
    std::function<qint64()> m_now;
    QSystemTrayIcon m_icon;
    QTimer m_timer;
    TimeLeftShown m_shown;
};
