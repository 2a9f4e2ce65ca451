/*
 * Answers the account requests. listAccounts reads the standard accounts and the host store once
 * into a snapshot; for the next kSnapshotMs (2000 ms), readAccount answers names in that snapshot
 * from it and looks up any other name afresh. createProperty and destroyProperty drop the snapshot
 * before any change, so a later read sees the change. Setting or removing the
 * authentication_authority key becomes an unlock or lock by the shadow tool; other keys go to the
 * host store, except the account database's own fields. A name that is unknown or not standard
 * gets the no-such-directory text from the read and both property methods.
 */
#include "linux_host/LinuxHost.h"

#include "linux_host/AccountRecordText.h"
#include "linux_host/ManagedNames.h"
#include "platform/SystemPaths.h"

// The accounts: the passwd database through AccountDatabase, the locks through
// ShadowLock, and the host's store for what Linux has no place for.
namespace {
// The key whose removal locks an account and whose creation unlocks it; neither path ever writes
// it to the host store.
const QString kAuthority = QStringLiteral("authentication_authority");
}  // namespace

// ManagedNames is given the store only when the host files may be read, so an unprivileged run
// names accounts from the settings file alone.
QString LinuxHost::listAccounts()
{
    // The accounts with rules or a lock of ours are looked up by name too.
    const QList<LinuxAccount> accounts = m_accounts.standardAccounts(
        ManagedNames::read(realPath(SystemPaths::settingsFile), m_config.readsHostFiles ? &m_store : nullptr));
    // The old snapshot is dropped first, so if the store cannot be read no snapshot is left and
    // readAccount falls back to lookups by name.
    dropSnapshot();
    // Without readsHostFiles the snapshot gets an empty store, which matches readAccount's
    // uncached path: no properties and no lock.
    if (auto store = m_config.readsHostFiles ? m_store.read() : std::optional<HostStoreContents>(HostStoreContents())) {
        Snapshot snapshot;
        snapshot.age.start();
        for (const LinuxAccount& account : accounts)
            snapshot.accounts.insert(account.name, account);
        snapshot.store = std::move(*store);
        m_snapshot = std::move(snapshot);
    }
    // The listing is answered even when no snapshot could be made.
    return AccountRecordText::list(accounts);
}

// Gives null both for a name the database lacks and for one that exists but fails isStandard
// against the standard uids, so callers answer both alike.
std::optional<LinuxAccount> LinuxHost::standardAccount(const QString& name) const
{
    auto account = m_accounts.account(name);
    if (!account || !AccountDatabase::isStandard(*account, m_accounts.standardUids()))
        return std::nullopt;
    return account;
}

// uid 0 counts as an administrator whether or not it is among the admin group's members.
bool LinuxHost::isAdministrator(const LinuxAccount& account) const
{
    return account.uid == 0 || m_accounts.adminMembers().contains(account.name);
}

const LinuxHost::Snapshot* LinuxHost::freshSnapshot() const
{
    // Null when there is no snapshot or it is older than kSnapshotMs; for example, a read 2500 ms
    // after listAccounts goes back to the database and the store.
    return m_snapshot && !m_snapshot->age.hasExpired(kSnapshotMs) ? &*m_snapshot : nullptr;
}

QString LinuxHost::readAccount(const QString& name)
{
    // Only names the listing held are served from the snapshot; another name falls through to a
    // full lookup, which can still find a standard account by name.
    if (const Snapshot* snapshot = freshSnapshot(); snapshot && snapshot->accounts.contains(name)) {
        const StoredAccount stored = snapshot->store.accounts.value(name);
        // Only an account with a lock record of ours needs its shadow line read.
        return AccountRecordText::read(snapshot->accounts.value(name), stored.properties, stored.lock && m_locks.isLocked(name));
    }
    const auto account = standardAccount(name);
    if (!account)
        return QStringLiteral("niutil: can't open directory /users/%1: No such directory\n").arg(name);
    // Without the host files, properties and lock state are reported as empty and unlocked.
    if (!m_config.readsHostFiles)
        return AccountRecordText::read(*account, {}, false);
    QString error;
    const auto stored = m_store.account(name, &error);
    // A store that cannot be read is logged once for each distinct message, but every call answers
    // with the error in the no-such-directory form.
    if (!stored) {
        logOnce(QStringLiteral("The host's store cannot be read: ") + error);
        return QStringLiteral("niutil: can't open directory /users/%1: %2\n").arg(name, error);
    }
    // On this path the shadow lock is checked for every account, not only for those with a lock
    // record.
    return AccountRecordText::read(*account, stored->properties, m_locks.isLocked(name));
}

QString LinuxHost::createProperty(const Request::CreateProperty& request)
{
    dropSnapshot();
    const auto account = standardAccount(request.name);
    if (!account)
        return QStringLiteral("niutil: can't open directory /users/%1: No such directory\n").arg(request.name);
    if (request.key == kAuthority) {
        // Putting the authority back is the unlock.
        const ShadowLock::Result result = m_locks.unlock(request.name);
        log(result.message);
        return result.ok() ? QString() : result.message + QLatin1Char('\n');
    }
    // These are the passwd database's own fields. They are refused, as are keys
    // HostStore::isValidKey rejects, with the create-property failure text.
    static const QStringList ownKeys = {QStringLiteral("name"), QStringLiteral("realname"), QStringLiteral("uid"),
                                        QStringLiteral("gid"),  QStringLiteral("home"),     QStringLiteral("shell"),
                                        QStringLiteral("passwd")};
    if (ownKeys.contains(request.key) || !HostStore::isValidKey(request.key)) {
        log(QStringLiteral("Not kept for %1: the key %2 is the account database's own or not a key")
                .arg(request.name, AccountRecordText::folded(request.key)));
        return QStringLiteral("niutil: can't create property %1\n").arg(AccountRecordText::folded(request.key));
    }
    QString error;
    // Several values are kept as one space-joined string; for example, values {a, b} are stored as
    // "a b".
    if (!m_store.setProperty(request.name, request.key, request.values.join(QLatin1Char(' ')), &error)) {
        log(QStringLiteral("Cannot keep %1 for %2: %3").arg(request.key, request.name, error));
        return error + QLatin1Char('\n');
    }
    return QString();
}

QString LinuxHost::destroyProperty(const Request::DestroyProperty& request)
{
    dropSnapshot();
    const auto account = standardAccount(request.name);
    if (!account)
        return QStringLiteral("niutil: can't open directory /users/%1: No such directory\n").arg(request.name);
    if (request.key == kAuthority) {
        // Taking the authority away is the lock; an administrator keeps his,
        // whatever the settings say.
        if (isAdministrator(*account)) {
            const QString line = QStringLiteral("%1 is an administrator and is never locked").arg(request.name);
            log(line);
            return line + QLatin1Char('\n');
        }
        // Sessions are ended only after the lock has succeeded; a failed lock answers its message
        // and leaves the sessions alone.
        const ShadowLock::Result result = m_locks.lock(request.name);
        log(result.message);
        if (!result.ok())
            return result.message + QLatin1Char('\n');
        endWhatNoLogOutReaches(request.name);
        return QString();
    }
    QString error;
    // Any other key is removed from the host store; the store's error, if any, is logged and
    // answered.
    if (!m_store.removeProperty(request.name, request.key, &error)) {
        log(QStringLiteral("Cannot remove %1 of %2: %3").arg(request.key, request.name, error));
        return error + QLatin1Char('\n');
    }
    return QString();
}
