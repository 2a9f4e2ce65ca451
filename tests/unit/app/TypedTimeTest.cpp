/*
 * Checks TypedTime's three entry points on table-driven cases: read turns typed text into a QTime
 * or into nothing, mayBecomeTime judges whether partial input can still grow into a time, and
 * shown formats a time back as text.
 */
#include "settings_app/app/TypedTime.h"
#include "tests/support/QStringPrinter.h"

#include <gtest/gtest.h>

namespace {
TEST(TypedTimeTest, WhatReadsAsATimeBecomesThatTime)
{
    struct Case {
        const char* typed;
        int hour;
        int minute;
    };
    // Three or four bare digits split into an hour and the last two digits as minutes, and with am
    // or pm twelve becomes hour 0 or 12, so "1230a" gives 0:30.
    const Case cases[] = {
        {"8:15", 8, 15},   {"08:15", 8, 15}, {"815", 8, 15},    {"0815", 8, 15},  {"8.15", 8, 15},
        {"20:05", 20, 5},  {"2005", 20, 5},  {" 21:05 ", 21, 5}, {"8", 8, 0},      {"0", 0, 0},
        {"23:59", 23, 59}, {"8:15 pm", 20, 15}, {"8:15PM", 20, 15}, {"8 a.m.", 8, 0}, {"12am", 0, 0},
        {"12 pm", 12, 0},  {"1230a", 0, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto time = TypedTime::read(QString::fromUtf8(c.typed));
        ASSERT_TRUE(time.has_value());
        EXPECT_EQ(*time, QTime(c.hour, c.minute));
    }
}

TEST(TypedTimeTest, AnythingElseIsNoTime)
{
    // Minutes need exactly two digits, and with am or pm the hour must lie from 1 to 12, so "8:5",
    // "13pm" and "0am" all fail.
    for (const char* typed : {"", " ", "24:00", "8:60", "8:5", "8:155", "12345", ":15", "8:", "8::15", "0:15:00", "13pm",
                              "0am", "8 15", "eight", "8h15", "-8:15", "8,15"}) {
        SCOPED_TRACE(typed);
        EXPECT_FALSE(TypedTime::read(QString::fromUtf8(typed)).has_value());
    }
}

TEST(TypedTimeTest, OnlyTheCharactersOfATimeMayBeTyped)
{
    for (const char* partial : {"", "2", "21:", "8.", "8:15 p", "8:15 a.m", "12 PM"})
        EXPECT_TRUE(TypedTime::mayBecomeTime(QString::fromUtf8(partial))) << partial;
    for (const char* never : {"x", "8h", "8,15", "-8", "8/15"})
        EXPECT_FALSE(TypedTime::mayBecomeTime(QString::fromUtf8(never))) << never;
}

TEST(TypedTimeTest, TimesShowAsHoursAndTwoDigitMinutes)
{
    EXPECT_EQ(TypedTime::shown(QTime(8, 5)), "8:05");
    EXPECT_EQ(TypedTime::shown(QTime(0, 0)), "0:00");
    EXPECT_EQ(TypedTime::shown(QTime(23, 59)), "23:59");
}
}  // namespace
