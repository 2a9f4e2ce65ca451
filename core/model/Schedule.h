#pragma once

#include "base/LocalDateTime.h"

#include <QString>
#include <memory>

class NightfoldUser;
class SettingsReader;
class SettingsWriter;

// One day type's rules for one managed account.
class Schedule {
public:
    Schedule();  // Constructor
    ~Schedule() = default;

    LocalDateTime Nightfold;  // Old name, see docs/GLOSSARY.md: the time use ends
    LocalDateTime Uptime;     // Old name, see docs/GLOSSARY.md: the time use may begin again
    bool UptimeOn = false;
    QString Action;
    bool Enabled = false;
    bool NightfoldOn = false;
    double MaxUsage = 0;
    bool MaxOn = false;
    bool forceLock = false;
    bool Modified = false;
    LocalDateTime Today;  // Old name, see docs/GLOSSARY.md: the day a custom schedule was saved

    void Load(SettingsReader& stream);
    void Save(SettingsWriter& stream);
    void Clear();
    void Clarify();
    void Run(NightfoldUser& user);
    void TakeAction(NightfoldUser& user);
    bool Test();
    bool Test(const LocalDateTime& moment);
    bool keepLocked(const NightfoldUser& user);
    std::shared_ptr<Schedule> Duplicate();
    bool Compare(const Schedule& other);
    bool Outdated() const;

    // Logging in between start and end (hour, minute) allows some minute:
    // the end is later than the start. An end at or before the start allows
    // none, on any day ("22:00 to 6:00", or "7:00 to 0:00" meant as midnight).
    static bool windowAllowsSomeMinute(int startHour, int startMinute, int endHour, int endMinute);
    // The time rule is on and lets no minute through, so the account stays
    // locked all day; "don't allow" on purpose is not this.
    bool timeRuleAllowsNoMinute() const;
};
