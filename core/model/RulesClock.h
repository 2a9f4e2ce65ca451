#pragma once

#include "platform/Clock.h"

// The clock the agent judges the rules by. Some desktops let the user at the
// machine set its time zone: moving it must neither move his evening nor
// start a new day. The rules keep the zone in force when an administrator
// last saved them (RulesZone::stampAdministratorsZone). That zone's own
// changes of offset (summer time) are followed; another zone is not, and is
// said in the log once, until an administrator saves the settings in it.
class RulesClock : public ClockSource {
public:
    // The rules' zone as the settings file stores it, read from the file
    // itself: the pass reads the rest with this clock in force.
    explicit RulesClock(ClockSource& machine);
    LocalDateTime now() const override;
    LocalDateTime utc() const override { return m_machine.utc(); }
    Zone zone() const override { return m_rules; }
    void wait(int milliseconds) override { m_machine.wait(milliseconds); }

    // After the settings are read: the rules' zone into the store, and a
    // refused zone said once.
    void keepInPreferences() const;

private:
    ClockSource& m_machine;
    Zone m_rules;
    bool m_refused = false;
};

namespace RulesZone {
// The settings application's save: the machine's zone becomes the rules'.
void stampAdministratorsZone();
// Whether a count kept for another date may start again now: the real time
// has reached the end of the day of the last reset (or that day is today).
// A zone moved by anyone cannot start two days within one.
bool newDayMayBegin(const LocalDateTime& now);
// A reset at now: the real moment today ends is kept.
void noteDayBegun(const LocalDateTime& now);
}  // namespace RulesZone
