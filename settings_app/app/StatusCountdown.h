#pragma once

#include "base/LocalDateTime.h"

#include <QString>
#include <functional>
#include <optional>

class NightfoldUser;
class Schedule;

// What the locked main window's status line says about a user: the action
// to come and the time left until it, or else the user's restrictions.
class StatusCountdown {
public:
    // Finds the moment of a user's next action under a schedule, if any.
    using TargetFinder = std::function<std::optional<LocalDateTime>(const Schedule&, const NightfoldUser&)>;

    // Shown for an administrator, who has no rules.
    static QString adminText();

    // The earlier of the daily limit running out and the end of the allowed
    // hours; a time of day already passed this minute stays today.
    static std::optional<LocalDateTime> target(const Schedule& schedule, const NightfoldUser& user);

    // The status line for user, whose day schedule is up to date. findTarget
    // is asked only for the user at the desktop.
    static QString statusLine(NightfoldUser& user, const TargetFinder& findTarget);

    // The time of day that lies seconds after midnight, as "00:00:00": a
    // day or more wraps round the clock.
    static QString clockText(qint64 seconds);
};
