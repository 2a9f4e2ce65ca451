/*
 * Checks TimeLeft::of against a table of rules and clock times on the fixture's Friday. It also
 * checks that UserStatus turns a TimeLeft into text that UserStatus::parse reads back unchanged,
 * and that parse refuses damaged text. Each table case sets the fixture clock, then builds a
 * NightfoldUser whose weekday and weekend schedules are filled the same way. The garbled status
 * inputs are mostly made by editing the writer's own output or a shared valid header, so each
 * differs from valid text in a single way.
 */
#include "model/NightfoldUser.h"
#include "model/Schedule.h"
#include "model/TimeLeft.h"
#include "model/UserStatus.h"
#include "tests/support/CoreFixture.h"

#include <QTime>
#include <gtest/gtest.h>
#include <optional>

namespace {
// The fixture's Friday: weekday and weekend rules are made alike, so which one is in force does not matter.
LocalDateTime fridayAt(int hour, int minute, int second = 0) { return LocalDateTime::fromParts(2026, 12, 11, hour, minute, second); }

using TimeLeftTest = CoreFixture;

TEST_F(TimeLeftTest, EachKindOfDayGivesItsStateMinutesAndEnd)
{
    // One row of the table: the moment, the user's flags and rules, and the expected result.
    // minutes and ends are compared only when the expected state is Counting.
    struct Case {
        const char* name;
        LocalDateTime now;
        bool admin = false;
        bool forceLock = false;
        std::optional<QTime> until{};  // allowed from 07:00 until then
        std::optional<double> hours{};  // the daily limit
        int used = 0;
        // Left at its default, a case expects no limit.
        TimeLeft::State state = TimeLeft::State::NoLimit;
        qint64 minutes = 0;
        std::optional<LocalDateTime> ends{};
    };
    using S = TimeLeft::State;
    // Worked rows. "daily limit": 1.5 hours is 90 minutes, less 60 used leaves 30, so 20:40 plus
    // 30 ends at 21:10. "both, the limit first": at 20:00 the limit ends at 20:30 and the window
    // at 21:00, so the earlier end wins. "after the end" at exactly 21:00 is Locked, so the end
    // time itself is not allowed. At 20:40:30 the result is still 20 whole minutes, not 19.
    const Case cases[] = {
        {"no rules", fridayAt(20, 40), false, false, {}, {}, 0, S::NoLimit},
        {"administrator with rules", fridayAt(20, 40), true, false, QTime(21, 0), 1.0, 0, S::Administrator},
        {"may not log in today", fridayAt(20, 40), false, true, {}, {}, 0, S::Locked},
        {"between times", fridayAt(20, 40), false, false, QTime(21, 0), {}, 0, S::Counting, 20, fridayAt(21, 0)},
        {"between times, seconds gone round up", fridayAt(20, 40, 30), false, false, QTime(21, 0), {}, 0, S::Counting, 20,
         fridayAt(21, 0)},
        {"after the end", fridayAt(21, 0), false, false, QTime(21, 0), {}, 0, S::Locked},
        {"before the start", fridayAt(6, 59), false, false, QTime(21, 0), {}, 0, S::Locked},
        {"daily limit", fridayAt(20, 40), false, false, {}, 1.5, 60, S::Counting, 30, fridayAt(21, 10)},
        {"daily limit used up", fridayAt(20, 40), false, false, {}, 1.5, 90, S::Locked},
        {"both, the limit first", fridayAt(20, 0), false, false, QTime(21, 0), 1.5, 60, S::Counting, 30, fridayAt(20, 30)},
        {"both, the hours first", fridayAt(20, 40), false, false, QTime(21, 0), 1.5, 60, S::Counting, 20, fridayAt(21, 0)},
        {"a limit too large to run out", fridayAt(20, 40), false, false, {}, 1e12, 0, S::NoLimit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every expected minute count and end is measured from this moment.
        clock.set(c.now);
        NightfoldUser user;
        user.isAdmin = c.admin;
        user.activeMinutes = c.used;
        for (Schedule* s : {user.Weekdays.get(), user.Weekends.get()}) {
            s->Action = QStringLiteral("Log Out");
            s->forceLock = c.forceLock;
            // A time window needs both an end (Nightfold) and a start (Uptime), so both switches
            // follow whether the case has an end time.
            s->NightfoldOn = s->UptimeOn = c.until.has_value();
            if (c.until) {
                s->Nightfold = fridayAt(c.until->hour(), c.until->minute());
                s->Uptime = fridayAt(7, 0);
            }
            s->MaxOn = c.hours.has_value();
            // With no limit MaxUsage is 0, but MaxOn is false, so the 0 is never read as a limit.
            s->MaxUsage = c.hours.value_or(0);
            // A schedule is enabled whenever any rule is on. In "no rules" all are off, which
            // yields NoLimit.
            s->Enabled = c.forceLock || s->NightfoldOn || s->MaxOn;
        }
        const TimeLeft left = TimeLeft::of(user);
        EXPECT_EQ(left.state, c.state);
        if (c.state == S::Counting) {
            EXPECT_EQ(left.minutes, c.minutes);
            EXPECT_EQ(left.endsAt, c.ends);
        }
    }
}

TEST_F(TimeLeftTest, AStatusReadsBackAsWrittenAndAnythingElseIsRefused)
{
    clock.set(fridayAt(20, 40));
    TimeLeft counting;
    counting.state = TimeLeft::State::Counting;
    counting.minutes = 20;
    counting.endsAt = fridayAt(21, 0);
    const UserStatus status = UserStatus::of(QStringLiteral("bob"), 502, counting, fridayAt(20, 40));
    const QByteArray text = status.text();
    const std::optional<UserStatus> back = UserStatus::parse(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->user, QStringLiteral("bob"));
    EXPECT_EQ(back->uid, 502u);
    EXPECT_EQ(back->state, TimeLeft::State::Counting);
    EXPECT_EQ(back->minutes, 20);
    // ends and written differ by 1200, which is 20 minutes counted in seconds.
    EXPECT_EQ(back->ends - back->written, 20 * 60);
    EXPECT_EQ(back->until, QStringLiteral("21:00"));
    // A default TimeLeft must be written and read back as NoLimit.
    const QByteArray noLimit = UserStatus::of(QStringLiteral("carol"), 503, TimeLeft{}, fridayAt(20, 40)).text();
    ASSERT_TRUE(UserStatus::parse(noLimit));
    EXPECT_EQ(UserStatus::parse(noLimit)->state, TimeLeft::State::NoLimit);

    struct Garbled {
        const char* name;
        QByteArray bytes;
    };
    // A valid header and identity. The cases that build on it add only state lines, so the state
    // rules alone decide them.
    const QByteArray head = "nightfold-status 1\nuser bob\nuid 502\nwritten 100\n";
    const Garbled garbled[] = {
        {"empty", ""},
        {"cut short", text.left(text.size() - 4)},
        {"another format", QByteArray(text).replace("status 1", "status 2")},
        {"unknown state", head + "state plenty\n"},
        {"counting without its end", head + "state counting\nminutes 20\n"},
        {"a key twice", head + "state no-limit\nstate counting\n"},
        {"an extra key", head + "state no-limit\nminutes 20\n"},
        {"root's uid", QByteArray(noLimit).replace("uid 503", "uid 0")},
        {"a uid not a number", QByteArray(noLimit).replace("uid 503", "uid 5o3")},
        {"a negative number", QByteArray(text).replace("minutes 20", "minutes -20")},
        {"a name with a blank", QByteArray(noLimit).replace("user carol", "user carol x")},
        {"an end time out of the clock", QByteArray(text).replace("until 21:00", "until 25:00")},
        {"no line end", noLimit.chopped(1)},
        {"carriage returns", QByteArray(noLimit).replace('\n', "\r\n")},
        {"too long", noLimit + QByteArray(UserStatus::maxBytes, 'x') + '\n'},
    };
    // Each garbled input must be refused outright rather than read in part.
    for (const Garbled& g : garbled) {
        SCOPED_TRACE(g.name);
        EXPECT_FALSE(UserStatus::parse(g.bytes));
    }
}
}  // namespace
