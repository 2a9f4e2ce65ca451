/*
 * Tests the status line's countdown for the user at the desktop. `target` picks the earlier of two
 * moments: the daily limit's maxDate when MaxOn is set, and the end of the allowed hours when
 * NightfoldOn is set. The end of hours is placed on today, or on tomorrow once its minute has
 * passed. `statusLine` asks a target finder, passed in, only when a countdown can apply. Otherwise
 * it falls back to fixed lines. `clockText` formats the seconds left.
 */
#include "model/NightfoldUser.h"
#include "model/Schedule.h"
#include "settings_app/app/StatusCountdown.h"
#include "tests/support/CoreFixture.h"

namespace {
// A Wednesday: the weekday rules are in force all day.
LocalDateTime wednesdayAt(int hour, int minute, int second = 0) { return LocalDateTime::fromParts(2026, 12, 9, hour, minute, second); }

using StatusCountdownTest = CoreFixture;

TEST_F(StatusCountdownTest, TheTargetIsTheEarlierOfTheLimitAndTheEndOfTheHours)
{
    struct Case {
        const char* name;
        std::optional<QTime> limit;  // maxDate today, with MaxOn
        std::optional<QTime> until;  // Nightfold, with NightfoldOn
        std::optional<LocalDateTime> target;
    };
    const Case cases[] = {
        {"neither", std::nullopt, std::nullopt, std::nullopt},
        {"end of hours later today", std::nullopt, QTime(21, 0), wednesdayAt(21, 0)},
        {"end of hours passed: tomorrow", std::nullopt, QTime(19, 59), LocalDateTime::fromParts(2026, 12, 10, 19, 59)},
        {"end of hours this minute: today", std::nullopt, QTime(20, 0), wednesdayAt(20, 0)},
        {"limit alone", QTime(20, 30), std::nullopt, wednesdayAt(20, 30)},
        {"limit first", QTime(20, 30), QTime(21, 0), wednesdayAt(20, 30)},
        {"end of hours first", QTime(22, 0), QTime(21, 0), wednesdayAt(21, 0)},
    };
    // The time 20:00:30 lies inside the 20:00 minute. That is why an end of hours at 20:00 still
    // counts as today.
    clock.set(wednesdayAt(20, 0, 30));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NightfoldUser user;
        Schedule schedule;
        // Only the time of day of a rule counts, never its date.
        schedule.Nightfold = LocalDateTime::fromParts(2026, 11, 2, 23, 59, 59);
        if (c.until) {
            schedule.NightfoldOn = true;
            // The 45 seconds are dropped: an end of hours at 21:00 gives a target of exactly
            // 21:00:00.
            schedule.Nightfold = LocalDateTime::fromParts(2026, 11, 2, c.until->hour(), c.until->minute(), 45);
        }
        // This 20:10 has no effect without MaxOn. For example, "end of hours later today" yields
        // 21:00, not 20:10.
        user.maxDate = wednesdayAt(20, 10);
        if (c.limit) {
            schedule.MaxOn = true;
            user.maxDate = wednesdayAt(c.limit->hour(), c.limit->minute());
        }
        // An end of hours at 19:59 is already past at 20:00:30, so the target moves to 19:59 on
        // December 10.
        EXPECT_EQ(StatusCountdown::target(schedule, user), c.target);
    }
}

TEST_F(StatusCountdownTest, TheLineCountsDownForTheUserAtTheDesktopOnly)
{
    struct Case {
        const char* name;
        LocalDateTime now;
        bool current, admin, forceLock;
        std::optional<QTime> until;
        QString line;
        int targetsAsked;
    };
    const QString restrictions = QStringLiteral("Restrictions for Weekdays.");
    const Case cases[] = {
        {"counting down", wednesdayAt(20, 59, 30), true, false, false, QTime(21, 0), "Log Out in 00:00:30", 1},
        {"the moment itself", wednesdayAt(21, 0, 0), true, false, false, QTime(21, 0), "Log Out in 00:00:00", 1},
        {"passed this minute", wednesdayAt(21, 0, 10), true, false, false, QTime(21, 0), restrictions, 1},
        {"passed: tomorrow's", wednesdayAt(21, 1, 0), true, false, false, QTime(21, 0), "Log Out in 23:59:00", 1},
        {"not at the desktop", wednesdayAt(20, 0), false, false, false, QTime(21, 0), restrictions, 0},
        {"may not log in today", wednesdayAt(20, 0), true, false, true, std::nullopt, restrictions, 0},
        {"no rules", wednesdayAt(20, 0), true, false, false, std::nullopt, "No restrictions in effect now.", 0},
        {"an administrator", wednesdayAt(20, 0), true, true, false, std::nullopt, "Admin user: No restrictions", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clock.set(c.now);
        NightfoldUser user;
        user.isCurrent = c.current;
        user.isAdmin = c.admin;
        Schedule& rules = *user.Weekdays;
        rules.Action = QStringLiteral("Log Out");
        rules.forceLock = c.forceLock;
        rules.NightfoldOn = c.until.has_value();
        if (c.until)
            rules.Nightfold = wednesdayAt(c.until->hour(), c.until->minute());
        rules.Enabled = rules.forceLock || rules.NightfoldOn;
        // `GetSchedule` fills `user.Today`, which `findTarget` expects to be given.
        user.GetSchedule();  // as the caption update does first

        int asked = 0;
        // This counts the calls. Only the current, non-administrator user with allowed hours is
        // asked for a target. The forceLock, no-rules and administrator lines come without a call.
        const auto findTarget = [&](const Schedule& schedule, const NightfoldUser& owner) {
            ++asked;
            EXPECT_EQ(&schedule, user.Today.get());
            EXPECT_EQ(&owner, &user);
            return StatusCountdown::target(schedule, owner);
        };
        // At 21:00:10 the target is 21:00 today, which is already behind now. The line therefore
        // falls back to the restrictions instead of showing a negative time.
        EXPECT_EQ(StatusCountdown::statusLine(user, findTarget), c.line);
        EXPECT_EQ(asked, c.targetsAsked);
    }
}

// DetermineTarget gives none when it fails: the line falls back to the restrictions.
TEST_F(StatusCountdownTest, WithoutATargetTheLineShowsTheRestrictions)
{
    clock.set(wednesdayAt(20, 0));
    NightfoldUser user;
    user.isCurrent = true;
    user.Weekdays->Enabled = user.Weekdays->MaxOn = true;
    user.Weekdays->MaxUsage = 2;
    user.GetSchedule();
    // The limit rules are enabled here, so the fallback comes from the empty target and not from
    // an absence of rules.
    EXPECT_EQ(StatusCountdown::statusLine(user, [](const Schedule&, const NightfoldUser&) { return std::optional<LocalDateTime>(); }),
              "Restrictions for Weekdays.");
}

TEST_F(StatusCountdownTest, TheTimeLeftReadsAsAClockThatWrapsAtADay)
{
    struct Case {
        qint64 seconds;
        QString text;
    };
    // Whole days are dropped. For example, 86400 + 3660 = 90060 seconds leaves 3660, which reads
    // as 01:01:00.
    const Case cases[] = {
        {0, "00:00:00"}, {30, "00:00:30"}, {3599, "00:59:59"}, {5400, "01:30:00"}, {86399, "23:59:59"}, {86400 + 3660, "01:01:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StatusCountdown::clockText(c.seconds), c.text) << c.seconds;
}
}  // namespace
