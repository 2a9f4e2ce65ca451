/*
 * Waits advance the clock whole seconds, carrying leftover milliseconds forward.
 */
#include "sim/clock/TestClock.h"

void TestClock::wait(int milliseconds)
{
    if (milliseconds <= 0)
        return;
    m_waited += milliseconds;
    m_pendingMs += milliseconds;
    advanceSeconds(m_pendingMs / 1000);
    m_pendingMs %= 1000;
}
