/*
 * Keeps a system tray icon in step with the time-left status. The constructor wires a repeating
 * timer to refresh and the icon's click to a message, then refreshes once straight away. Each
 * refresh reads the source at the injected current time and stores the result in m_shown. It then
 * either hides the icon or redraws it, with its tool tip, from that result. iconFor paints a
 * rounded badge whose colour and font size depend on the kind and on badgeText's length.
 */
#include "time_left/TimeLeftTray.h"

#include <QFont>
#include <QPainter>
#include <QPixmap>

namespace {
// Fifteen seconds between reads of the status.
constexpr int kRefreshMilliseconds = 15000;
constexpr int kIconSize = 64;
}  // namespace

TimeLeftTray::TimeLeftTray(TimeLeftSource source, std::function<qint64()> now)
    : m_source(std::move(source)), m_now(std::move(now))
{
    connect(&m_timer, &QTimer::timeout, this, &TimeLeftTray::refresh);
    connect(&m_icon, &QSystemTrayIcon::activated, this, [this] {
        // A click before any line is known shows no message.
        if (!m_shown.line.isEmpty())
            m_icon.showMessage(QStringLiteral("Time left"), m_shown.line, QSystemTrayIcon::Information);
    });
    m_timer.start(kRefreshMilliseconds);
    refresh();
}

void TimeLeftTray::refresh()
{
    m_shown = m_source.read(m_now());
    // Hiding leaves the old picture and tool tip in place until the next shown kind.
    if (m_shown.kind == TimeLeftShown::Kind::Nothing) {
        m_icon.hide();
        return;
    }
    m_icon.setIcon(iconFor(m_shown));
    m_icon.setToolTip(m_shown.line);
    m_icon.show();
}

QString TimeLeftTray::badgeText(const TimeLeftShown& shown)
{
    switch (shown.kind) {
    case TimeLeftShown::Kind::Counting:
        // For example, 99 minutes gives "99" and 150 gives "2h", because integer division drops
        // the remaining 30.
        return shown.minutes < 100 ? QString::number(shown.minutes) : QString::number(shown.minutes / 60) + QLatin1Char('h');
    case TimeLeftShown::Kind::Locked:
        return QStringLiteral("0");
    case TimeLeftShown::Kind::NoLimit:
        return QStringLiteral("\u221e");
    case TimeLeftShown::Kind::Unknown:
        return QStringLiteral("?");
    case TimeLeftShown::Kind::Nothing:
        break;
    }
    return {};
}

QIcon TimeLeftTray::iconFor(const TimeLeftShown& shown)
{
    QPixmap picture(kIconSize, kIconSize);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // Red when locked or at five minutes or fewer, blue otherwise.
    const bool short_ = shown.kind == TimeLeftShown::Kind::Locked
                        || (shown.kind == TimeLeftShown::Kind::Counting && shown.minutes <= 5);
    painter.setBrush(short_ ? QColor(0xc0, 0x30, 0x30) : QColor(0x30, 0x50, 0x90));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(2, 2, kIconSize - 4, kIconSize - 4), 12, 12);
    QFont font = painter.font();
    font.setBold(true);
    // Three characters, such as "10h" from 600 minutes, get the smaller font so they fit.
    font.setPixelSize(badgeText(shown).size() > 2 ? 24 : 34);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, kIconSize, kIconSize), Qt::AlignCenter, badgeText(shown));
    painter.end();
    return QIcon(picture);
}
