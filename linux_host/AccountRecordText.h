#pragma once

#include "linux_host/AccountDatabase.h"
#include "linux_host/HostStore.h"

#include <QList>
#include <QString>
#include <QStringList>

// The texts niutil prints, made from the Linux host's accounts. Values are the
// database's own text; a value with line breaks is folded: each continuation
// line is printed behind one tab, so no value can start a line of its own and
// pass for another key.
namespace AccountRecordText {
// The authentication_authority of an account that is not locked.
inline const QString kAuthority = QStringLiteral(";ShadowHash;");

// "niutil -read . /users/NAME": name, realname, uid, gid, home, shell,
// picture, hint, authentication_authority (only while not locked), passwd,
// then the stored properties in their order. A stored picture or hint takes
// the place of the account's own; stored values for the other keys above are
// not printed (the database and the lock answer them).
QString read(const LinuxAccount& account, const StoredProperties& stored, bool locked);
// "niutil -list . /users": "UID NAME" lines. A name holding white space or a
// line break is left out: the listing could not carry it.
QString list(const QList<LinuxAccount>& accounts);
// "niutil -read . /groups/admin": its name and users.
QString adminGroup(const QStringList& members);
// One value with its continuation lines behind a tab ("\r\n" and "\r" count as line breaks).
QString folded(const QString& value);
}  // namespace AccountRecordText
