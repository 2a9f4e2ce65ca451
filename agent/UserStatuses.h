#pragma once

// The step of the pass that tells every managed user how much of his day is
// left: nothing the agent reads back, nothing the user can change.
namespace Methods {
// Writes each user's status (model/UserStatus.h) readable by him alone and
// removes those of accounts no longer managed. A problem is logged once and
// ends the step; the pass goes on.
void writeUserStatuses();
}  // namespace Methods
