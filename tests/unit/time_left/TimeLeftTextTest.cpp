/*
 * Checks how TimeLeftShown::from turns a user's status into what he is shown, using a table of
 * cases. Each case pairs a status, or none, with how many seconds after writing it is read. It
 * then states the expected kind and line. Every case is read as uid 502 at kWritten plus that
 * offset.
 */
#include "time_left/TimeLeftText.h"
#include "tests/support/QStringPrinter.h"

#include <gtest/gtest.h>

namespace {
constexpr qint64 kWritten = 1'800'000'000;

// Only a Counting status gets minutes, an end and an "until" text; its end lies minutesToEnd
// minutes after kWritten, so 20 gives ends = kWritten + 1200.
UserStatus statusOf(TimeLeft::State state, qint64 minutesToEnd = 0, uint uid = 502)
{
    UserStatus status;
    status.user = QStringLiteral("bob");
    status.uid = uid;
    status.written = kWritten;
    status.state = state;
    if (state == TimeLeft::State::Counting) {
        status.minutes = minutesToEnd;
        status.ends = kWritten + minutesToEnd * 60;
        status.until = QStringLiteral("21:00");
    }
    return status;
}

TEST(TimeLeftText, TheUserIsToldHisDayOrThatItIsUnknownNeverAGuess)
{
    using S = TimeLeft::State;
    using K = TimeLeftShown::Kind;
    struct Case {
        const char* name;
        std::optional<UserStatus> status;
        qint64 secondsAfterWriting;
        K kind;
        QString line;
    };
    const QString unknown = QStringLiteral("Time left unknown.");
    const Case cases[] = {
        {"counting", statusOf(S::Counting, 20), 0, K::Counting, "20 minutes left today, until 21:00"},
        {"counting, read 90 seconds later", statusOf(S::Counting, 20), 90, K::Counting, "19 minutes left today, until 21:00"},
        {"one minute", statusOf(S::Counting, 1), 0, K::Counting, "1 minute left today, until 21:00"},
        {"the end passed before the next pass", statusOf(S::Counting, 1), 120, K::Counting, "0 minutes left today, until 21:00"},
        {"no rules today", statusOf(S::NoLimit), 0, K::NoLimit, "No limit today"},
        {"locked now", statusOf(S::Locked), 0, K::Locked, "No time left now"},
        {"administrator: nothing at all", statusOf(S::Administrator), 0, K::Nothing, QString()},
        {"no status", std::nullopt, 0, K::Unknown, unknown},
        {"stale", statusOf(S::Counting, 20), UserStatus::staleAfterSeconds + 1, K::Unknown, unknown},
        {"written in the future", statusOf(S::NoLimit), -3600, K::Unknown, unknown},
        {"another user's", statusOf(S::NoLimit, 0, 503), 0, K::Unknown, unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reader's uid is always 502, so the case built with uid 503 must come out Unknown.
        const TimeLeftShown shown = TimeLeftShown::from(c.status, 502, kWritten + c.secondsAfterWriting);
        EXPECT_EQ(shown.kind, c.kind);
        EXPECT_EQ(shown.line, c.line);
        // A reason is given exactly when the kind is Unknown, and never otherwise.
        EXPECT_EQ(shown.why.isEmpty(), c.kind != K::Unknown);
    }
}
}  // namespace
