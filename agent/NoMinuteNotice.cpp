/*
 * Gathers, for each managed non-administrator, every stored rule set whose time rule lets no
 * minute through, and logs one sentence for each that the log does not already hold with today's
 * date. The weekday and weekend sets are always checked, and today's set only in some cases. All
 * sentences are built first so the log's end is read only once. Because each sentence carries the
 * user's name and the window's times, changing the times gives new text, which is logged again the
 * same day.
 */
#include "agent/NoMinuteNotice.h"

#include "agent/AgentApp.h"
#include "base/StringStuff.h"
#include "log/ErrorAndLoggingGlobals.h"
#include "model/Globals.h"
#include "model/NightfoldUser.h"
#include "model/Schedule.h"

namespace {
QString hourMinute(const LocalDateTime& time)
{
    // The hour is unpadded and the minute is padded to two digits, so 9:05 gives "9:05" and 21:00
    // gives "21:00".
    return QStringLiteral("%1:%2").arg(time.hour()).arg(time.minute(), 2, 10, QLatin1Char('0'));
}

QString notice(const NightfoldUser& user, const char* day, const Schedule& rules)
{
    // A window with a start reads "from 22:00 until 21:00: the end must be later than the start";
    // without a start, only the end is named.
    const QString window = rules.UptimeOn ? QStringLiteral("from ") + hourMinute(rules.Uptime) + QStringLiteral(" until ")
            + hourMinute(rules.Nightfold) + QStringLiteral(": the end must be later than the start")
                                          : QStringLiteral("an end at ") + hourMinute(rules.Nightfold) + QStringLiteral(" without a start");
    return QStringLiteral("The rules for ") + StringStuff::Quote(user.Name) + QLatin1Char(' ') + QLatin1String(day)
        + QStringLiteral(" allow no minute at all (") + window + QStringLiteral("); the account stays locked all day.");
}
}  // namespace

void NoMinuteNotice::noteRuleSetsAllowingNoMinute()
{
    handled("Methods.noteRuleSetsAllowingNoMinute", [] {
        QStringList messages;
        for (int i = 1; i <= Globals::userCount(); ++i) {
            const std::shared_ptr<NightfoldUser> user = Globals::Users.at(i);
            // An administrator's rules are never enforced.
            if (!user || user->isAdmin)
                continue;
            // Today's set counts only when it was modified and is not outdated; otherwise its
            // entry is null and is skipped like a missing set.
            const std::pair<const char*, const Schedule*> sets[] = {
                {"on weekdays", user->Weekdays.get()},
                {"on weekends", user->Weekends.get()},
                {"for today", user->Today && user->Today->Modified && !user->Today->Outdated() ? user->Today.get() : nullptr},
            };
            for (const auto& [day, rules] : sets) {
                if (!rules || !rules->timeRuleAllowsNoMinute())
                    continue;
                messages.append(notice(*user, day, *rules));
            }
        }
        // The log's end is read once for all of them.
        const QSet<QString> said = AgentApp::loggedToday(QSet<QString>(messages.cbegin(), messages.cend()));
        for (const QString& message : messages)
            if (!said.contains(message))
                AgentApp::DebugLog(message);
    });
}
