/*
 * Exercises NightfoldUser against the fake clock, shell and system folder that CoreFixture
 * provides. It covers how GetSchedule builds today's schedule from the weekday and weekend rules,
 * and how an override lives and expires. It also covers the activity count and its daily reset,
 * the lock marker read from the directory record, and the byte layout Save writes and Load reads
 * back. Helpers build rules on fixed December 2026 days and round-trip a user through
 * SettingsWriter and SettingsReader the way the settings file is read. Tests that loop over cases
 * either build a user per pass or reset the state the passes would otherwise share.
 */
#include "model/EasyPrefs.h"
#include "model/Globals.h"
#include "model/NightfoldUser.h"
#include "model/Schedule.h"
#include "model/Sensing.h"
#include "model/SettingsStream.h"
#include "platform/SystemPaths.h"
#include "tests/support/CoreFixture.h"

#include <QBuffer>
#include <gtest/gtest.h>
#include <limits>

namespace {
// Every fixed moment here lies in December 2026, where the 10th to the 14th run Thursday to
// Monday, so the day number alone chooses which day type GetSchedule sees.
LocalDateTime december(int day, int hour = 12, int minute = 0, int second = 0)
{
    return LocalDateTime::fromParts(2026, 12, day, hour, minute, second);
}
const LocalDateTime thursday = december(10);
const LocalDateTime friday = december(11);
const LocalDateTime saturday = december(12);
const LocalDateTime sunday = december(13);
const LocalDateTime monday = december(14);

// Turns both time rules on; the nightfold and uptime moments are dated the 11th and given whole
// hours, with minutes and seconds zero.
void timeRule(Schedule& s, int nightfoldHour, int uptimeHour)
{
    s.Enabled = s.NightfoldOn = s.UptimeOn = true;
    s.Nightfold = december(11, nightfoldHour);
    s.Uptime = december(11, uptimeHour);
}

// Turns on the schedule and its daily limit; hours may be fractional, as 1.5 is in the Save test.
void limitRule(Schedule& s, double hours)
{
    s.Enabled = s.MaxOn = true;
    s.MaxUsage = hours;
}

// Compare without the date each schedule was made on.
bool sameRules(Schedule a, Schedule b)
{
    // Copying a's date into b leaves Compare to judge the rules alone; both schedules are taken by
    // value, so the callers' schedules keep their own dates.
    b.Today = a.Today;
    return a.Compare(b);
}

// Gives the exact bytes SettingsWriter produces for one number, used to build an expected settings
// file piece by piece.
QByteArray number(double value)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    SettingsWriter(buffer).writeNumber(value);
    return buffer.data();
}

QByteArray hex(const char* digits) { return QByteArray::fromHex(digits); }

// CoreFixture supplies the test clock, the fake shell, the captured debug log and a system folder
// of its own; bob is made anew for every test, with no rules turned on.
class NightfoldUserTest : public CoreFixture {
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        bob = std::make_shared<NightfoldUser>();
        bob->Name = QStringLiteral("bob");
    }

    // Serializes the whole user record into memory as it would stand in the settings file.
    QByteArray saved(NightfoldUser& user)
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        SettingsWriter writer(buffer);
        user.Save(writer);
        return buffer.data();
    }

    // As the settings file is read: the name first, then the rest of the record.
    std::shared_ptr<NightfoldUser> loaded(const QByteArray& record)
    {
        auto user = std::make_shared<NightfoldUser>();
        SettingsReader reader(record);
        // Load does not read the name itself, so it is taken off the front here, where Save wrote
        // it.
        user->Name = reader.readText();
        user->Load(reader);
        // Every byte Save wrote must be consumed; a record read short or long would shift every
        // record after it in the file.
        EXPECT_EQ(reader.bytesLeft(), 0);
        return user;
    }

    std::shared_ptr<NightfoldUser> bob;
};
}  // namespace

TEST_F(NightfoldUserTest, GetScheduleCopiesTheDaysRulesAndLetsEveningsBorrowTheOtherTimes)
{
    enum Rules { WeekdayRules, WeekendRules };
    // copyOf names the day type Today is copied from; nightfoldOf and limitOf name where its
    // nightfold time and usage limit come from. On a Friday with realWeekends on, Today copies the
    // weekday rules with their Log Out action but takes the weekend's 23:00 nightfold and 3-hour
    // limit. On a Sunday it is the reverse: weekend rules with the weekday 21:00 and 1 hour.
    const struct {
        const char* day;
        LocalDateTime now;
        bool realWeekends;
        bool weekdayTimeRule;
        bool weekendTimeRule;
        Rules copyOf;
        Rules nightfoldOf;
        Rules limitOf;
    } cases[] = {
        {"Monday", monday, true, true, true, WeekdayRules, WeekdayRules, WeekdayRules},
        {"Friday", friday, true, true, true, WeekdayRules, WeekendRules, WeekendRules},
        {"Friday, weekday time rule off", friday, true, false, true, WeekdayRules, WeekendRules, WeekendRules},
        {"Friday, weekend time rule off", friday, true, true, false, WeekdayRules, WeekdayRules, WeekendRules},
        {"Friday, realWeekends off", friday, false, true, true, WeekdayRules, WeekdayRules, WeekdayRules},
        {"Saturday", saturday, true, true, true, WeekendRules, WeekendRules, WeekendRules},
        {"Sunday", sunday, true, true, true, WeekendRules, WeekdayRules, WeekdayRules},
        {"Sunday, realWeekends off", sunday, false, true, true, WeekendRules, WeekendRules, WeekendRules},
    };
    for (const auto& c : cases) {
        // Prefs are cleared on each pass so that a row turning realWeekends off does not leak into
        // the next one.
        EasyPrefs::clear();
        if (!c.realWeekends)  // otherwise the default, on
            EasyPrefs::SetPrefBoolean(PrefKeys::realWeekends.name, false);
        clock.set(c.now);
        NightfoldUser user;
        timeRule(*user.Weekdays, 21, 7);
        // timeRule turned both time rules on; the row now decides whether they stay on.
        user.Weekdays->NightfoldOn = user.Weekdays->UptimeOn = c.weekdayTimeRule;
        limitRule(*user.Weekdays, 1);
        user.Weekdays->Action = QStringLiteral("Log Out");
        timeRule(*user.Weekends, 23, 9);
        user.Weekends->NightfoldOn = user.Weekends->UptimeOn = c.weekendTimeRule;
        limitRule(*user.Weekends, 3);
        user.Weekends->Action = QStringLiteral("Switch Out");
        const auto rules = [&](Rules which) { return which == WeekdayRules ? user.Weekdays : user.Weekends; };

        user.GetSchedule();
        // Starts from the copied day type, then swaps in the borrowed nightfold time and limit the
        // row expects.
        Schedule expected = *rules(c.copyOf);
        expected.Nightfold = rules(c.nightfoldOf)->Nightfold;
        expected.MaxUsage = rules(c.limitOf)->MaxUsage;
        EXPECT_TRUE(sameRules(*user.Today, expected)) << c.day;
        EXPECT_FALSE(user.Today->Modified) << c.day;
        // Today must be a separate object, so changing it for one day never alters the weekday or
        // weekend rules it came from.
        EXPECT_NE(user.Today, rules(c.copyOf)) << c.day << ": a copy, not the day type's own schedule";
        // Both day types have an enabled limit, so every row must leave the user enabled.
        EXPECT_TRUE(user.Enabled) << c.day;
    }
}

TEST_F(NightfoldUserTest, GetScheduleCopiesEnabled)
{
    // With no schedule turned on the user stays disabled; enabling the weekday rules with a forced
    // lock turns the user on at the next call.
    bob->GetSchedule();
    EXPECT_FALSE(bob->Enabled);
    bob->Weekdays->forceLock = bob->Weekdays->Enabled = true;
    bob->GetSchedule();
    EXPECT_TRUE(bob->Enabled);
}

TEST_F(NightfoldUserTest, AnOverrideForTodayIsKeptUnchanged)
{
    timeRule(*bob->Weekdays, 21, 7);
    timeRule(*bob->Weekends, 23, 9);
    // A modified Today dated the day the clock stands on counts as an override, and GetSchedule
    // keeps that same object even at 23:59.
    bob->Today->Modified = true;
    bob->Today->forceLock = bob->Today->Enabled = true;
    bob->Today->Today = december(11, 0, 0);
    const auto override = bob->Today;
    clock.set(december(11, 23, 59));

    bob->GetSchedule();
    EXPECT_EQ(bob->Today, override);
    EXPECT_FALSE(bob->Today->NightfoldOn);  // no Friday borrowing either
    EXPECT_TRUE(bob->Enabled);
    // The override's forced lock is what Disabled reports.
    EXPECT_TRUE(bob->Disabled());
}

TEST_F(NightfoldUserTest, AnOverrideSavedOnAnEarlierDayIsReplacedWhenRead)
{
    // The override is saved late on the 10th; what a later read does with it depends only on the
    // day the clock stands on at that read.
    timeRule(*bob->Weekdays, 21, 7);
    bob->Today->Modified = bob->Today->Enabled = bob->Today->forceLock = true;
    clock.set(december(10, 23, 59));
    const QByteArray record = saved(*bob);

    clock.set(december(10, 23, 59, 59));
    // One second before midnight the override still belongs to today and survives the read.
    auto sameDay = loaded(record);
    EXPECT_TRUE(sameDay->Today->Modified);
    EXPECT_TRUE(sameDay->Disabled());

    // At midnight it is stale: Load replaces it with a copy of Friday's weekday rules.
    clock.set(december(11, 0, 0));
    auto nextDay = loaded(record);
    EXPECT_FALSE(nextDay->Today->Modified);
    EXPECT_FALSE(nextDay->Disabled());
    EXPECT_TRUE(sameRules(*nextDay->Today, *bob->Weekdays));
}

TEST_F(NightfoldUserTest, ActivityIsASentenceInHoursAndMinutes)
{
    // Hours are always written as "hours", even for one, and a zero minutes part is left out: 75
    // minutes gives "1 hours, 15 minutes" and 60 gives "1 hours".
    const struct {
        int minutes;
        const char* text;
    } cases[] = {
        {0, "This user has not logged in today."},
        {5, "This user has been active for 5 minutes."},
        {60, "This user has been active for 1 hours."},
        {75, "This user has been active for 1 hours, 15 minutes."},
        {1440, "This user has been active for 24 hours."},
    };
    for (const auto& c : cases) {
        bob->activeMinutes = c.minutes;
        EXPECT_EQ(bob->Activity(), QString::fromLatin1(c.text)) << c.minutes;
    }
}

TEST_F(NightfoldUserTest, RestrictionsNameTheSchedulesWithRules)
{
    using Arrange = void (*)(NightfoldUser&);
    // Today is named only when it is a current override with rules of its own; a day type counts
    // when its rules or its forced lock are on. The override dated the 10th is ignored, because
    // the clock stands on a later day.
    const struct {
        const char* rules;
        Arrange arrange;
        const char* text;
    } cases[] = {
        {"none", [](NightfoldUser&) {}, "No restrictions in effect now."},
        {"override with its rules off, weekday rules",
         [](NightfoldUser& u) {
             u.Today->Modified = true;
             timeRule(*u.Weekdays, 21, 7);
         },
         "Restrictions for Weekdays."},
        {"weekdays and weekends",
         [](NightfoldUser& u) {
             limitRule(*u.Weekdays, 2);
             // A forced lock alone is enough for the weekend schedule to be listed.
             u.Weekends->forceLock = u.Weekends->Enabled = true;
         },
         "Restrictions for Weekdays, Weekends."},
        {"override with rules, weekends",
         [](NightfoldUser& u) {
             u.Today->Modified = true;
             limitRule(*u.Today, 1);
             limitRule(*u.Weekends, 2);
         },
         "Restrictions for Today, Weekends."},
        {"an override from yesterday",
         [](NightfoldUser& u) {
             u.Today->Modified = true;
             u.Today->forceLock = u.Today->Enabled = true;
             u.Today->Today = december(10);
         },
         "No restrictions in effect now."},
    };
    for (const auto& c : cases) {
        NightfoldUser user;
        c.arrange(user);
        EXPECT_EQ(user.Restrictions(), QString::fromLatin1(c.text)) << c.rules;
    }
}

TEST_F(NightfoldUserTest, CheckActivityResetsTheCountOnANewDayAndSavesAtOnce)
{
    // activeDay holds only a day of the month, so a reset follows whenever it differs from
    // today's. For example, 31 against January 1st resets, 11 against January 11th does not, and
    // 0, a new account, resets.
    const struct {
        int activeDay;
        LocalDateTime now;
        bool reset;
    } cases[] = {
        {0, friday, true},  // a new account
        {10, friday, true},
        {11, december(11, 23, 59), false},
        {31, LocalDateTime::fromParts(2027, 1, 1, 0, 0), true},
        {11, LocalDateTime::fromParts(2027, 1, 11), false},  // only the day of the month counts
    };
    // bob must be among the global users, since a reset writes the whole settings file with every
    // user in it.
    Globals::Users.append(bob);
    for (const auto& c : cases) {
        // Removing the file on each pass lets a pass without a reset show that nothing was
        // written.
        QFile::remove(SystemPaths::resolve(SystemPaths::settingsFile));
        debugLog.clear();
        clock.set(c.now);
        bob->activeDay = c.activeDay;
        bob->activeMinutes = 50;

        bob->CheckActivity(clock.now());
        EXPECT_EQ(bob->activeMinutes, c.reset ? 0 : 50) << c.activeDay;
        // On reset the day becomes today's day of the month; otherwise it stays as it was.
        EXPECT_EQ(bob->activeDay, c.reset ? c.now.day() : c.activeDay);
        EXPECT_EQ(debugLog, c.reset ? QStringList{QStringLiteral("Resetting time for \"bob\"...")} : QStringList())
            << c.activeDay;
        // The real moment the day that began ends (the clock's zone is UTC).
        const QByteArray dayEnds = QByteArray::number(LocalDateTime::fromDateAndTime(c.now.date().addDays(1), QTime(0, 0)).totalSeconds());
        // One settings entry: the key's length (10, the length of dayEndsUTC), the key, the
        // value's length, then the value as decimal text.
        const QByteArray dayEndsEntry = number(10) + "dayEndsUTC" + number(dayEnds.size()) + dayEnds;
        // A reset saves at once: the file holds a one, the dayEndsUTC entry, another one, then
        // bob's record exactly as Save writes it.
        if (c.reset)
            EXPECT_EQ(readSystemFile(SystemPaths::settingsFile), number(1) + dayEndsEntry + number(1) + saved(*bob)) << c.activeDay;
        else
            EXPECT_FALSE(systemFileExists(SystemPaths::settingsFile)) << c.activeDay;
    }
}

TEST_F(NightfoldUserTest, UpdateActivityCountsOneMinuteAndMarksTheUserActive)
{
    // Each call adds one minute and marks the user active.
    bob->UpdateActivity();
    EXPECT_EQ(bob->activeMinutes, 1);
    EXPECT_TRUE(bob->Active);
    // At the largest int the count stays put instead of overflowing.
    bob->activeMinutes = std::numeric_limits<int>::max();
    bob->UpdateActivity();
    EXPECT_EQ(bob->activeMinutes, std::numeric_limits<int>::max());
}

// Newer systems lock through the authentication authority, 10.2 through the
// password: each pass asks sw_vers which one it runs on.
TEST_F(NightfoldUserTest, LockedOutFollowsTheLockMarkerOfTheSystemVersion)
{
    // On 10.3 only the presence of an authentication_authority key counts, its name matched in any
    // case, and the password is ignored. On 10.2 only the password counts: the user is locked when
    // it equals the marker in either case, and the authority key is ignored.
    const struct {
        const char* version;
        const char* record;
        bool locked;
    } cases[] = {
        {"10.3.9", "name: bob\nauthentication_authority: ;ShadowHash;\npasswd: ********\n", false},
        {"10.3.9", "name: bob\nAuthentication_Authority: ;ShadowHash;\n", false},
        {"10.3.9", "name: bob\npasswd: ********\n", true},
        {"10.3.9", "name: bob\nold_authority: ;ShadowHash;\n", true},
        {"10.3.9", "name: bob\npasswd: uauudt_lmk\nauthentication_authority: ;ShadowHash;\n", false},
        {"10.2.8", "name: bob\npasswd: aB3dE6gH9kLmN\n", false},
        {"10.2.8", "name: bob\npasswd: uauudt_lmk\n", true},
        {"10.2.8", "name: bob\npasswd: UAUUDT_LMK\n", true},
        {"10.2.8", "name: bob\nauthentication_authority: ;ShadowHash;\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + c.record);
        // Forgets the system version found before, so that each pass asks sw_vers again.
        Globals::resetForNewProcess();
        // A fresh shell drops the commands recorded by the previous pass.
        shell = FakeShell();
        shell.answer(QStringLiteral("sw_vers"),
                     QStringLiteral("ProductName:\tMac OS X\nProductVersion:\t%1\n").arg(QLatin1String(c.version)));
        NightfoldUser user{UserClass(QString::fromLatin1(c.record))};
        EXPECT_EQ(user.LockedOut, c.locked);
        // Construction runs exactly one command, the version query.
        EXPECT_EQ(shell.commands, QStringList{QStringLiteral("sw_vers")});
        EXPECT_EQ(Methods::isJaguar(), QLatin1String(c.version).startsWith(QLatin1String("10.2")));
    }
    // No pass may log anything, whatever its record holds.
    EXPECT_TRUE(debugLog.isEmpty()) << qPrintable(debugLog.join(QLatin1Char('\n')));
}

TEST_F(NightfoldUserTest, RebuildingFromTheDirectoryKeepsTheSchedulesAndCopiesTheRecord)
{
    NightfoldUser user(UserClass(QStringLiteral("name: bob\nrealname: Bob\nuid: 501\n")));
    EXPECT_EQ(user.Name, QStringLiteral("bob"));
    EXPECT_EQ(user.UID, QStringLiteral("501"));
    // The record carries neither an authentication_authority nor a password, which counts as
    // locked on both system versions.
    EXPECT_TRUE(user.LockedOut);
    const auto weekdays = user.Weekdays;
    const auto today = user.Today;

    UserClass unlocked(QStringLiteral("name: bob\nrealname: Robert\nauthentication_authority: ;ShadowHash;\n"));
    // constructFrom replaces what comes from the record but keeps the schedule objects, so rules
    // and overrides survive a directory refresh.
    user.constructFrom(unlocked);
    EXPECT_FALSE(user.LockedOut);
    EXPECT_EQ(user.RealName, QStringLiteral("Robert"));
    EXPECT_EQ(user.Weekdays, weekdays);
    EXPECT_EQ(user.Today, today);

    // Changing the source record afterwards must not reach the user.
    unlocked.Properties->set(QStringLiteral("realname"), QStringLiteral("changed"));
    EXPECT_EQ(user.GetValue(QStringLiteral("realname")), QStringLiteral("Robert"));  // a copy, not shared

    user.LockedOut = true;
    // With no properties to read, the lock state is left as it was.
    user.constructFrom(UserClass());  // a record without properties
    EXPECT_TRUE(user.LockedOut);
}

TEST_F(NightfoldUserTest, CountdownOnlyForTheActiveUser)
{
    // Where the settings application lies when it is not found by creator code.
    writeSystemFile(QStringLiteral("/Applications/Nightfold.app/Contents/Info.plist"), "<plist/>");
    EasyPrefs::SetPrefString(PrefKeys::appLocation.name, QStringLiteral("/Applications/Nightfold.app"));

    // An inactive user gets no countdown: nothing is logged and no command runs.
    bob->Countdown();
    EXPECT_TRUE(debugLog.isEmpty());
    EXPECT_TRUE(shell.commands.isEmpty());

    bob->Active = true;
    bob->Countdown();
    EXPECT_EQ(debugLog, QStringList{QStringLiteral("Displaying Countdown for \"bob\"...")});
    // The countdown opens the application at the quoted path stored in appLocation.
    EXPECT_EQ(shell.commands, QStringList{QStringLiteral("/usr/bin/open \"/Applications/Nightfold.app\"")});
}

TEST_F(NightfoldUserTest, RunLeavesAnAdministratorAlone)
{
    timeRule(*bob->Weekdays, 12, 7);  // the lock minute is now
    bob->Weekdays->Action = QStringLiteral("Log Out");
    bob->GetSchedule();
    // The lock minute is reached and the user is logged in and active, yet an administrator is
    // left as he is.
    bob->isAdmin = bob->LoggedIn = bob->Active = true;
    const auto today = bob->Today;

    bob->Run();
    // Run does not even refresh Today for an administrator: the pointer still holds the same
    // object.
    EXPECT_EQ(bob->Today, today);
    EXPECT_FALSE(bob->LockedOut);
    EXPECT_TRUE(debugLog.isEmpty()) << qPrintable(debugLog.join(QLatin1Char('\n')));
    EXPECT_TRUE(shell.commands.isEmpty());
}

TEST_F(NightfoldUserTest, RunForAUserNotLoggedInOnlyRefreshesToday)
{
    timeRule(*bob->Weekdays, 12, 7);
    bob->Weekdays->Action = QStringLiteral("Log Out");
    bob->GetSchedule();
    const auto before = bob->Today;
    // Changing the weekday rules after GetSchedule shows whether Run builds Today again.
    bob->Weekdays->forceLock = true;  // changed since the last evaluation

    bob->Run();
    // A user who is not logged in gets a fresh copy of today's rules, with the new forced lock,
    // but no action is taken.
    EXPECT_NE(bob->Today, before);
    EXPECT_TRUE(bob->Today->forceLock);
    EXPECT_TRUE(bob->Enabled);
    EXPECT_FALSE(bob->LockedOut);
    EXPECT_TRUE(debugLog.isEmpty()) << qPrintable(debugLog.join(QLatin1Char('\n')));
    EXPECT_TRUE(shell.commands.isEmpty());
}

TEST_F(NightfoldUserTest, SaveWritesTheWholeRecordAndLoadReadsItBack)
{
    bob->activeMinutes = 75;
    bob->activeDay = 11;
    timeRule(*bob->Weekdays, 21, 7);
    limitRule(*bob->Weekdays, 1.5);
    bob->Weekdays->Action = QStringLiteral("Log Out");
    bob->Weekends->forceLock = bob->Weekends->Enabled = true;

    // The record begins with the name, activeMinutes and activeDay, then holds Today, Weekdays and
    // Weekends in that order.
    const QByteArray head = hex("4008000000000000") + "bob" + hex("4052c00000000000") + hex("0b");  // bob, 75, 11
    // Today's schedule with nothing set.
    const QByteArray blank(46, 0);
    const QByteArray weekdays = hex("401c000000000000") + "Log Out" + hex("01000001") + hex("41ece8429a000000")
        + hex("01") + hex("41ece829fe000000") + QByteArray(8, 0) + hex("01") + hex("3ff8000000000000");
    const QByteArray weekends = QByteArray(8, 0) + hex("01000100") + QByteArray(34, 0);
    const QByteArray record = saved(*bob);
    EXPECT_EQ(record.toHex(), (head + blank + weekdays + weekends).toHex());
    // A schedule with an empty action takes 46 bytes, and the weekday one is 7 longer for the text
    // Log Out, so the record is 20 + 46 + 53 + 46 = 165 bytes.
    EXPECT_EQ(record.size(), 11 + 8 + 1 + 46 + 53 + 46);

    auto back = loaded(record);
    EXPECT_EQ(back->Name, QStringLiteral("bob"));
    EXPECT_EQ(back->activeMinutes, 75);
    EXPECT_EQ(back->activeDay, 11);
    // The weekend's forced lock makes the user enabled after the read.
    EXPECT_TRUE(back->Enabled);
    // Friday: today's rules became a copy of the weekday rules.
    EXPECT_EQ(saved(*back).toHex(), (head + weekdays + weekdays + weekends).toHex());
}

TEST_F(NightfoldUserTest, LoadSetsWhenTheLimitRunsOut)
{
    // A limit so large that its minutes pass the largest int is held at that count instead of
    // overflowing.
    const struct {
        double maxUsage;
        int activeMinutes;
        LocalDateTime maxDate;
    } cases[] = {
        {1.5, 75, december(11, 12, 15)},
        {0, 30, december(11, 11, 30)},
        // A limit that is not a number reads as the shortest, half an hour.
        {std::numeric_limits<double>::quiet_NaN(), 10, december(11, 12, 20)},
        {1e300, 0, december(11, 12, 0).addSeconds(qint64(std::numeric_limits<int>::max()) * 60)},
    };
    // The clock stands at 12:00:30, so the weekday limit applies and the seconds are dropped;
    // maxDate is noon plus the limit in minutes less activeMinutes. For 1.5 hours and 75 minutes
    // that is 90 - 75 = 15, giving 12:15; a zero limit with 30 minutes used gives 11:30, in the
    // past.
    clock.set(december(11, 12, 0, 30));
    for (const auto& c : cases) {
        bob->Weekdays->MaxUsage = c.maxUsage;
        bob->activeMinutes = c.activeMinutes;
        EXPECT_EQ(loaded(saved(*bob))->maxDate, c.maxDate) << c.maxUsage;
    }
}
