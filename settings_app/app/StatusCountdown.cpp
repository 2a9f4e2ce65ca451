/*
 * Builds the status line for one user. statusLine chooses between the administrator text, the
 * user's restrictions and a countdown. For the countdown it asks the given finder for the target
 * and formats the seconds left with clockText.
 */
#include "settings_app/app/StatusCountdown.h"

#include "model/NightfoldUser.h"
#include "model/Schedule.h"
#include "model/TimeLeft.h"
#include "platform/Clock.h"

QString StatusCountdown::adminText() { return QStringLiteral("Admin user: No restrictions"); }

std::optional<LocalDateTime> StatusCountdown::target(const Schedule& schedule, const NightfoldUser& user)
{
    return TimeLeft::nextEnd(schedule, user.maxDate, Clock::now());
}

QString StatusCountdown::statusLine(NightfoldUser& user, const TargetFinder& findTarget)
{
    if (user.Enabled && !user.Disabled()) {
        if (!user.isCurrent)
            return user.Restrictions();
        const std::shared_ptr<Schedule> today = user.Today;
        const auto target = findTarget(*today, user);
        const LocalDateTime now = Clock::now();
        // With no target, or once the target has passed, the restrictions stand in for the
        // countdown.
        if (!target || now > *target)
            return user.Restrictions();
        // Whole seconds between the two moments, e.g. 3725 seconds left reads as "Action in
        // 01:02:05".
        return today->Action + QStringLiteral(" in ") + clockText(target->totalSeconds() - now.totalSeconds());
    }
    if (user.Disabled())
        return user.Restrictions();
    if (user.isAdmin)
        return adminText();
    return user.Restrictions();
}

QString StatusCountdown::clockText(qint64 seconds)
{
    const auto twoDigits = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    // Example: 90061 seconds is 25 h 1 min 1 s, and 25 % 24 = 1, so it reads "01:01:01".
    return twoDigits(seconds / 3600 % 24) + QLatin1Char(':') + twoDigits(seconds / 60 % 60) + QLatin1Char(':') + twoDigits(seconds % 60);
}
