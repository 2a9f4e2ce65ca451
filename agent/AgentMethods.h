#pragma once

// The routines of Methods only the agent's pass needs.
namespace Methods {
// Renices the running agent to the top priority.
void getMoreCPU();
// The user pictures folder, the superuser's alone. No handler of its own: an
// error here ends the pass.
void createNeededFolders();
// Brings every managed account's lock into line with its rules.
void CheckLocks();
}  // namespace Methods
