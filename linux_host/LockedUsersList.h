#pragma once

#include "linux_host/HostStore.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The list of locked users that the package's PAM profile refuses at the
// account stage ("pam_listfile.so item=user sense=deny"), for every way in and
// for directory accounts too, which the local shadow tools cannot lock:
// "locked-users" in the host folder, one name a line, root's alone (0600, in
// a folder others may pass through but not list). It is always the accounts the host store holds a lock record
// for, rewritten under the store's lock whenever they differ, as a new private
// file renamed over the old one: a login never reads half a list.
//
// pam_listfile refuses everyone when the file is a link, not a plain file or
// writable by others, and lets everyone in when it is missing ("onerr=succeed"
// in the profile): no lock record, no file, nobody refused by it.
namespace LockedUsersList {
inline constexpr char kFileName[] = "locked-users";

// A name pam_listfile matches exactly: one line of at most 255 bytes (it reads
// longer lines in pieces, and a piece could be another user's name), no line
// break, no leading '-', not "." or "..", only [A-Za-z0-9._-].
bool canHold(const QString& name);
// The accounts the store holds a lock record for.
QStringList lockedNames(const HostStoreContents& contents);
// The file's bytes for these names (those it can hold), sorted, each once.
QByteArray contents(const QStringList& names);
// Makes the file in the open host folder hold exactly these names; writes
// nothing when it already does (and makes no file for an empty list). False,
// with error set, when it cannot.
bool bringInLine(int folder, const QStringList& names, QString* error);
}  // namespace LockedUsersList
