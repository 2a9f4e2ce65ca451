/*
 * Manages one account's schedules and daily usage. Construction copies the directory fields, then
 * derives the lock state from the record's properties. Load reads the settings fields, chooses
 * today's schedule, and sets maxDate from the minutes left. GetSchedule picks Today from Weekdays
 * or Weekends unless Today was modified, and Run applies Today before choosing again.
 * CheckActivity resets the minute count once per day.
 */
#include "model/NightfoldUser.h"

#include "model/RulesClock.h"

#include "base/StringStuff.h"
#include "base/TextCompare.h"
#include "log/AppDebugLog.h"
#include "log/ErrorAndLoggingGlobals.h"
#include "model/DayTypes.h"
#include "model/EasyPrefs.h"
#include "model/LaunchNightfold.h"
#include "model/Schedule.h"
#include "model/Sensing.h"
#include "model/SettingsFile.h"
#include "model/SettingsLayout.h"
#include "platform/Clock.h"

#include <algorithm>
#include <limits>
#include <utility>

NightfoldUser::NightfoldUser() { defaultConstruct(); }

NightfoldUser::NightfoldUser(const UserClass& account) { constructFrom(account); }

void NightfoldUser::constructFrom(const UserClass& account)
{
    // Errors anywhere in the copy are handled under this label, and the copy stops where the error
    // occurred.
    handled("NightfoldUser.complexConstructor", [&] {
        GID = account.GID;
        Home = account.Home;
        Name = account.Name;
        PasswordHint = account.PasswordHint;
        Picture = account.Picture;
        RealName = account.RealName;
        Shell = account.Shell;
        UID = account.UID;
        Properties = account.Properties;
        // This runs after the copy, so LockedOut is derived from the new Properties. Existing
        // schedules are kept, because they are only created when null.
        defaultConstruct();
    });
}

void NightfoldUser::defaultConstruct()
{
    handled("NightfoldUser.defaultConstructor", [&] {
        if (!Today)
            Today = std::make_shared<Schedule>();
        if (!Weekdays)
            Weekdays = std::make_shared<Schedule>();
        if (!Weekends)
            Weekends = std::make_shared<Schedule>();
        // Without a record, LockedOut keeps its current value.
        if (!Properties)
            return;
        // The states the lock leaves behind on each system generation.
        if (Methods::isJaguar()) {
            // Locked when passwd is missing or equals the lock marker.
            LockedOut = !Properties->has(QStringLiteral("passwd"))
                || TextCompare::same(Properties->value(QStringLiteral("passwd")), QStringLiteral("uauudt_lmk"));
        } else {
            // On later systems, the lock shows as a missing authentication_authority.
            LockedOut = !Properties->has(QStringLiteral("authentication_authority"));
        }
    });
}

void NightfoldUser::Load(SettingsReader& stream)
{
    handled("NightfoldUser.Load", [&] {
        SettingsLayout::FieldReader io(stream);
        SettingsLayout::userRecordAfterName(io, *this);
        // Today must be current before maxDate is computed from its limit.
        GetSchedule();
        // Clamped: a stored limit that is huge or not a number must not overflow the cast.
        const int minutesLeft = clampToInt(Today->MaxUsage * 60 - activeMinutes);
        // For example, with MaxUsage 2 and 45 active minutes, 120 − 45 gives 75 minutes. At
        // 14:07:33 the seconds drop to 14:07:00, and maxDate becomes 15:22:00.
        maxDate = Clock::now().withSecondsZeroed().addSeconds(qint64(minutesLeft) * 60);
    });
}

void NightfoldUser::Save(SettingsWriter& stream)
{
    handled("NightfoldUser.Save", [&] {
        SettingsLayout::FieldWriter io(stream);
        // as_const lets the shared layout use its read-only overload.
        SettingsLayout::userRecord(io, std::as_const(*this));
    });
}

void NightfoldUser::GetSchedule()
{
    handled("NightfoldUser.GetSchedule", [&] {
        // An outdated Today is replaced by a fresh schedule, which is not modified, so it is
        // refilled below.
        if (Today->Outdated())
            Today = std::make_shared<Schedule>();
        if (!Today->Modified) {
            if (Methods::isWeekday())
                Today = Weekdays->Duplicate();
            else if (Methods::isWeekend())
                Today = Weekends->Duplicate();
            // Friday evening belongs to the weekend, Sunday evening to the week.
            if (EasyPrefs::GetPrefBoolean(PrefKeys::realWeekends)) {
                const int day = Clock::now().dayOfWeek();
                // Day 6, Friday, takes its evening values from the weekend schedule, and day 1,
                // Sunday, takes them from the weekday schedule. Other days take none.
                const Schedule* evening = day == 6 ? Weekends.get() : day == 1 ? Weekdays.get() : nullptr;
                if (evening) {
                    // Only the parts that are switched on replace today's values.
                    if (evening->NightfoldOn)
                        Today->Nightfold = evening->Nightfold;
                    if (evening->MaxOn)
                        Today->MaxUsage = evening->MaxUsage;
                }
            }
        }
        // Enabled always follows the schedule that was just chosen.
        Enabled = Today->Enabled;
    });
}

void NightfoldUser::Run()
{
    handled("NightfoldUser.Run", [&] {
        // Administrators skip both enforcement and schedule selection.
        if (isAdmin)
            return;
        if (Enabled && LoggedIn && !LockedOut) {
            // Held here: an action may re-evaluate the user and replace Today while it runs.
            const std::shared_ptr<Schedule> today = Today;
            today->Run(*this);
        }
        // The schedule is chosen again after the actions, because the run may have changed the
        // date or the flags.
        GetSchedule();
    });
}

void NightfoldUser::Countdown()
{
    handled("NightfoldUser.Countdown", [&] {
        // The countdown is shown only to a user who is active in this pass.
        if (!Active)
            return;
        App::DebugLog(QStringLiteral("Displaying Countdown for ") + StringStuff::Quote(Name) + QStringLiteral("..."));
        Methods::launchNightfold();
    });
}

void NightfoldUser::UpdateActivity()
{
    handled("NightfoldUser.UpdateActivity", [&] {
        // The count stops at INT_MAX instead of wrapping around.
        if (activeMinutes < std::numeric_limits<int>::max())
            ++activeMinutes;
        Active = true;
    });
}

bool NightfoldUser::CheckActivity(const LocalDateTime& now, bool saveAtOnce)
{
    if (now.day() == activeDay)
        return false;
    // A count of another date starts again only once that day has really ended.
    if (activeDay != 0 && !RulesZone::newDayMayBegin(now))
        return false;
    RulesZone::noteDayBegun(now);
    App::DebugLog(QStringLiteral("Resetting time for ") + StringStuff::Quote(Name) + QStringLiteral("..."));
    // The reset applies only to this machine's count, and otherMinutes is left as it is.
    activeMinutes = 0;
    activeDay = now.day();
    if (saveAtOnce)
        Methods::SaveSettings(true);
    return true;
}

QString NightfoldUser::Activity() const
{
    if (activeMinutes == 0)
        return QStringLiteral("This user has not logged in today.");
    // For example, 125 minutes give "2 hours, 5 minutes", and 60 minutes give "1 hours" with no
    // minutes part.
    const int hours = activeMinutes / 60;
    const int minutes = activeMinutes % 60;
    QString duration;
    if (hours >= 1)
        duration = QString::number(hours) + QStringLiteral(" hours");
    if (minutes >= 1) {
        if (!duration.isEmpty())
            duration += QStringLiteral(", ");
        duration += QString::number(minutes) + QStringLiteral(" minutes");
    }
    return QStringLiteral("This user has been active for ") + duration + QStringLiteral(".");
}

QString NightfoldUser::Restrictions()
{
    return handledOr(QString(), "NightfoldUser.Restrictions", [&] {
        GetSchedule();
        QStringList names;
        // Today is named only when it is modified, because otherwise it is a copy of Weekdays or
        // Weekends.
        if (Today->Modified && Today->Enabled)
            names << QStringLiteral("Today");
        if (Weekdays->Enabled)
            names << QStringLiteral("Weekdays");
        if (Weekends->Enabled)
            names << QStringLiteral("Weekends");
        if (names.isEmpty())
            return QStringLiteral("No restrictions in effect now.");
        return QStringLiteral("Restrictions for ") + names.join(QStringLiteral(", ")) + QStringLiteral(".");
    });
}

bool NightfoldUser::Disabled()
{
    // Returns Today's forceLock flag, or false if the read fails.
    return handledOr(false, "NightfoldUser.Disabled", [&] { return Today->forceLock; });
}
