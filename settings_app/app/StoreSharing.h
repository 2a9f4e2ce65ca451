#pragma once

#include <QString>

// The settings application's side of the shared store: whether this
// machine's saves also write the rules to the store, with which
// administrator's connection line, and what the agent last found. The
// administrator's password is held in memory while the application is
// unlocked, never written anywhere.
namespace StoreSharing {
bool enabled();
QString adminLine();
// Stored in the settings file at the next save.
void setEnabled(bool on);
void setAdminLine(const QString& line);

// Held until forget() (the application locks or quits).
void setPassword(const QString& password);
bool hasPassword();
void forget();

// Writes the rules and preferences as they are now to the store. Empty when
// written, else why not (one sentence).
QString writeRules();
// After a save of the settings file: writes the rules when sharing is on and
// a password is held; otherwise notes that the store is behind.
void afterSave();
// Why the store did not get the last save's rules, or empty.
QString lastProblem();

// What this machine's agent found at its last pass: "" (the machine does not
// share), or a sentence for the window.
QString agentView();
}  // namespace StoreSharing
