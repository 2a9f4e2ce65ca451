/*
 * The system clock behind ClockSource, and the Clock functions that forward to whichever clock the
 * installed seams hold.
 */
#include "platform/Clock.h"

#include "platform/Seams.h"

#include <QDateTime>
#include <QThread>
#include <QTimeZone>

LocalDateTime SystemClock::now() const { return LocalDateTime::currentSystemTime(); }

LocalDateTime SystemClock::utc() const
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The UTC date and time are put into a LocalDateTime, which carries no zone of its own.
    return LocalDateTime::fromDateAndTime(now.date(), now.time());
}

ClockSource::Zone SystemClock::zone() const
{
    // The offset is the one in force now, so it changes across a daylight saving switch.
    return {QString::fromUtf8(QTimeZone::systemTimeZoneId()), QDateTime::currentDateTime().offsetFromUtc()};
}

void SystemClock::wait(int milliseconds)
{
    // A zero or negative wait returns at once.
    if (milliseconds > 0)
        QThread::msleep(static_cast<unsigned long>(milliseconds));
}

namespace Clock {
LocalDateTime now() { return source().now(); }
void wait(int milliseconds) { source().wait(milliseconds); }
ClockSource& source() { return *installedSeams().clock; }
}  // namespace Clock
