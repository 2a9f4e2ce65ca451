#include "settings_app/app/StatusCountdown.h"

#include "model/NightfoldUser.h"
#include "model/Schedule.h"
#include "platform/Clock.h"

QString StatusCountdown::adminText() { return QStringLiteral("Admin user: No restrictions"); }

std::optional<LocalDateTime> StatusCountdown::target(const Schedule& schedule, const NightfoldUser& user)
{
    const LocalDateTime now = Clock::now();
    std::optional<LocalDateTime> limit;
    if (schedule.MaxOn)
        limit = user.maxDate;
    std::optional<LocalDateTime> nightfold;
    if (schedule.NightfoldOn) {
        const int hour = schedule.Nightfold.hour();
        const int minute = schedule.Nightfold.minute();
        nightfold = LocalDateTime::fromParts(now.year(), now.month(), now.day(), hour, minute, 0);
        // Within the same minute the target stays today, already passed by the seconds gone.
        if (hour < now.hour() || (hour == now.hour() && minute < now.minute()))
            nightfold = nightfold->addSeconds(86400);
    }
    if (!limit)
        return nightfold;
    if (!nightfold)
        return limit;
    return *limit < *nightfold ? limit : nightfold;
}

QString StatusCountdown::statusLine(NightfoldUser& user, const TargetFinder& findTarget)
{
    if (user.Enabled && !user.Disabled()) {
        if (!user.isCurrent)
            return user.Restrictions();
        const std::shared_ptr<Schedule> today = user.Today;
        const auto target = findTarget(*today, user);
        const LocalDateTime now = Clock::now();
        if (!target || now > *target)
            return user.Restrictions();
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
    return twoDigits(seconds / 3600 % 24) + QLatin1Char(':') + twoDigits(seconds / 60 % 60) + QLatin1Char(':') + twoDigits(seconds % 60);
}
