#include "platform/Clock.h"

#include "platform/Seams.h"

#include <QThread>

LocalDateTime SystemClock::now() const { return LocalDateTime::currentSystemTime(); }

void SystemClock::wait(int milliseconds)
{
    if (milliseconds > 0)
        QThread::msleep(static_cast<unsigned long>(milliseconds));
}

namespace Clock {
LocalDateTime now() { return source().now(); }
void wait(int milliseconds) { source().wait(milliseconds); }
ClockSource& source() { return *installedSeams().clock; }
}  // namespace Clock
