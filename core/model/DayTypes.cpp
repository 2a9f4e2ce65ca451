/*
 * Classifies today by the clock's day number, where 1 and 7 are the weekend.
 */
#include "model/DayTypes.h"

#include "log/ErrorAndLoggingGlobals.h"
#include "platform/Clock.h"

namespace Methods {
bool isWeekday()
{
    // If an error is handled, both routines return false, so today is then neither a weekday nor a
    // weekend.
    return handledOr(false, "Methods.isWeekday", [] {
        const int day = Clock::now().dayOfWeek();
        return day != 1 && day != 7;
    });
}

bool isWeekend()
{
    return handledOr(false, "Methods.isWeekend", [] {
        const int day = Clock::now().dayOfWeek();
        return day == 1 || day == 7;
    });
}
}  // namespace Methods
