#pragma once

#include "linux_host/HostStore.h"

#include <QString>
#include <QStringList>

// The account names the agent must find even where the account database lists
// nothing (a network directory with listing off): the users with a record in
// the settings file, whose rules must be kept and applied, and the accounts
// the host store holds a lock record for, which must be given back.
namespace ManagedNames {
// settingsFile: the real path of the settings file. A damaged file gives the
// names read before the damage; a missing one, none. store may be null (a
// program that may not read the host's files).
QStringList read(const QString& settingsFile, HostStore* store);
}  // namespace ManagedNames
