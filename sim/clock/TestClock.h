#pragma once

#include "platform/Clock.h"

// The clock of tests and the simulated machine: it stands still until moved,
// and a wait moves it forward instead of sleeping.
class TestClock : public ClockSource {
public:
    explicit TestClock(LocalDateTime start = LocalDateTime()) : m_now(start) {}
    LocalDateTime now() const override { return m_now; }
    LocalDateTime utc() const override { return m_now.addSeconds(-m_zone.utcOffset); }
    Zone zone() const override { return m_zone; }
    void wait(int milliseconds) override;
    void set(LocalDateTime moment) { m_now = moment; }
    // The zone the wall clock (set, now) shows; UTC unless set.
    void setZone(const Zone& zone) { m_zone = zone; }
    void advanceSeconds(qint64 seconds) { m_now = m_now.addSeconds(seconds); }
    void advanceMinutes(qint64 minutes) { advanceSeconds(minutes * 60); }
    void advanceDays(qint64 days) { advanceSeconds(days * 86400); }
    qint64 waitedMilliseconds() const { return m_waited; }

private:
    LocalDateTime m_now;
    Zone m_zone{QStringLiteral("UTC"), 0};
    qint64 m_waited = 0;
    int m_pendingMs = 0;
};
