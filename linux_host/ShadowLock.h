#pragma once

#include "linux_host/HostStore.h"
#include "linux_host/LinuxHostConfig.h"

#include <QList>
#include <QString>
#include <optional>

// Locks an account for every way in (password and keys alike) with the shadow
// tools: "usermod --lock --expiredate 1 NAME", and puts back exactly the
// password lock and expiry that were there. Before it changes anything it
// writes a lock record to the HostStore; the unlock acts on that record only,
// so a lock the administrator made himself is never lifted. /etc/shadow is
// only ever changed by usermod (with "--prefix ROOT" below another root),
// handed its arguments as a list, never through a shell.
//
// Every lock record also puts the name on the list of locked users that the
// package's PAM profile refuses (LockedUsersList). An account of a network
// directory (in NSS, not in /etc/shadow) is locked by that list alone.
//
// An account with an empty password field only gets the expiry: usermod
// cannot give back an empty field once it holds '!', and the expiry alone
// already refuses every login.
class ShadowLock {
public:
    ShadowLock(LinuxHostConfig config, HostStore& store);

    enum class Outcome {
        Done,       // the change was made
        Unchanged,  // nothing to do (already locked, or the lock was lifted elsewhere)
        Refused,    // not an account this can lock or unlock; nothing changed
        Failed,     // the store or the shadow tool failed; the message says in what state
    };
    struct Result {
        Outcome outcome = Outcome::Failed;
        QString message;  // one line for the log and the settings window, naming the account

        bool ok() const { return outcome == Outcome::Done || outcome == Outcome::Unchanged; }
    };

    Result lock(const QString& name);
    // Only for an account with a lock record; a missing record is never taken
    // for permission to unlock.
    Result unlock(const QString& name);
    // Locked for the system's purposes: a record of ours and the shadow line
    // still expired by it. False, with error set, when the store cannot be read.
    bool isLocked(const QString& name, QString* error = nullptr);
    // Unlocks every account with a record (Nightfold turned off, the package
    // removed); accounts the administrator locked himself stay locked.
    QList<Result> restoreEverything();

    // A name usermod can be handed: [A-Za-z0-9._-], not starting with '-'.
    static bool isSafeName(const QString& name);

private:
    struct ShadowState;
    std::optional<ShadowState> shadowState(const QString& name) const;
    Result lockDirectoryAccount(const QString& name, unsigned uid);
    // Empty when usermod ran and exited 0, else what went wrong.
    QString runUsermod(const QString& name, QStringList options) const;

    LinuxHostConfig m_config;
    HostStore& m_store;
};
