/*
 * Checks Schedule's lock decisions, its comparison and dating of overrides, its binary record and
 * Run's countdown, all against the CoreFixture's settable clock and captured debug log. Each test
 * builds fresh Schedule values with nightRule and limitRule, sets the clock and bob's
 * activeMinutes, then calls keepLocked, Test, Compare, Outdated, Duplicate, Clear, Save, Load or
 * Run. Save output is compared byte for byte with hand-built records and then read back through
 * SettingsReader to prove the round trip. Run is judged only by whether the countdown line for bob
 * reached the debug log, so the countdown cases clear that log and the preferences before each
 * run.
 */
#include "model/EasyPrefs.h"
#include "model/NightfoldUser.h"
#include "model/Schedule.h"
#include "model/SettingsStream.h"
#include "tests/support/CoreFixture.h"

#include <QBuffer>
#include <gtest/gtest.h>
#include <limits>

namespace {
// The fixture's Friday, at a time of day.
LocalDateTime friday(int hour, int minute, int second = 0) { return LocalDateTime::fromParts(2026, 12, 11, hour, minute, second); }

// Logging in allowed from 07:00 until the given time.
void nightRule(Schedule& s, int hour, int minute)
{
    // The chained assignment turns on the schedule and both halves of the time rule. Uptime is
    // where allowed logging in begins and Nightfold is where it ends. Test compares only their
    // hour and minute, as TestComparesHourAndMinuteOnlyAcrossMidnight shows.
    s.Enabled = s.NightfoldOn = s.UptimeOn = true;
    s.Nightfold = friday(hour, minute);
    s.Uptime = friday(7, 0);
    s.Action = QStringLiteral("Log Out");
}

// Leaves NightfoldOn and UptimeOn untouched, so calling it after nightRule gives a schedule with
// both rules. MaxUsage is in hours: 1.5 locks once bob reaches 90 active minutes, as the
// KeepLocked cases show.
void limitRule(Schedule& s, double hours)
{
    s.Enabled = s.MaxOn = true;
    s.MaxUsage = hours;
    s.Action = QStringLiteral("Log Out");
}

// Takes the Schedule by non-const reference because Save changes it: it stamps an override's Today
// with the saving moment. The record is written to an in-memory buffer and returned whole.
QByteArray saved(Schedule& s)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    SettingsWriter writer(buffer);
    s.Save(writer);
    return buffer.data();
}

// Builds expected byte runs from hex text, so a record can be spelled out field by field next to
// its Action text.
QByteArray hex(const char* digits) { return QByteArray::fromHex(digits); }

using Arrange = void (*)(Schedule&);

class ScheduleTest : public CoreFixture {
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        // The countdown line quotes the user's name, so countdownShown looks for this one.
        bob.Name = QStringLiteral("bob");
    }

    // Run reports the countdown only through this debug log line, so a test that checks it must
    // clear the log before each Run.
    bool countdownShown() const { return debugLog.contains(QStringLiteral("Displaying Countdown for \"bob\"...")); }

    NightfoldUser bob;
};
}  // namespace

// Each case rebuilds a schedule and sets the clock. The night window locks from 21:00 inclusive,
// round midnight, until 07:00 exclusive. The limit locks at exactly 90 of 90 minutes. With both
// rules set, either one alone locks. forceLock counts only with Enabled, and Enabled with no rule
// at all keeps bob locked.
TEST_F(ScheduleTest, KeepLockedFollowsTheRulesInOrder)
{
    struct Case {
        const char* rules;
        Arrange arrange;
        LocalDateTime now;
        int activeMinutes;
        bool locked;
    };
    // Captureless lambdas convert to the plain function pointer Arrange, so cases can share a
    // setup or spell one out inline.
    const Arrange night = [](Schedule& s) { nightRule(s, 21, 0); };
    const Arrange limit = [](Schedule& s) { limitRule(s, 1.5); };
    const Case cases[] = {
        {"21:00-07:00", night, friday(20, 59), 0, false},
        {"21:00-07:00", night, friday(21, 0), 0, true},
        {"21:00-07:00", night, friday(23, 59), 0, true},
        {"21:00-07:00", night, friday(0, 0), 0, true},
        {"21:00-07:00", night, friday(6, 59), 0, true},
        {"21:00-07:00", night, friday(7, 0), 0, false},
        {"21:00-07:00 not enabled", [](Schedule& s) { nightRule(s, 21, 0); s.Enabled = false; }, friday(23, 0), 0, false},
        {"limit 1.5 h", limit, friday(12, 0), 89, false},
        {"limit 1.5 h", limit, friday(12, 0), 90, true},
        {"21:00-07:00 and limit 1 h", [](Schedule& s) { nightRule(s, 21, 0); limitRule(s, 1); }, friday(12, 0), 59, false},
        {"21:00-07:00 and limit 1 h", [](Schedule& s) { nightRule(s, 21, 0); limitRule(s, 1); }, friday(12, 0), 60, true},
        {"21:00-07:00 and limit 1 h", [](Schedule& s) { nightRule(s, 21, 0); limitRule(s, 1); }, friday(22, 0), 0, true},
        {"forceLock, not enabled", [](Schedule& s) { s.forceLock = true; }, friday(12, 0), 0, false},
        {"forceLock", [](Schedule& s) { s.forceLock = s.Enabled = true; }, friday(12, 0), 0, true},
        {"enabled without any rule", [](Schedule& s) { s.Enabled = true; }, friday(12, 0), 0, true},
        {"nothing", [](Schedule&) {}, friday(12, 0), 0, false},
    };
    for (const Case& c : cases) {
        // A new Schedule per case keeps flags set by one arrange from leaking into the next.
        Schedule s;
        c.arrange(s);
        clock.set(c.now);
        // keepLocked reads the user's active minutes, so each case sets them on the shared bob.
        bob.activeMinutes = c.activeMinutes;
        EXPECT_EQ(s.keepLocked(bob), c.locked) << c.rules << " at " << qPrintable(c.now.timeText()) << " after "
                                               << c.activeMinutes << " min";
    }
}

// Neither schedule has any permitted hours, so both must lock at every one of the 1440 minutes. A
// start at 15:00 after the 13:00 end does not wrap round midnight. A Nightfold whose Uptime is
// switched off has no start to release it.
TEST_F(ScheduleTest, WithoutPermittedHoursKeepLockedHoldsAllDay)
{
    Schedule upTimeAfterNightfold;
    nightRule(upTimeAfterNightfold, 13, 0);
    upTimeAfterNightfold.Uptime = friday(15, 0);
    Schedule noUptime;
    nightRule(noUptime, 21, 0);
    noUptime.UptimeOn = false;

    for (int minute = 0; minute < 24 * 60; ++minute) {
        // Walks the Friday from midnight, minute * 60 seconds on.
        clock.set(friday(0, 0).addSeconds(minute * 60));
        EXPECT_TRUE(upTimeAfterNightfold.keepLocked(bob)) << "13:00/15:00 at " << qPrintable(clock.now().timeText());
        EXPECT_TRUE(noUptime.keepLocked(bob)) << "no Uptime at " << qPrintable(clock.now().timeText());
    }
}

// The rule that a time window allows no minute says exactly what keepLocked
// does over a whole day: locked at every minute, with no other rule to blame.
TEST_F(ScheduleTest, ATimeRuleAllowsNoMinuteExactlyWhenItLocksAllDay)
{
    struct Case {
        const char* rules;
        int fromHour, fromMinute, untilHour, untilMinute;
        Arrange extra;
        bool noMinute;
    };
    // The no-op extra. Comparing pointers with it further down picks out the cases that are plain
    // windows.
    const Arrange none = [](Schedule&) {};
    // A window allows some minute only when its start is strictly before its end on one day. For
    // example, 7:00-7:01 allows one minute, while 22:00-6:00, 7:00-0:00 and 7:00-7:00 allow none,
    // because the end is never read as falling on the next day. A forced lock, a disabled schedule
    // or a time rule switched off is not blamed on the window, so timeRuleAllowsNoMinute answers
    // false for those.
    const Case cases[] = {
        {"7:00-21:00", 7, 0, 21, 0, none, false},
        {"22:00-6:00", 22, 0, 6, 0, none, true},
        {"7:00-0:00 (meant as midnight)", 7, 0, 0, 0, none, true},
        {"7:00-7:00", 7, 0, 7, 0, none, true},
        {"7:00-7:01", 7, 0, 7, 1, none, false},
        {"0:00-23:59", 0, 0, 23, 59, none, false},
        {"13:00-15:00 start without end", 13, 0, 15, 0, [](Schedule& s) { s.UptimeOn = false; }, true},
        {"22:00-6:00, don't allow on purpose", 22, 0, 6, 0, [](Schedule& s) { s.forceLock = true; }, false},
        {"22:00-6:00, not enabled", 22, 0, 6, 0, [](Schedule& s) { s.Enabled = false; }, false},
        {"22:00-6:00, time rule off", 22, 0, 6, 0, [](Schedule& s) { s.NightfoldOn = s.UptimeOn = false; }, false},
    };
    for (const Case& c : cases) {
        Schedule s;
        // nightRule takes the end as Nightfold. Uptime is then moved to the case's start before
        // the extra setup runs.
        nightRule(s, c.untilHour, c.untilMinute);
        s.Uptime = friday(c.fromHour, c.fromMinute);
        c.extra(s);
        EXPECT_EQ(s.timeRuleAllowsNoMinute(), c.noMinute) << c.rules;
        // keepLocked is cross-checked only where the time rule decides. forceLock locks and a
        // disabled schedule never locks whatever the window says, and with NightfoldOn off there
        // is no window at all.
        if (s.NightfoldOn && !s.forceLock && s.Enabled) {
            bool lockedAllDay = true;
            // Stops at the first unlocked minute, since one such minute is enough to show the
            // window allows something.
            for (int minute = 0; minute < 24 * 60 && lockedAllDay; ++minute) {
                clock.set(friday(0, 0).addSeconds(minute * 60));
                lockedAllDay = s.keepLocked(bob);
            }
            EXPECT_EQ(lockedAllDay, c.noMinute) << c.rules;
        }
        // Only cases with no extra setup also check the static windowAllowsSomeMinute. It sees
        // hours and minutes alone and knows nothing of the flags.
        if (c.extra == none) {
            EXPECT_EQ(Schedule::windowAllowsSomeMinute(c.fromHour, c.fromMinute, c.untilHour, c.untilMinute), !c.noMinute)
                << c.rules;
        }
    }
}

// Test matches a moment against Nightfold by hour and minute alone, ignoring seconds, date and
// year. So 23:55 plus 15 minutes, landing on 00:10 of the next day, matches, while 00:09:59 and
// 00:11 do not.
TEST_F(ScheduleTest, TestComparesHourAndMinuteOnlyAcrossMidnight)
{
    Schedule s;
    s.Nightfold = friday(0, 10);
    const struct {
        LocalDateTime moment;
        bool matches;
    } cases[] = {
        {friday(23, 55).addSeconds(15 * 60), true},  // a warning 15 minutes ahead, from the evening before
        {LocalDateTime::fromParts(2027, 6, 1, 0, 10, 59), true},
        {friday(0, 11), false},
        {friday(1, 10), false},
        {friday(0, 9, 59), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(s.Test(c.moment), c.matches) << qPrintable(c.moment.toText());

    // Without an argument, Test reads the clock: 00:10:30 matches, and one minute later 00:11:30
    // no longer does.
    clock.set(LocalDateTime::fromParts(2026, 12, 12, 0, 10, 30));
    EXPECT_TRUE(s.Test());
    clock.advanceMinutes(1);
    EXPECT_FALSE(s.Test());
}

// Compare ignores Modified, compares Action without regard to case and Today by its date only, and
// compares every other field exactly, down to one second of Nightfold.
TEST_F(ScheduleTest, CompareLooksAtEveryRuleAndTodaysDateButNotModified)
{
    const struct {
        const char* change;
        Arrange apply;
        bool equal;
    } cases[] = {
        {"nothing", [](Schedule&) {}, true},
        {"Modified", [](Schedule& s) { s.Modified = true; }, true},
        {"Action in capitals", [](Schedule& s) { s.Action = QStringLiteral("LOG OUT"); }, true},
        {"Today later the same day", [](Schedule& s) { s.Today = friday(23, 59, 59); }, true},
        {"Today on the next day", [](Schedule& s) { s.Today = LocalDateTime::fromParts(2026, 12, 12); }, false},
        {"Action", [](Schedule& s) { s.Action = QStringLiteral("Switch Out"); }, false},
        {"Nightfold one second later", [](Schedule& s) { s.Nightfold = s.Nightfold.addSeconds(1); }, false},
        {"NightfoldOn", [](Schedule& s) { s.NightfoldOn = false; }, false},
        {"Enabled", [](Schedule& s) { s.Enabled = false; }, false},
        {"forceLock", [](Schedule& s) { s.forceLock = true; }, false},
        {"MaxOn", [](Schedule& s) { s.MaxOn = false; }, false},
        {"MaxUsage", [](Schedule& s) { s.MaxUsage = 2; }, false},
        {"Uptime", [](Schedule& s) { s.Uptime = s.Uptime.addSeconds(60); }, false},
        {"UptimeOn", [](Schedule& s) { s.UptimeOn = false; }, false},
    };
    Schedule base;
    nightRule(base, 21, 0);
    limitRule(base, 1.5);
    for (const auto& c : cases) {
        // Each change is applied to a copy of base and checked in both directions, so Compare must
        // give the same answer either way round.
        Schedule other = base;
        c.apply(other);
        EXPECT_EQ(base.Compare(other), c.equal) << c.change;
        EXPECT_EQ(other.Compare(base), c.equal) << c.change << " (reversed)";
    }
}

// Outdated needs both Modified and a Today whose date differs from the clock's Friday. An
// unmodified schedule is never outdated, even with a null Today. The same day and month a year
// earlier still counts as another day.
TEST_F(ScheduleTest, OutdatedOnlyForAnOverrideOfAnotherDay)
{
    const struct {
        bool modified;
        LocalDateTime today;
        bool outdated;
    } cases[] = {
        {false, LocalDateTime(), false},
        {false, LocalDateTime::fromParts(2026, 12, 10, 12, 0), false},
        {true, friday(0, 0), false},
        {true, friday(23, 59, 59), false},
        {true, LocalDateTime::fromParts(2026, 12, 10, 23, 59, 59), true},
        {true, LocalDateTime::fromParts(2026, 12, 12), true},
        {true, LocalDateTime::fromParts(2025, 12, 11, 12, 0), true},
    };
    for (const auto& c : cases) {
        Schedule s;
        s.Modified = c.modified;
        s.Today = c.today;
        EXPECT_EQ(s.Outdated(), c.outdated) << "Modified " << c.modified << ", Today " << qPrintable(c.today.toText());
    }
}

// Duplicate returns a new schedule, checked as non-null, that keeps every rule but drops Modified
// and stamps Today with the clock's current time. So the copy is not Outdated even though the
// original was set the day before.
TEST_F(ScheduleTest, DuplicateOfAnOverrideIsAPlainCopyStampedNow)
{
    Schedule override;
    nightRule(override, 21, 30);
    limitRule(override, 2.5);
    override.forceLock = true;
    override.Modified = true;
    override.Today = LocalDateTime::fromParts(2026, 12, 10, 8, 0);

    const auto copy = override.Duplicate();
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->Modified);
    EXPECT_EQ(copy->Today, clock.now());
    EXPECT_EQ(copy->Action, override.Action);
    EXPECT_EQ(copy->Nightfold, override.Nightfold);
    EXPECT_EQ(copy->Uptime, override.Uptime);
    EXPECT_EQ(copy->MaxUsage, 2.5);
    EXPECT_TRUE(copy->NightfoldOn && copy->UptimeOn && copy->Enabled && copy->forceLock && copy->MaxOn);
    EXPECT_FALSE(copy->Outdated());
}

TEST_F(ScheduleTest, ClearResetsTheRulesButKeepsToday)
{
    Schedule s;
    nightRule(s, 21, 0);
    limitRule(s, 1.5);
    s.forceLock = s.Modified = true;
    s.Today = LocalDateTime::fromParts(2026, 12, 10, 8, 0);
    // The clock moves before Clear, so finding the new time in Nightfold and Uptime proves Clear
    // reads the clock when it is called. Today meanwhile keeps the day the override was set.
    clock.advanceMinutes(90);

    s.Clear();
    EXPECT_TRUE(s.Action.isEmpty());
    EXPECT_FALSE(s.Enabled || s.NightfoldOn || s.UptimeOn || s.MaxOn || s.forceLock || s.Modified);
    EXPECT_EQ(s.MaxUsage, 0);
    EXPECT_EQ(s.Nightfold, clock.now());
    EXPECT_EQ(s.Uptime, clock.now());
    EXPECT_EQ(s.Today, LocalDateTime::fromParts(2026, 12, 10, 8, 0));
}

TEST_F(ScheduleTest, SaveWritesTheRecordAndStampsAnOverrideWithTheSavingMoment)
{
    Schedule s;
    nightRule(s, 21, 0);
    limitRule(s, 1.5);
    // A modified override dated the Thursday: saving must restamp it rather than keep the day it
    // was set.
    s.Modified = true;
    s.Today = LocalDateTime::fromParts(2026, 12, 10, 12, 0);  // set yesterday

    const QByteArray expected = hex("401c000000000000") + "Log Out" + hex("01010001")
        + hex("41ece8429a000000")      // Nightfold 2026-12-11 21:00
        + hex("01") + hex("41ece829fe000000")  // Uptime 07:00
        + hex("41ece832c8000000")      // Today: now, 12:00, not the day it was set
        + hex("01") + hex("3ff8000000000000");  // MaxUsage 1.5
    const QByteArray bytes = saved(s);
    EXPECT_EQ(bytes.toHex(), expected.toHex());
    // The fixed fields give 8 + 4 + 8 + 1 + 8 + 8 + 1 + 8 = 46 bytes; the other 7 are the Action
    // text "Log Out".
    EXPECT_EQ(bytes.size(), 46 + 7);
    EXPECT_EQ(s.Today, clock.now());

    Schedule loaded;
    // The clock moves on five minutes before loading. Compare still holds because it looks only at
    // Today's date, and the reader must be left with nothing unread.
    clock.advanceMinutes(5);
    SettingsReader reader(bytes);
    loaded.Load(reader);
    EXPECT_EQ(reader.bytesLeft(), 0);
    EXPECT_TRUE(loaded.Modified);
    EXPECT_TRUE(loaded.Compare(s));
}

TEST_F(ScheduleTest, SaveWritesZeroForRulesThatAreOffAndLoadGivesTheEpoch)
{
    Schedule s;
    s.Enabled = s.forceLock = true;  // times set but their rules off, not an override
    s.MaxUsage = 3;

    const QByteArray bytes = saved(s);
    // Nightfold and Uptime are written as eight zero bytes when their rule is off, and so is Today
    // when the schedule is not an override. MaxUsage is written in full even with MaxOn off. The
    // zeros read back as a default LocalDateTime.
    EXPECT_EQ(bytes.toHex(), (QByteArray(8, 0) + hex("01000100") + QByteArray(8, 0) + hex("00") + QByteArray(16, 0)
                              + hex("00") + hex("4008000000000000"))
                                 .toHex());

    Schedule loaded;
    SettingsReader reader(bytes);
    loaded.Load(reader);
    EXPECT_EQ(loaded.Today, LocalDateTime());
    EXPECT_EQ(loaded.Nightfold, LocalDateTime());
    EXPECT_EQ(loaded.Uptime, LocalDateTime());
    EXPECT_TRUE(loaded.Enabled && loaded.forceLock);
    EXPECT_EQ(loaded.MaxUsage, 3);
}

// Load counts a flag as true only when its byte is exactly 1, so the bytes 2 and 255 read as false
// and only forceLock, whose byte is 1, comes out true.
TEST_F(ScheduleTest, LoadTakesOnlyByteOneAsTrueAndKeepsUnreadFieldsOnDamage)
{
    // Action "x", flags 2, 1, 255, then the record ends in the middle of Nightfold.
    const QByteArray bytes = hex("3ff0000000000000") + "x" + hex("020001ff") + hex("41ece8");
    Schedule s;
    s.MaxUsage = 4;
    s.UptimeOn = true;
    const LocalDateTime before = s.Nightfold;

    SettingsReader reader(bytes);
    // The record stops three bytes into Nightfold. Load keeps what it read before that point,
    // leaves Nightfold and every later field as they were, marks the reader damaged and logs under
    // Schedule.Load.
    s.Load(reader);
    EXPECT_EQ(s.Action, QStringLiteral("x"));
    EXPECT_FALSE(s.Enabled);
    EXPECT_FALSE(s.Modified);
    EXPECT_TRUE(s.forceLock);
    EXPECT_FALSE(s.NightfoldOn);
    EXPECT_EQ(s.Nightfold, before);
    EXPECT_TRUE(s.UptimeOn);
    EXPECT_EQ(s.MaxUsage, 4);
    EXPECT_TRUE(reader.damaged());
    EXPECT_TRUE(debugLog.join(QLatin1Char('\n')).contains(QStringLiteral("Schedule.Load")));
}

// Warnings and locks call enforcement; the countdown is what Run shows on its own.
TEST_F(ScheduleTest, RunShowsTheCountdownInTheExactMinute)
{
    const Arrange night = [](Schedule& s) { nightRule(s, 21, 0); };
    const Arrange limit = [](Schedule& s) { limitRule(s, 1.5); };
    // By default the countdown shows exactly 2 minutes before the end: at 20:58 for 21:00, at
    // 23:59 for 00:01, or at 88 of 90 minutes. countMinutes 5 moves it to 20:55. A 0.51 h limit is
    // 30.6 minutes, dropped to 30, so the countdown shows at 28. A rule switched off, no Action,
    // or a huge limit with the lowest minute count shows none.
    const struct {
        const char* rules;
        Arrange arrange;
        LocalDateTime now;
        int activeMinutes;
        const char* countMinutes;  // nullptr: the default
        bool countdown;
    } cases[] = {
        {"time rule, 2 minutes before", night, friday(20, 58), 0, nullptr, true},
        {"time rule, 3 minutes before", night, friday(20, 57), 0, nullptr, false},
        {"time rule, 1 minute before", night, friday(20, 59), 0, nullptr, false},
        {"time rule at 00:01, the evening before", [](Schedule& s) { nightRule(s, 0, 1); }, friday(23, 59), 0, nullptr, true},
        {"time rule, countMinutes 5", night, friday(20, 55), 0, "5", true},
        {"time rule off", [](Schedule& s) { nightRule(s, 21, 0); s.NightfoldOn = false; }, friday(20, 58), 0, nullptr, false},
        {"no action", [](Schedule& s) { nightRule(s, 21, 0); s.Action.clear(); }, friday(20, 58), 0, nullptr, false},
        {"limit 1.5 h", limit, friday(12, 0), 88, nullptr, true},
        {"limit 1.5 h", limit, friday(12, 0), 87, nullptr, false},
        {"limit 1.5 h", limit, friday(12, 0), 89, nullptr, false},
        {"limit 0.51 h, fraction of a minute dropped", [](Schedule& s) { limitRule(s, 0.51); }, friday(12, 0), 28, nullptr, true},
        {"limit out of range", [](Schedule& s) { limitRule(s, 1e300); }, friday(12, 0), std::numeric_limits<int>::min(), nullptr, false},
    };
    for (const auto& c : cases) {
        // Each case starts with an empty log and default preferences, so a countMinutes set for
        // one case cannot reach the next.
        debugLog.clear();
        EasyPrefs::clear();
        if (c.countMinutes)
            EasyPrefs::SetPrefString(PrefKeys::countMinutes.name, QString::fromLatin1(c.countMinutes));
        Schedule s;
        c.arrange(s);
        clock.set(c.now);
        // Run is given a user who is both logged in and active, so only the rules and the clock
        // decide whether the countdown shows.
        bob.Active = bob.LoggedIn = true;
        bob.activeMinutes = c.activeMinutes;
        s.Run(bob);
        EXPECT_EQ(countdownShown(), c.countdown) << c.rules << " at " << qPrintable(c.now.timeText()) << " after "
                                                 << c.activeMinutes << " min";
    }
}

TEST_F(ScheduleTest, RunShowsNoCountdownWhenItIsSwitchedOff)
{
    // With displayCountdown off, Run at 20:58 writes nothing at all to the debug log, not only no
    // countdown line.
    EasyPrefs::SetPrefBoolean(PrefKeys::displayCountdown.name, false);
    Schedule s;
    nightRule(s, 21, 0);
    clock.set(friday(20, 58));
    bob.Active = bob.LoggedIn = true;
    s.Run(bob);
    EXPECT_TRUE(debugLog.isEmpty()) << qPrintable(debugLog.join(QLatin1Char('\n')));
}
