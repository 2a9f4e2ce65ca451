/*
 * Rebuilds a schedule from Rules. Each optional time sets its on flag and, when present, a
 * date-time on the given day; an absent daily limit stores 0 with MaxOn false. The schedule counts
 * as enabled only when a lock time or a daily limit is given.
 */
#include "tests/support/ScheduleRules.h"

#include "base/LocalDateTime.h"
#include "model/Schedule.h"

void applyRules(Schedule& schedule, const Rules& rules, const QDate& day)
{
    schedule.Clear();
    schedule.NightfoldOn = rules.lockAt.has_value();
    if (rules.lockAt)
        schedule.Nightfold = LocalDateTime::fromDateAndTime(day, *rules.lockAt);
    schedule.UptimeOn = rules.openAt.has_value();
    if (rules.openAt)
        schedule.Uptime = LocalDateTime::fromDateAndTime(day, *rules.openAt);
    schedule.MaxOn = rules.dailyHours.has_value();
    schedule.MaxUsage = rules.dailyHours.value_or(0);
    schedule.Enabled = schedule.NightfoldOn || schedule.MaxOn;
    schedule.Action = rules.action;
}
