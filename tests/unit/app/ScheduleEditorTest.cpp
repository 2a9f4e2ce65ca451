/*
 * Tests the settings editor's translation between a user's schedules and its controls. Each test
 * sets the fake clock before building bob, because the user's schedules take their day from the
 * clock when they are made. The tests cover four things: which day the editor opens on, what the
 * login choice, slider and time fields show for a schedule, and what `apply` writes back into it.
 * The last test covers when editing the weekday or weekend rules also replaces today's copy, which
 * depends on the current day, the last user written and whether that copy still matches.
 */
#include "model/EasyPrefs.h"
#include "model/PrefKeys.h"
#include "model/NightfoldUser.h"
#include "model/Schedule.h"
#include "settings_app/app/ScheduleEditor.h"
#include "tests/support/CoreFixture.h"

#include <cmath>
#include <limits>

namespace {
// Both moments share 14:20:37. The applied times later keep these 37 seconds. Wednesday falls
// under the weekday rules and Saturday under the weekend rules.
const LocalDateTime wednesday = LocalDateTime::fromParts(2026, 12, 9, 14, 20, 37);
const LocalDateTime saturday = LocalDateTime::fromParts(2026, 12, 12, 14, 20, 37);

class ScheduleEditorTest : public CoreFixture {
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        // The clock must be set before `newUser` runs, so that bob's Today schedule is stamped
        // with Wednesday.
        clock.set(wednesday);
        bob = newUser();
        // A stored choice: the system is not asked whether it can switch users.
        EasyPrefs::SetPrefBoolean(PrefKeys::useSwitching.name, false);
    }

    // The hours are fixed at 7:15 to 20:45, so each test varies only the login choice, the slider
    // and the day. `EditedValuesBecomeTheSchedule` expects exactly these minutes back.
    static EditorValues edited(int login, int slider, int day = EditorValues::Weekdays)
    {
        EditorValues values;
        values.login = login;
        values.sliderPosition = slider;
        values.fromHour = 7;
        values.fromMinute = 15;
        values.untilHour = 20;
        values.untilMinute = 45;
        values.day = day;
        return values;
    }

    // Made once the clock is set: its schedules are stamped with the day.
    static std::shared_ptr<NightfoldUser> newUser()
    {
        auto user = std::make_shared<NightfoldUser>();
        user->Name = QStringLiteral("bob");
        return user;
    }

    std::shared_ptr<NightfoldUser> bob;
};

TEST_F(ScheduleEditorTest, AUserOpensOnTheCustomDayElseOnTheRulesOfToday)
{
    struct Case {
        const char* name;
        LocalDateTime now;
        bool custom;
        int day;
    };
    const Case cases[] = {
        {"Wednesday", wednesday, false, EditorValues::Weekdays},
        {"Saturday", saturday, false, EditorValues::Weekends},
        {"Saturday with custom settings", saturday, true, EditorValues::Today},
        {"Wednesday with custom settings", wednesday, true, EditorValues::Today},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clock.set(c.now);
        bob->Today->Modified = c.custom;
        // A modified Today wins on either day. Otherwise a Wednesday opens on Weekdays and a
        // Saturday on Weekends.
        EXPECT_EQ(ScheduleEditor::firstDay(*bob), c.day);
    }
}

TEST_F(ScheduleEditorTest, TodaysScheduleIsRenewedBeforeTheEditorTakesIt)
{
    bob->Weekdays->forceLock = true;
    const std::shared_ptr<Schedule> stale = bob->Today;
    // The weekday rules gain forceLock first. The Today returned is a new object, installed as
    // `bob->Today` and carrying forceLock, so it was rebuilt from Wednesday's rules rather than
    // handed back stale.
    const std::shared_ptr<Schedule> today = ScheduleEditor::scheduleFor(*bob, EditorValues::Today);
    EXPECT_NE(today, stale);
    EXPECT_EQ(today, bob->Today);
    EXPECT_TRUE(today->forceLock);
    // Only Today is renewed. The weekday and weekend choices return the stored schedules
    // themselves.
    EXPECT_EQ(ScheduleEditor::scheduleFor(*bob, EditorValues::Weekdays), bob->Weekdays);
    EXPECT_EQ(ScheduleEditor::scheduleFor(*bob, EditorValues::Weekends), bob->Weekends);
}

TEST_F(ScheduleEditorTest, TheControlsShowWhatTheScheduleSays)
{
    struct Case {
        const char* name;
        bool forceLock, nightfoldOn, uptimeOn;
        double maxUsage;
        int login, slider, from, until;  // times as hhmm
    };
    // Times are written as hhmm. A missing Uptime shows From as 00:00, and a missing Nightfold
    // shows Until as 23:59.
    const int none = 0, endOfDay = 2359;
    // When forceLock and the hours are both on, the result is Between, from Uptime 7:30 until
    // Nightfold 21:00 with the seconds dropped. A MaxUsage of 0 puts the slider at 48, and 3 hours
    // puts it at 6.
    const Case cases[] = {
        {"no rules", false, false, false, 0, EditorValues::AnyTime, 48, none, endOfDay},
        {"between wins over don't allow", true, true, true, 0, EditorValues::Between, 48, 730, 2100},
        {"don't allow", true, false, false, 0, EditorValues::DontAllow, 48, none, endOfDay},
        {"until a time, from none", false, true, false, 0, EditorValues::Between, 48, none, 2100},
        {"a limit is shown whatever MaxOn says", false, false, false, 3, EditorValues::AnyTime, 6, none, endOfDay},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Schedule schedule;
        schedule.forceLock = c.forceLock;
        schedule.NightfoldOn = c.nightfoldOn;
        schedule.UptimeOn = c.uptimeOn;
        // The November dates and the 12 seconds are there to show that only the hour and minute
        // reach the controls.
        schedule.Nightfold = LocalDateTime::fromParts(2026, 11, 30, 21, 0, 12);
        schedule.Uptime = LocalDateTime::fromParts(2026, 11, 30, 7, 30, 12);
        schedule.MaxUsage = c.maxUsage;
        const EditorValues shown = ScheduleEditor::shown(schedule);
        EXPECT_EQ(shown.login, c.login);
        EXPECT_EQ(shown.sliderPosition, c.slider);
        EXPECT_EQ(shown.sliderEnabled, c.login != EditorValues::DontAllow);
        EXPECT_EQ(shown.fromHour * 100 + shown.fromMinute, c.from);
        EXPECT_EQ(shown.untilHour * 100 + shown.untilMinute, c.until);
    }
}

TEST_F(ScheduleEditorTest, TheSliderHoldsHalfHoursAndNothingAtTheTop)
{
    struct Case {
        double maxUsage;
        int position;
        QString caption;
    };
    const QString unlimited = QStringLiteral("Daily limit: Unlimited");
    // The position is twice the hours, truncated. For example, 1.7 becomes 3.4 and then 3, and 0.2
    // becomes 0.4, then 0, which is raised to 1. Values of 24 or more, zero, negatives and NaN all
    // go to 48. The caption is the position halved with one decimal, so 6 reads as 3.0, and 48
    // reads as Unlimited.
    const Case cases[] = {
        {0.5, 1, "Daily limit: 0.5 hours"},
        {1.5, 3, "Daily limit: 1.5 hours"},
        {1.7, 3, "Daily limit: 1.5 hours"},  // truncated toward zero
        {3, 6, "Daily limit: 3.0 hours"},
        {0.2, 1, "Daily limit: 0.5 hours"},  // kept on the slider
        {23.5, 47, "Daily limit: 23.5 hours"},
        {24, 48, unlimited},
        {30, 48, unlimited},
        {0, 48, unlimited},
        {-2, 48, unlimited},
        {std::numeric_limits<double>::quiet_NaN(), 48, unlimited},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxUsage);
        const int position = ScheduleEditor::sliderPosition(c.maxUsage);
        EXPECT_EQ(position, c.position);
        EXPECT_EQ(ScheduleEditor::limitCaption(position), c.caption);
    }
}

TEST_F(ScheduleEditorTest, EditedValuesBecomeTheSchedule)
{
    struct Case {
        const char* name;
        int login, slider;
        bool sliderEnabled, useSwitching;
        bool enabled, forceLock, between, maxOn;
        double maxUsage;
        QString action;
    };
    // DontAllow keeps the slider's 3 hours in MaxUsage but leaves MaxOn off. AnyTime at position
    // 48 stores 24 and disables the schedule. Position 3 stores 1.5 with MaxOn. Between turns on
    // both time flags. Action follows the useSwitching preference.
    const Case cases[] = {
        {"don't allow stores no limit", EditorValues::DontAllow, 6, false, false, true, true, false, false, 3, "Log Out"},
        {"any time without a limit", EditorValues::AnyTime, 48, true, false, false, false, false, false, 24, "Log Out"},
        {"any time with 1.5 hours", EditorValues::AnyTime, 3, true, false, true, false, false, true, 1.5, "Log Out"},
        {"between, switching users", EditorValues::Between, 48, true, true, true, false, true, false, 24, "Switch Out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The preference is set per case because `apply` reads it to choose between Log Out and
        // Switch Out.
        EasyPrefs::SetPrefBoolean(PrefKeys::useSwitching.name, c.useSwitching);
        EditorValues values = edited(c.login, c.slider);
        values.sliderEnabled = c.sliderEnabled;
        Schedule& s = *bob->Weekdays;
        s.Modified = true;  // left over: cleared first
        QString lastUser;
        ScheduleEditor::apply(values, s, *bob, lastUser);

        EXPECT_EQ(s.Enabled, c.enabled);
        EXPECT_EQ(s.forceLock, c.forceLock);
        EXPECT_EQ(s.NightfoldOn, c.between);
        EXPECT_EQ(s.UptimeOn, c.between);
        EXPECT_EQ(s.MaxOn, c.maxOn);
        EXPECT_EQ(s.MaxUsage, c.maxUsage);
        EXPECT_EQ(s.Action, c.action);
        EXPECT_FALSE(s.Modified);
        // Both times are written whatever is selected: today's date, the seconds of now.
        EXPECT_EQ(s.Uptime.toText(), "2026-12-09 07:15:37");
        EXPECT_EQ(s.Nightfold.toText(), "2026-12-09 20:45:37");
        EXPECT_EQ(lastUser, "bob");
    }
}

TEST_F(ScheduleEditorTest, EditingTodayMakesACustomDayStampedNow)
{
    QString lastUser;
    // An edit made on the Today choice marks the copy as custom and stamps it with the clock's
    // current time.
    ScheduleEditor::apply(edited(EditorValues::DontAllow, 48, EditorValues::Today), *bob->Today, *bob, lastUser);
    EXPECT_TRUE(bob->Today->Modified);
    EXPECT_EQ(bob->Today->Today, wednesday);
    EXPECT_TRUE(bob->Today->forceLock);
}

// Editing the rules in force today replaces today's copy only while that copy
// is still what this editor last wrote for the same user.
TEST_F(ScheduleEditorTest, TheRulesInForceTodayRenewTodaysCopyOnlyWhileItIsTheEditorsOwn)
{
    struct Case {
        const char* name;
        LocalDateTime now;
        int day;
        QString lastUser;
        bool sameRules;
        bool renewed;
    };
    // Today's copy is renewed only when all three hold: the edited rules are in force today
    // (Weekdays on Wednesday, Weekends on Saturday), lastUser names bob in any case (so BOB
    // matches), and the copy equals what these values would write.
    const Case cases[] = {
        {"weekdays on a Wednesday", wednesday, EditorValues::Weekdays, "bob", true, true},
        {"weekends on a Saturday", saturday, EditorValues::Weekends, "BOB", true, true},
        {"weekends on a Wednesday", wednesday, EditorValues::Weekends, "bob", true, false},
        {"another user written last", wednesday, EditorValues::Weekdays, "carol", true, false},
        {"today's copy holds other rules", wednesday, EditorValues::Weekdays, "bob", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clock.set(c.now);
        // A fresh user is made after each clock change, so Today starts stamped with that case's
        // day.
        bob = newUser();
        const EditorValues values = edited(EditorValues::Between, 4, c.day);
        // Today's copy as the editor would have written it.
        EditorValues written = c.sameRules ? values : edited(EditorValues::AnyTime, 48);
        // The copy is written with NoDay. The name it leaves in writtenFor is not used; only
        // `c.lastUser` stands for whoever was written last.
        written.day = EditorValues::NoDay;
        QString writtenFor;
        ScheduleEditor::apply(written, *bob->Today, *bob, writtenFor);
        const std::shared_ptr<Schedule> copy = bob->Today;

        QString lastUser = c.lastUser;
        Schedule& rules = c.day == EditorValues::Weekdays ? *bob->Weekdays : *bob->Weekends;
        ScheduleEditor::apply(values, rules, *bob, lastUser);
        EXPECT_EQ(bob->Today != copy, c.renewed);
        // NightfoldOn shows that the copy holds Between rules, either because it was renewed or
        // because it was written with the same values. When the copy holds other rules and is
        // kept, it stays AnyTime.
        EXPECT_EQ(bob->Today->NightfoldOn, c.sameRules);
        // lastUser always becomes the edited user's name, even when today's copy is kept.
        EXPECT_EQ(lastUser, "bob");
    }
}
}  // namespace
