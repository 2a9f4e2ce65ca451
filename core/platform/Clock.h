#pragma once

#include "base/LocalDateTime.h"

// The one source of "now" for every rule. Programs use the system clock; tests
// and the simulated machine put a TestClock (sim/clock) in through ScopedSeams
// (platform/Seams.h) and move it by hand.
class ClockSource {
public:
    virtual ~ClockSource() = default;
    virtual LocalDateTime now() const = 0;
    virtual void wait(int milliseconds) = 0;
};

class SystemClock : public ClockSource {
public:
    LocalDateTime now() const override;
    void wait(int milliseconds) override;
};

namespace Clock {
LocalDateTime now();
void wait(int milliseconds);
// The clock in force.
ClockSource& source();
}  // namespace Clock
