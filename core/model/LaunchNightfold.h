#pragma once

// Brings up the settings application for the countdown, from where it last
// recorded itself (appLocation).
namespace Methods {
void launchNightfold();
}  // namespace Methods
