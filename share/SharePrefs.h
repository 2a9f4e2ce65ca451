#pragma once

#include "model/PrefKeys.h"

// The settings application's sharing, kept in this machine's settings file
// and never sent to the store.
namespace SharePrefs {
// Saving also writes the rules to the shared store.
inline const PrefKeys::Boolean shareRules{QStringLiteral("shareRules"), false};
// The administrator's connection line to the store, without a password.
inline const QString shareAdmin = QStringLiteral("shareAdmin");
}  // namespace SharePrefs
