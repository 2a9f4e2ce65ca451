/*
 * Holds one day type's rules: a time window from Uptime to Nightfold, a limit of MaxUsage hours,
 * forceLock and the Action to take. Run is called each pass and locks through keepLocked at the
 * end minute or over the limit. It also shows a warning or a countdown a set number of minutes
 * before either. TakeAction refreshes who is at the machine and then carries out Action by name.
 * Load and Save share SettingsLayout::scheduleRecord, and Save stamps Today so that Outdated can
 * tell a stale override.
 */
#include "model/Schedule.h"

#include "base/TextCompare.h"
#include "log/ErrorAndLoggingGlobals.h"
#include "model/EasyPrefs.h"
#include "model/NightfoldUser.h"
#include "model/Sensing.h"
#include "model/SettingsLayout.h"
#include "platform/Clock.h"

#include <utility>

namespace {
// (hour, minute) of a against b: negative before, 0 same minute, positive after.
int compareTimeOfDay(const LocalDateTime& a, const LocalDateTime& b)
{
    // Seconds are ignored: a at 22:05 against b at 21:50 gives 1325 - 1310 = 15, so a is after b.
    return (a.hour() * 60 + a.minute()) - (b.hour() * 60 + b.minute());
}
}  // namespace

Schedule::Schedule()
{
    handled("Schedule.Constructor", [&] {
        // One reading, so all three stamps start equal.
        const LocalDateTime now = Clock::now();
        Nightfold = now;
        Uptime = now;
        Today = now;
    });
}

void Schedule::Load(SettingsReader& stream)
{
    handled("Schedule.Load", [&] {
        SettingsLayout::FieldReader io(stream);
        SettingsLayout::scheduleRecord(io, *this);
    });
}

void Schedule::Save(SettingsWriter& stream)
{
    handled("Schedule.Save", [&] {
        // The stamp tells a later day that this override has gone stale.
        if (Modified)
            Today = Clock::now();
        SettingsLayout::FieldWriter io(stream);
        // as_const selects the writing form of the shared record layout; Load passes *this mutable
        // to fill it.
        SettingsLayout::scheduleRecord(io, std::as_const(*this));
    });
}

void Schedule::Clear()
{
    handled("Schedule.Clear", [&] {
        Action.clear();
        // Today is left as it was: only Save stamps it.
        Nightfold = Clock::now();
        Uptime = Clock::now();
        NightfoldOn = false;
        UptimeOn = false;
        Enabled = false;
        Modified = false;
        MaxOn = false;
        forceLock = false;
        MaxUsage = 0;
    });
}

// Empty: an applied schedule needs no tidying. It stays because the settings
// window calls it after applying each edit.
void Schedule::Clarify()
{
    handled("Schedule.Clarify", [] {});
}

bool Schedule::windowAllowsSomeMinute(int startHour, int startMinute, int endHour, int endMinute)
{
    // 22:00 to 6:00 gives 1320 < 360, which is false; 7:00 to 0:00 gives 420 < 0, which is also
    // false.
    return startHour * 60 + startMinute < endHour * 60 + endMinute;
}

bool Schedule::timeRuleAllowsNoMinute() const
{
    if (!Enabled || !NightfoldOn || forceLock)
        return false;
    // Without a start time the end time alone leaves no permitted minute.
    return !UptimeOn || !windowAllowsSomeMinute(Uptime.hour(), Uptime.minute(), Nightfold.hour(), Nightfold.minute());
}

bool Schedule::Test(const LocalDateTime& moment)
{
    return handledOr(false, "Schedule.Test", [&] { return compareTimeOfDay(moment, Nightfold) == 0; });
}

bool Schedule::Test()
{
    return handledOr(false, "Schedule.SimpleTest", [&] { return Test(Clock::now()); });
}

bool Schedule::keepLocked(const NightfoldUser& user)
{
    return handledOr(false, "Schedule.keepLocked", [&] {
        if (!Enabled)
            return false;
        if (forceLock)
            return true;
        if (NightfoldOn && !UptimeOn)
            return true;
        const LocalDateTime now = Clock::now();
        // With Uptime 7:00 and Nightfold 21:00, both 21:00 and 6:59 lock. A start later than the
        // end locks every minute, as windowAllowsSomeMinute says.
        if (NightfoldOn) {
            if (compareTimeOfDay(now, Nightfold) >= 0)
                return true;
            if (compareTimeOfDay(now, Uptime) < 0)
                return true;
        }
        // MaxUsage is in hours: 1.5 allows 90 minutes, and the 90th used minute locks.
        if (MaxOn)
            return double(user.usedMinutes()) >= MaxUsage * 60;
        // Inside the permitted hours with no limit; enabled without any rule locks.
        return !NightfoldOn;
    });
}

void Schedule::Run(NightfoldUser& user)
{
    handled("Schedule.Run", [&] {
        // With neither rule on, or with no action named, a pass does nothing.
        if ((!NightfoldOn && !MaxOn) || Action.isEmpty())
            return;
        const auto lockIfNeeded = [&] {
            if (!user.LockedOut && keepLocked(user))
                user.Lock();
        };
        // Test matches only the exact end minute, so this lock happens in the pass that lands on
        // it.
        if (NightfoldOn && Test()) {
            lockIfNeeded();
            return;
        }
        // This check is strict: a limit of 1.5 hours with exactly 90 minutes used does not lock
        // here, but 91 minutes does.
        if (MaxOn && MaxUsage < double(user.usedMinutes()) / 60.0) {
            lockIfNeeded();
            return;
        }
        const LocalDateTime now = Clock::now();
        // 64 bits: a huge stored limit less a negative stored usage must not overflow.
        const qint64 minutesLeft = qint64(clampToInt(MaxUsage * 60)) - user.usedMinutes();
        if (EasyPrefs::GetPrefBoolean(PrefKeys::showWarning)) {
            const int warnMinutes = EasyPrefs::GetPrefNumber(PrefKeys::warnMinutes);
            // Fires only in the pass whose minute lies exactly warnMinutes before the end.
            if (NightfoldOn && Test(now.addSeconds(qint64(warnMinutes) * 60)))
                user.DisplayWarning(Action);
            // Exact equality: with MaxUsage 2, 110 minutes used leaves 10, so a setting of 10
            // warns in that pass only.
            if (MaxOn && minutesLeft == warnMinutes)
                user.DisplayWarning(Action);
        }
        if (EasyPrefs::GetPrefBoolean(PrefKeys::displayCountdown)) {
            const int countMinutes = EasyPrefs::GetPrefNumber(PrefKeys::countMinutes);
            if (NightfoldOn && Test(now.addSeconds(qint64(countMinutes) * 60)))
                user.Countdown();
            if (MaxOn && minutesLeft == countMinutes)
                user.Countdown();
        }
    });
}

void Schedule::TakeAction(NightfoldUser& user)
{
    handled("Schedule.TakeAction", [&] {
        // Passing false refreshes logins without crediting a minute.
        Methods::updateActiveUsers(false);
        // Names are matched with TextCompare::same; an unknown name does nothing.
        if (TextCompare::same(Action, QStringLiteral("Log Out")))
            user.LogOut();
        else if (TextCompare::same(Action, QStringLiteral("Switch Out")))
            user.SwitchOut();
        else if (TextCompare::same(Action, QStringLiteral("Restart")))
            user.Restart();
        else if (TextCompare::same(Action, QStringLiteral("Sleep")))
            user.DozeOff();
        else if (TextCompare::same(Action, QStringLiteral("Shutdown")))
            user.Shutdown();
    });
}

std::shared_ptr<Schedule> Schedule::Duplicate()
{
    return handledOr(std::shared_ptr<Schedule>(), "Schedule.Duplicate", [&] {
        // Modified is not copied, and Today keeps the new schedule's own stamp of now.
        auto copy = std::make_shared<Schedule>();
        copy->Action = Action;
        copy->Nightfold = Nightfold;
        copy->NightfoldOn = NightfoldOn;
        copy->Enabled = Enabled;
        copy->forceLock = forceLock;
        copy->MaxOn = MaxOn;
        copy->MaxUsage = MaxUsage;
        copy->Uptime = Uptime;
        copy->UptimeOn = UptimeOn;
        return copy;
    });
}

bool Schedule::Compare(const Schedule& other)
{
    return handledOr(false, "Schedule.Compare", [&] {
        // Today is compared by day only; Modified is not compared.
        return TextCompare::same(Action, other.Action) && Nightfold == other.Nightfold && NightfoldOn == other.NightfoldOn
            && Enabled == other.Enabled && forceLock == other.forceLock && MaxOn == other.MaxOn
            && MaxUsage == other.MaxUsage && Today.sameDay(other.Today) && Uptime == other.Uptime
            && UptimeOn == other.UptimeOn;
    });
}

// True only for a modified schedule stamped on a day other than today.
bool Schedule::Outdated() const { return Modified && !Today.sameDay(Clock::now()); }
