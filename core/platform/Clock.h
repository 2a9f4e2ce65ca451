#pragma once

#include "base/LocalDateTime.h"

#include <QString>

// The one source of "now" for every rule. Programs use the system clock; tests
// and the simulated machine put a TestClock (sim/clock) in through ScopedSeams
// (platform/Seams.h) and move it by hand.
class ClockSource {
public:
    // The machine's time zone: its name (empty when it has none) and its
    // offset from UTC now, in seconds east.
    struct Zone {
        QString name;
        qint64 utcOffset = 0;
        friend bool operator==(const Zone&, const Zone&) = default;
    };

    virtual ~ClockSource() = default;
    // The wall clock: utc() moved by zone()'s offset.
    virtual LocalDateTime now() const = 0;
    virtual LocalDateTime utc() const = 0;
    virtual Zone zone() const = 0;
    virtual void wait(int milliseconds) = 0;
};

class SystemClock : public ClockSource {
public:
    LocalDateTime now() const override;
    LocalDateTime utc() const override;
    Zone zone() const override;
    void wait(int milliseconds) override;
};

namespace Clock {
LocalDateTime now();
void wait(int milliseconds);
// The clock in force.
ClockSource& source();
}  // namespace Clock
