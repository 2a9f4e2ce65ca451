/*
 * Decides what the user sees from a status, refusing in turn one that is missing, belongs to
 * another uid, is stale, or was written more than a minute ahead of now. Each refusal gives
 * Unknown with a reason. Otherwise the state picks the kind and its line.
 */
#include "time_left/TimeLeftText.h"

namespace {
// A clock a little ahead of the agent's is no reason to distrust it.
constexpr qint64 kToleratedAheadSeconds = 60;

TimeLeftShown unknown(const QString& why)
{
    TimeLeftShown shown;
    shown.line = TimeLeftShown::unknownLine();
    shown.why = why;
    return shown;
}
}  // namespace

QString TimeLeftShown::unknownLine() { return QStringLiteral("Time left unknown."); }

TimeLeftShown TimeLeftShown::from(const std::optional<UserStatus>& status, uint uid, qint64 now, const QString& why)
{
    if (!status)
        return unknown(why.isEmpty() ? QStringLiteral("no status") : why);
    if (status->uid != uid)
        return unknown(QStringLiteral("the status is another user's"));
    // The comparison is strict: a status exactly staleAfterSeconds old is still shown.
    if (now - status->written > UserStatus::staleAfterSeconds)
        return unknown(QStringLiteral("the status is out of date: the agent has not run for a while"));
    // A status written up to 60 seconds ahead passes; one written 3600 seconds ahead is refused.
    if (status->written - now > kToleratedAheadSeconds)
        return unknown(QStringLiteral("the status was written after now: the clock was changed"));
    TimeLeftShown shown;
    switch (status->state) {
    case TimeLeft::State::Administrator:
        // The line stays empty, so nothing at all is shown.
        shown.kind = Kind::Nothing;
        break;
    case TimeLeft::State::NoLimit:
        shown.kind = Kind::NoLimit;
        shown.line = QStringLiteral("No limit today");
        break;
    case TimeLeft::State::Locked:
        shown.kind = Kind::Locked;
        shown.line = QStringLiteral("No time left now");
        break;
    case TimeLeft::State::Counting:
        shown.kind = Kind::Counting;
        // Partial minutes round up: 61 seconds gives (61 + 59) / 60 = 2. An end already passed
        // truncates toward zero and is clamped at 0.
        shown.minutes = std::max<qint64>(0, (status->ends - now + 59) / 60);
        shown.line = QStringLiteral("%1 %2 left today, until %3")
                         .arg(shown.minutes)
                         .arg(shown.minutes == 1 ? QStringLiteral("minute") : QStringLiteral("minutes"), status->until);
        break;
    }
    return shown;
}
