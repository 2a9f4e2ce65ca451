#include "model/TimeLeft.h"

#include "model/NightfoldUser.h"
#include "model/Schedule.h"
#include "model/SettingsStream.h"
#include "platform/Clock.h"

#include <algorithm>

namespace {
constexpr qint64 kDay = 86400;
}

std::optional<LocalDateTime> TimeLeft::nextEnd(const Schedule& schedule, std::optional<LocalDateTime> limitEnd,
                                               const LocalDateTime& now)
{
    std::optional<LocalDateTime> limit = schedule.MaxOn ? limitEnd : std::nullopt;
    std::optional<LocalDateTime> nightfold;
    if (schedule.NightfoldOn) {
        const int hour = schedule.Nightfold.hour();
        const int minute = schedule.Nightfold.minute();
        nightfold = LocalDateTime::fromParts(now.year(), now.month(), now.day(), hour, minute, 0);
        // Within the same minute the end stays today, already passed by the seconds gone.
        if (hour < now.hour() || (hour == now.hour() && minute < now.minute()))
            nightfold = nightfold->addSeconds(kDay);
    }
    if (!limit)
        return nightfold;
    if (!nightfold)
        return limit;
    return *limit < *nightfold ? limit : nightfold;
}

TimeLeft TimeLeft::of(NightfoldUser& user)
{
    TimeLeft left;
    if (user.isAdmin) {
        left.state = State::Administrator;
        return left;
    }
    user.GetSchedule();
    const Schedule& today = *user.Today;
    if (!user.Enabled)
        return left;
    if (user.Today->keepLocked(user)) {
        left.state = State::Locked;
        return left;
    }
    const LocalDateTime now = Clock::now();
    // Counted from this minute: the usage so far stands for the minutes up to now.
    // The minutes spent on the other computers of a shared store count too.
    const qint64 limitMinutes = qint64(clampToInt(today.MaxUsage * 60)) - user.usedMinutes();
    const std::optional<LocalDateTime> limitEnd =
        limitMinutes > 2 * kDay / 60 ? std::nullopt : std::optional(now.withSecondsZeroed().addSeconds(limitMinutes * 60));
    const std::optional<LocalDateTime> end = nextEnd(today, limitEnd, now);
    if (!end || end->totalSeconds() - now.totalSeconds() > kDay)
        return left;
    left.state = State::Counting;
    left.endsAt = *end;
    left.minutes = std::max<qint64>(0, (end->totalSeconds() - now.totalSeconds() + 59) / 60);
    return left;
}
