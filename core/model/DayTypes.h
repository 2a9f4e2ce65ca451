#pragma once

// Today's day type, by the clock: Saturday and Sunday are the weekend.
namespace Methods {
bool isWeekday();
bool isWeekend();
}  // namespace Methods
