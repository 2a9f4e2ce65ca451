#pragma once

#include "sim/MachineState.h"

#include <QString>

// The machine as FOLDER/machine.json: hand-editable, records kept in their
// order (see MACHINE.md). A file that cannot be written or read raises a
// SimError naming the file and the fault (a JSON error by line and column);
// a folder without the file names the command that makes one.
namespace MachineJson {
void save(const MachineState& state, const QString& folder);
MachineState load(const QString& folder);
}  // namespace MachineJson
