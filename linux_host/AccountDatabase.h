#pragma once

#include "linux_host/LinuxHostConfig.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

struct passwd;

// One account of the passwd database. Every value is the database's own text,
// never interpreted: a full name may hold line breaks or control characters.
struct LinuxAccount {
    QString name;
    unsigned uid = 0;
    unsigned gid = 0;
    QString fullName;  // the GECOS field up to its first comma
    QString home;
    QString shell;
    QString picture;  // AccountsService's picture for the account, a system path; empty: none
    // In etc/passwd and etc/shadow: the shadow tools can lock it. Accounts of a
    // network directory (LDAP, SSSD) reach us through NSS only.
    bool local = false;

    friend bool operator==(const LinuxAccount&, const LinuxAccount&) = default;
};

// UID_MIN..UID_MAX of etc/login.defs.
struct UidRange {
    unsigned min = 1000;
    unsigned max = 60000;
};

// The accounts of the machine, read afresh by every call and without starting
// any process: through NSS (setpwent/getpwent, getpwnam) when the root is "/",
// else from the root's etc/passwd and etc/group (fgetpwent, fgetgrent).
class AccountDatabase {
public:
    explicit AccountDatabase(LinuxHostConfig config);

    // Every account in database order; of two with one name the first counts,
    // as getpwnam would answer.
    QList<LinuxAccount> accounts() const;
    // The people's accounts: a uid in standardUids() and a login shell. The
    // listed ones, then each of alsoByName the listing lacked, looked up by
    // name (getpwnam): a directory that lists nothing still yields the
    // accounts that have rules.
    QList<LinuxAccount> standardAccounts(const QStringList& alsoByName = {}) const;
    std::optional<LinuxAccount> account(const QString& name) const;

    // The members of "sudo" (Debian, Ubuntu) and "wheel", then the accounts
    // whose primary group is one of them, each name once.
    QStringList adminMembers() const;

    // From etc/login.defs; 1000..60000 when it is missing or names no sane range.
    UidRange standardUids() const;

    // Not empty and not one of the shells that refuse a login (nologin, false,
    // true, /dev/null). The agent drops shells containing "false" or "null" on
    // top of this, so an account with such a shell is listed but never managed.
    static bool isLoginShell(const QString& shell);
    static bool isStandard(const LinuxAccount& account, const UidRange& uids);

    // The values of one passwd entry; picture and local are left for the caller.
    static LinuxAccount fromPasswd(const passwd& entry);

private:
    LinuxHostConfig m_config;
};
