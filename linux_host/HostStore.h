#pragma once

#include "linux_host/LinuxHostConfig.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// An account's properties that Linux has no place for (old_authority,
// old_picture, hint, a picture of ours ...), in the order they were first set.
using StoredProperties = QList<QPair<QString, QString>>;

// What a lock changed on the account's shadow line, so that the unlock puts
// back exactly what was there. The password hash itself is never copied here.
struct LockRecord {
    unsigned uid = 0;                 // the account's uid when locked, for the administrator
    bool passwordWasLocked = false;   // the password field began with '!' before the lock
    bool passwordLockedByUs = false;  // the lock added that '!' (usermod --lock)
    QString expiry;                   // the expiry field before the lock, as written there ("" none)
    QString lockedAt;                 // UTC, ISO 8601: for the administrator reading the file

    friend bool operator==(const LockRecord&, const LockRecord&) = default;
};

struct StoredAccount {
    StoredProperties properties;
    std::optional<LockRecord> lock;

    bool has(const QString& key) const;
    QString value(const QString& key) const;
    // Replaces in place, or appends.
    void set(const QString& key, const QString& value);
    bool remove(const QString& key);
    bool isEmpty() const { return properties.isEmpty() && !lock; }

    friend bool operator==(const StoredAccount&, const StoredAccount&) = default;
};

struct HostStoreContents {
    QMap<QString, StoredAccount> accounts;

    friend bool operator==(const HostStoreContents&, const HostStoreContents&) = default;
};

// The host's one file, "store.json" in the host folder: root's alone (0600, in
// a 0700 folder), JSON. Every call locks the folder's "store.lock", reads the
// file afresh and, to change it, writes a new private file, syncs it and
// renames it over the old one, so that two programs never lose each other's
// changes and a crash leaves the old file or the new, never a torn one. A
// link in the file's or the folder's place is refused. A file that is not a
// store (damaged) is renamed aside once, reported through takeNotices(), and
// the store starts empty: the lock records it held are lost, so the accounts
// they locked stay locked until the administrator acts.
class HostStore {
public:
    explicit HostStore(const LinuxHostConfig& config);

    QString filePath() const;

    // The contents; nullopt when the file cannot be read (error says why).
    std::optional<HostStoreContents> read(QString* error = nullptr);
    // Changes the contents under the lock and saves them. False, and nothing
    // changed, when the file cannot be read or written.
    bool modify(const std::function<void(HostStoreContents&)>& change, QString* error = nullptr);

    // Shorthands for one account.
    std::optional<StoredAccount> account(const QString& name, QString* error = nullptr);
    bool setProperty(const QString& name, const QString& key, const QString& value, QString* error = nullptr);
    bool removeProperty(const QString& name, const QString& key, QString* error = nullptr);

    // Keys a property may have: they are printed as "key: value" lines.
    static bool isValidKey(const QString& key);

    // What the store found on its own (a damaged file set aside), for the
    // caller's log; taking them empties the list.
    QStringList takeNotices();

    // How long a call waits for another program's lock before it gives up.
    void setLockTimeoutMs(int milliseconds) { m_lockTimeoutMs = milliseconds; }

private:
    QString m_folder;
    int m_lockTimeoutMs = 10000;
    QStringList m_notices;
};
