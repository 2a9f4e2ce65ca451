#pragma once

#include "base/LocalDateTime.h"

#include <optional>

class NightfoldUser;
class Schedule;

// How much of the day a user has left: the one place that works out when the
// allowed time ends, for the administrator's countdown and the user's own
// status alike.
struct TimeLeft {
    enum class State {
        Administrator,  // no rules hold him
        NoLimit,        // no rule today
        Locked,         // the rules keep him out now
        Counting,       // minutes left until endsAt
    };
    State state = State::NoLimit;
    qint64 minutes = 0;     // Counting: whole minutes left, rounded up
    LocalDateTime endsAt;   // Counting: the moment the allowed time ends

    // The moment of the next action under schedule: the earlier of the daily
    // limit running out (limitEnd, when the limit is on) and the end of the
    // allowed hours. A time of day already passed this minute stays today;
    // one passed before moves to tomorrow.
    static std::optional<LocalDateTime> nextEnd(const Schedule& schedule, std::optional<LocalDateTime> limitEnd,
                                                const LocalDateTime& now);

    // The user's day now, his usage counted so far; brings his day schedule
    // up to date. An end more than a day away (a limit too large to run out)
    // is no limit.
    static TimeLeft of(NightfoldUser& user);
};
