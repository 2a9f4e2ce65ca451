/*
 * Translates between a user's Schedule objects and the rule editor's plain values. shown and
 * sliderPosition turn a schedule into control settings, and apply turns edited values back into a
 * schedule. writeSettingsFile then saves every user's schedules. apply stamps times on the clock's
 * current date and may refresh the owner's Today copy, so it relies on lastUser being updated by
 * its previous call.
 */
#include "settings_app/app/ScheduleEditor.h"

#include "base/TextCompare.h"
#include "model/EasyPrefs.h"
#include "model/Globals.h"
#include "model/DayTypes.h"
#include "model/PrefKeys.h"
#include "model/NightfoldUser.h"
#include "model/Schedule.h"
#include "platform/Clock.h"
#include "settings_app/app/SettingsMethods.h"

#include <algorithm>

namespace {
// Keeps now's seconds, so only the date comes from the clock, beside the given hour and minute.
LocalDateTime todayAt(const LocalDateTime& now, int hour, int minute)
{
    return LocalDateTime::fromParts(now.year(), now.month(), now.day(), hour, minute, now.second());
}
}  // namespace

int ScheduleEditor::firstDay(const NightfoldUser& user)
{
    if (user.Today->Modified)
        return EditorValues::Today;
    return Methods::isWeekend() ? EditorValues::Weekends : EditorValues::Weekdays;
}

std::shared_ptr<Schedule> ScheduleEditor::scheduleFor(NightfoldUser& user, int day)
{
    if (day == EditorValues::Today) {
        user.GetSchedule();
        return user.Today;
    }
    return day == EditorValues::Weekdays ? user.Weekdays : user.Weekends;
}

EditorValues ScheduleEditor::shown(const Schedule& schedule)
{
    EditorValues values;
    if (schedule.forceLock)
        values.login = EditorValues::DontAllow;
    values.sliderPosition = sliderPosition(schedule.MaxUsage);
    if (schedule.NightfoldOn) {
        values.untilHour = schedule.Nightfold.hour();
        values.untilMinute = schedule.Nightfold.minute();
        values.login = EditorValues::Between;
    }
    if (schedule.UptimeOn) {
        values.fromHour = schedule.Uptime.hour();
        values.fromMinute = schedule.Uptime.minute();
    }
    values.sliderEnabled = values.login != EditorValues::DontAllow;
    return values;
}

int ScheduleEditor::sliderPosition(double maxUsage)
{
    // Written as a negation so that a NaN, which fails every comparison, also means no limit.
    if (!(maxUsage > 0))
        return EditorValues::unlimitedSliderPosition;
    // Counted in half hours: 3.7 hours gives 7.4, truncated to 7; 30 hours gives 60, clamped to
    // 48, the unlimited position.
    const double position = std::clamp(maxUsage * 2, double(EditorValues::lowestSliderPosition),
                                       double(EditorValues::unlimitedSliderPosition));
    return static_cast<int>(position);
}

QString ScheduleEditor::limitCaption(int sliderPosition)
{
    if (sliderPosition == EditorValues::unlimitedSliderPosition)
        return QStringLiteral("Daily limit: Unlimited");
    // Position 7 reads as 3.5 hours.
    return QStringLiteral("Daily limit: ") + QString::number(sliderPosition / 2.0, 'f', 1) + QStringLiteral(" hours");
}

void ScheduleEditor::apply(const EditorValues& edited, Schedule& schedule, NightfoldUser& owner, QString& lastUser)
{
    // Starts from a cleared schedule, so any field the lines below do not set keeps what Clear
    // gives it.
    schedule.Clear();
    schedule.Action = useSwitching() ? QStringLiteral("Switch Out") : QStringLiteral("Log Out");
    schedule.forceLock = edited.login == EditorValues::DontAllow;
    schedule.NightfoldOn = edited.login == EditorValues::Between;
    schedule.UptimeOn = edited.login == EditorValues::Between;
    // A disabled slider, as with don't allow, sets no limit even below the top position.
    schedule.MaxOn = edited.sliderPosition < EditorValues::unlimitedSliderPosition && edited.sliderEnabled;
    schedule.MaxUsage = edited.sliderPosition / 2.0;
    schedule.Enabled = schedule.NightfoldOn || schedule.MaxOn || schedule.forceLock;
    const LocalDateTime now = Clock::now();
    schedule.Nightfold = todayAt(now, edited.untilHour, edited.untilMinute);
    schedule.Uptime = todayAt(now, edited.fromHour, edited.fromMinute);

    if (edited.day == EditorValues::Today) {
        schedule.Modified = true;
        schedule.Today = now;
    } else if ((edited.day == EditorValues::Weekdays && Methods::isWeekday())
               || (edited.day == EditorValues::Weekends && Methods::isWeekend())) {
        // Today's copy is replaced only when the edited rules apply today, the owner is the one
        // apply last ran for, and Compare accepts today's copy against the schedule.
        if (TextCompare::same(owner.Name, lastUser) && owner.Today->Compare(schedule))
            owner.Today = schedule.Duplicate();
    }
    schedule.Clarify();
    // Remembered for the next call's check above.
    lastUser = owner.Name;
}

bool ScheduleEditor::writeSettingsFile()
{
    // Writing stamps every custom day with today's date: one left over from a
    // day that has passed (the window open across midnight) must go first.
    for (int i = 1; i <= Globals::userCount(); ++i)
        Globals::Users[i]->GetSchedule();
    return Methods::SavePrefs();
}

// The system is asked whether it can switch users only when no choice is stored.
bool ScheduleEditor::useSwitching()
{
    const QString name = PrefKeys::useSwitching.name;
    const auto& names = EasyPrefs::prefNames;
    // The search starts at the list's second entry, so the first name never counts as stored. A
    // stored choice defaults to false; otherwise the system's answer is the default.
    const bool stored = std::any_of(names.begin() + 1, names.end(), [&](const QString& n) { return TextCompare::same(n, name); });
    return EasyPrefs::GetPrefBoolean(name, stored ? false : Methods::canSwitchOut());
}
