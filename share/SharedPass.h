#pragma once

#include "share/ShareState.h"

#include <QString>

// The agent's round trip to the shared store, once per pass, after the
// minute is counted and before anyone is judged: report this machine's
// counts, learn the other machines' counts of today, take newer rules. With
// the store away the pass goes on with the last known counts and rules; the
// store decides nothing alone.
namespace SharedPass {
// What this machine keeps between passes (the superuser's; no secret in it).
inline const QString stateFile = QStringLiteral("/Library/Application Support/Nightfold/SharedStore.json");

// Does nothing on a machine without credentials.
void run();

ShareState readState();
}  // namespace SharedPass
