/*
 * Keeps per-account properties and lock records in one JSON file under the host folder, behind an
 * exclusive flock on a separate lock file. Every read or change goes through modify(), which opens
 * the folder, takes the lock, reads and parses the file, applies the caller's change, writes a new
 * file only when the contents differ, and then brings the locked-users list in line. A file that
 * will not parse is renamed aside and replaced by empty contents, with a notice for the caller.
 * Writes go to a randomly named temporary file that is synced and then renamed over the store.
 */
#include "linux_host/HostStore.h"
#include "linux_host/HostFolder.h"
#include "linux_host/LockedUsersList.h"
#include "platform/WriteAll.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {
// The store's name inside the folder; filePath() and every openat below are relative to the folder
// descriptor.
const char kFileName[] = "store.json";
const char kLockName[] = "store.lock";
// Temporary files are named "store.json.<hex>.new", and removeLeftovers() recognises them by this
// suffix.
const char kNewSuffix[] = ".new";
// Must match exactly when read, or parsed() treats the file as damaged.
const QString kFormat = QStringLiteral("nightfold host store 1");

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// Owns one file descriptor and closes it when destroyed. It can be moved out of a function but not
// copied or assigned, so each descriptor is closed once.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // The moved-from object is left at -1, so its destructor closes nothing.
    Descriptor(Descriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&&) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

// --- the file's format -------------------------------------------------------

QJsonObject toJson(const LockRecord& lock)
{
    // The uid is written as a 64-bit number, so every unsigned value fits.
    return QJsonObject{{QStringLiteral("uid"), qint64(lock.uid)},
                       {QStringLiteral("passwordWasLocked"), lock.passwordWasLocked},
                       {QStringLiteral("passwordLockedByUs"), lock.passwordLockedByUs},
                       {QStringLiteral("expiry"), lock.expiry},
                       {QStringLiteral("lockedAt"), lock.lockedAt}};
}

// Accounts with no properties and no lock are dropped, so an account emptied by a change
// disappears from the file. Properties are written as an array of [key, value] pairs, which keeps
// the order they were set in; a JSON object would not.
QByteArray serialised(const HostStoreContents& contents)
{
    QJsonObject accounts;
    for (auto it = contents.accounts.cbegin(); it != contents.accounts.cend(); ++it) {
        if (it->isEmpty())
            continue;
        QJsonObject account;
        if (!it->properties.isEmpty()) {
            QJsonArray properties;
            for (const auto& [key, value] : it->properties)
                properties.append(QJsonArray{key, value});
            account.insert(QStringLiteral("properties"), properties);
        }
        if (it->lock)
            account.insert(QStringLiteral("lock"), toJson(*it->lock));
        accounts.insert(it.key(), account);
    }
    const QJsonObject top{{QStringLiteral("format"), kFormat}, {QStringLiteral("accounts"), accounts}};
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

// The contents, or the reason the text is not a store.
std::optional<HostStoreContents> parsed(const QByteArray& bytes, QString& problem)
{
    // Rejects bad syntax first, so the offset in the message points into the text.
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        problem = QStringLiteral("not JSON (%1 at offset %2)").arg(parseError.errorString()).arg(parseError.offset);
        return std::nullopt;
    }
    const QJsonObject top = document.object();
    // object() of a non-object document gives an empty object, so the format check fails for
    // arrays as well.
    if (!document.isObject() || top.value(QStringLiteral("format")).toString() != kFormat) {
        problem = QStringLiteral("no \"format\": \"%1\"").arg(kFormat);
        return std::nullopt;
    }
    if (!top.value(QStringLiteral("accounts")).isObject()) {
        problem = QStringLiteral("\"accounts\" must be an object");
        return std::nullopt;
    }
    HostStoreContents contents;
    const QJsonObject accounts = top.value(QStringLiteral("accounts")).toObject();
    for (auto it = accounts.constBegin(); it != accounts.constEnd(); ++it) {
        const QString where = QStringLiteral("accounts.") + it.key();
        if (!it->isObject()) {
            problem = where + QStringLiteral(" must be an object");
            return std::nullopt;
        }
        const QJsonObject object = it->toObject();
        StoredAccount account;
        const QJsonValue properties = object.value(QStringLiteral("properties"));
        // An absent "properties" is allowed, and toArray() of an undefined value is empty, so the
        // loop then adds nothing.
        if (!properties.isUndefined() && !properties.isArray()) {
            problem = where + QStringLiteral(".properties must be an array");
            return std::nullopt;
        }
        for (const QJsonValue& property : properties.toArray()) {
            const QJsonArray pair = property.toArray();
            // A duplicate key is rejected through has(), so every key in a parsed account appears
            // once, as set() would also ensure.
            if (!property.isArray() || pair.size() != 2 || !pair[0].isString() || !pair[1].isString()
                || !HostStore::isValidKey(pair[0].toString()) || account.has(pair[0].toString())) {
                problem = where + QStringLiteral(".properties must be [key, value] pairs of text, each key once");
                return std::nullopt;
            }
            account.properties.append({pair[0].toString(), pair[1].toString()});
        }
        const QJsonValue lock = object.value(QStringLiteral("lock"));
        if (!lock.isUndefined()) {
            const QJsonObject record = lock.toObject();
            const QJsonValue uid = record.value(QStringLiteral("uid"));
            // JSON numbers arrive as doubles, so the uid must be whole and lie between 0 and
            // 4294967295. For example, 1000 is accepted, while 12.5 and -1 are rejected; a missing
            // uid reads as -1.
            const double uidNumber = uid.toDouble(-1);
            if (!lock.isObject() || !uid.isDouble() || uidNumber < 0 || uidNumber > 4294967295.0 || uidNumber != qint64(uidNumber)
                || !record.value(QStringLiteral("passwordWasLocked")).isBool()
                || !record.value(QStringLiteral("passwordLockedByUs")).isBool() || !record.value(QStringLiteral("expiry")).isString()
                || !record.value(QStringLiteral("lockedAt")).isString()) {
                problem = where + QStringLiteral(".lock must hold uid, passwordWasLocked, passwordLockedByUs, expiry and lockedAt");
                return std::nullopt;
            }
            account.lock = LockRecord{.uid = static_cast<unsigned>(uidNumber),
                                      .passwordWasLocked = record.value(QStringLiteral("passwordWasLocked")).toBool(),
                                      .passwordLockedByUs = record.value(QStringLiteral("passwordLockedByUs")).toBool(),
                                      .expiry = record.value(QStringLiteral("expiry")).toString(),
                                      .lockedAt = record.value(QStringLiteral("lockedAt")).toString()};
        }
        contents.accounts.insert(it.key(), account);
    }
    return contents;
}

// --- the folder, the lock, the file ------------------------------------------

// The host folder (linux_host/HostFolder.h); a link in its place is refused.
Descriptor openFolder(const QString& folder, QString* error) { return Descriptor(HostFolder::openOwn(folder, HostFolder::kMode, error)); }

// Waits for another program's change to end, within the time limit.
Descriptor lockFolder(int folder, int timeoutMs, QString* error)
{
    // O_CREAT makes the lock file on first use. The flock lasts until this descriptor is closed,
    // which is when the returned Descriptor is destroyed.
    Descriptor fd(::openat(folder, kLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid()) {
        fail(error, QStringLiteral("cannot open the store's lock: %1").arg(systemError(errno)));
        return Descriptor();
    }
    QDeadlineTimer deadline(timeoutMs);
    // Retries the non-blocking lock every 10 ms. With the default 10000 ms that is about a
    // thousand tries before giving up; EINTR is retried like a busy lock.
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            fail(error, QStringLiteral("cannot lock the store: %1").arg(systemError(errno)));
            return Descriptor();
        }
        if (deadline.hasExpired()) {
            fail(error, QStringLiteral("the store stayed locked by another program for %1 ms").arg(timeoutMs));
            return Descriptor();
        }
        QThread::msleep(10);
    }
    return fd;
}

enum class ReadOutcome { Read, Missing, Refused };

ReadOutcome readFile(int folder, QByteArray& bytes, QString* error)
{
    // O_NONBLOCK keeps the open from hanging if a FIFO sits in the file's place; the fstat below
    // then refuses anything that is not a regular file.
    Descriptor fd(::openat(folder, kFileName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid()) {
        const int code = errno;
        if (code == ENOENT)
            return ReadOutcome::Missing;
        fail(error, code == ELOOP ? QStringLiteral("the store is a link: refused")
                                  : QStringLiteral("cannot open the store: %1").arg(systemError(code)));
        return ReadOutcome::Refused;
    }
    struct stat status {};
    // The file must be regular and owned by the effective user; otherwise it is refused rather
    // than read.
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) {
        fail(error, QStringLiteral("the store is not a file of ours: refused"));
        return ReadOutcome::Refused;
    }
    bytes.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        // An interrupted read is retried. Reading continues until read() returns 0, so the whole
        // file is gathered 64 KiB at a time.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            fail(error, QStringLiteral("cannot read the store: %1").arg(systemError(errno)));
            return ReadOutcome::Refused;
        }
        if (got == 0)
            return ReadOutcome::Read;
        bytes.append(buffer, got);
    }
}

QByteArray newFileName()
{
    // A random 64-bit number in hex keeps concurrent or leftover temporaries from sharing a name;
    // O_EXCL below fails if one does.
    return QByteArray(kFileName) + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 16) + kNewSuffix;
}

// Leftovers of a writer that died before its rename; only called under the lock.
void removeLeftovers(int folder)
{
    // fdopendir takes over the descriptor it is given and closedir closes it, so a duplicate is
    // listed and the caller's folder descriptor stays open.
    const int copy = ::dup(folder);
    DIR* listing = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (!listing) {
        if (copy >= 0)
            ::close(copy);
        return;
    }
    const QByteArray prefix = QByteArray(kFileName) + '.';
    // Temporaries of the locked-users list are swept too, since both files are written under the
    // same lock.
    const QByteArray listPrefix = QByteArray(LockedUsersList::kFileName) + '.';
    QList<QByteArray> leftovers;
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if ((name.startsWith(prefix) || name.startsWith(listPrefix)) && name.endsWith(kNewSuffix))
            leftovers.append(name);
    }
    ::closedir(listing);
    // Names are deleted only after the listing is closed, so readdir never sees its directory
    // change underneath it. Unlink failures are ignored.
    for (const QByteArray& name : leftovers)
        ::unlinkat(folder, name.constData(), 0);
}

bool writeFile(int folder, const QByteArray& bytes, QString* error)
{
    struct stat status {};
    // A missing store is fine; an existing entry that is not a regular file, such as a link, is
    // refused before anything is written.
    if (::fstatat(folder, kFileName, &status, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(status.st_mode))
        return fail(error, QStringLiteral("the store is not a file (a link?): refused"));
    const QByteArray temporary = newFileName();
    Descriptor fd(::openat(folder, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid())
        return fail(error, QStringLiteral("cannot write the store: %1").arg(systemError(errno)));
    // fchmod sets 0600 whatever the umask gave. fsync puts the bytes on disk before the rename
    // makes them the store, so a crash leaves either the old file or the complete new one.
    if (!WriteAll::toFd(fd.get(), bytes) || ::fchmod(fd.get(), 0600) != 0 || ::fsync(fd.get()) != 0) {
        // The reason is taken before unlinkat can change errno.
        const QString reason = systemError(errno);
        ::unlinkat(folder, temporary.constData(), 0);
        return fail(error, QStringLiteral("cannot write the store: %1").arg(reason));
    }
    // renameat replaces the old file in one step, so readers under the lock never see a partial
    // file.
    if (::renameat(folder, temporary.constData(), folder, kFileName) != 0) {
        const QString reason = systemError(errno);
        ::unlinkat(folder, temporary.constData(), 0);
        return fail(error, QStringLiteral("cannot replace the store: %1").arg(reason));
    }
    // The rename itself must reach the disk before the caller acts on it.
    ::fsync(folder);
    return true;
}

// Renames a damaged file aside, never over an earlier one. Empty: it could not.
QString setAside(int folder)
{
    // Tries store.json.damaged, then store.json.damaged-1 up to -999. RENAME_NOREPLACE keeps an
    // earlier damaged copy from being overwritten, and any error other than EEXIST stops at once,
    // leaving errno for the caller's message.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QByteArray name = QByteArray(kFileName) + ".damaged" + (attempt ? '-' + QByteArray::number(attempt) : QByteArray());
        if (::renameat2(folder, kFileName, folder, name.constData(), RENAME_NOREPLACE) == 0)
            return QString::fromUtf8(name);
        if (errno != EEXIST)
            return {};
    }
    return {};
}
}  // namespace

// --- StoredAccount ------------------------------------------------------------

bool StoredAccount::has(const QString& key) const
{
    // A linear scan, as properties is a list of pairs kept in set order.
    return std::any_of(properties.cbegin(), properties.cend(), [&](const auto& property) { return property.first == key; });
}

// Gives an empty string both for a missing key and for an empty value; has() tells the two apart.
QString StoredAccount::value(const QString& key) const
{
    for (const auto& [name, value] : properties) {
        if (name == key)
            return value;
    }
    return {};
}

// An existing key keeps its place in the list, so the order written to the file stays the order of
// first setting.
void StoredAccount::set(const QString& key, const QString& value)
{
    for (auto& property : properties) {
        if (property.first == key) {
            property.second = value;
            return;
        }
    }
    properties.append({key, value});
}

bool StoredAccount::remove(const QString& key)
{
    // Removes every pair with the key and reports whether any existed.
    return properties.removeIf([&](const auto& property) { return property.first == key; }) > 0;
}

// --- HostStore ----------------------------------------------------------------

HostStore::HostStore(const LinuxHostConfig& config) : m_folder(config.hostFolder) {}

// Built from the configured folder as text, without touching the disk.
QString HostStore::filePath() const { return m_folder + QLatin1Char('/') + QLatin1String(kFileName); }

bool HostStore::isValidKey(const QString& key)
{
    // Anchored, so the whole key must match: 1 to 128 characters, the first a letter, digit or
    // underscore, the rest may also be '.' or '-'. For example, "old_picture" passes, while
    // ".hint" and "a b" fail.
    static const QRegularExpression valid(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_][A-Za-z0-9_.-]{0,127}")));
    return valid.match(key).hasMatch();
}

// Returns the notices gathered so far and leaves the list empty.
QStringList HostStore::takeNotices() { return std::exchange(m_notices, {}); }

// Goes through modify() with a change that only copies, so a read takes the lock, may set a
// damaged file aside, and brings the locked-users list in line, but never rewrites the store. Only
// a folder that does not exist at all short-cuts to empty contents; any other lstat failure is
// left for modify() to report.
std::optional<HostStoreContents> HostStore::read(QString* error)
{
    // Reading makes nothing: until Nightfold locks someone the machine has no
    // folder of the host's.
    struct stat status {};
    if (::lstat(QFile::encodeName(m_folder).constData(), &status) != 0 && errno == ENOENT)
        return HostStoreContents();
    std::optional<HostStoreContents> contents;
    if (!modify([&](HostStoreContents& current) { contents = current; }, error))
        return std::nullopt;
    return contents;
}

bool HostStore::modify(const std::function<void(HostStoreContents&)>& change, QString* error)
{
    // Order matters: the folder is opened and vetted, then locked, then read. The Descriptors
    // close in reverse order on return, so the lock is released before the folder descriptor.
    const Descriptor folder = openFolder(m_folder, error);
    if (!folder.valid())
        return false;
    const Descriptor lock = lockFolder(folder.get(), m_lockTimeoutMs, error);
    if (!lock.valid())
        return false;

    HostStoreContents contents;
    QByteArray bytes;
    switch (readFile(folder.get(), bytes, error)) {
    case ReadOutcome::Refused:
        return false;
    case ReadOutcome::Missing:
        break;
    case ReadOutcome::Read: {
        QString problem;
        if (auto read = parsed(bytes, problem)) {
            contents = std::move(*read);
            break;
        }
        // Unparsable contents are renamed aside, and the call continues with empty contents, which
        // the change then builds on.
        const QString aside = setAside(folder.get());
        if (aside.isEmpty())
            return fail(error, QStringLiteral("%1 is damaged (%2) and cannot be set aside: %3").arg(filePath(), problem, systemError(errno)));
        m_notices.append(QStringLiteral("%1 was damaged (%2): kept as %3; its lock records are lost, the accounts they locked stay locked")
                             .arg(filePath(), problem, aside));
        break;
    }
    }

    // The copy lets an unchanged result skip the write entirely, so reads and no-op changes leave
    // the file and its time stamps alone.
    const HostStoreContents before = contents;
    change(contents);
    if (contents != before) {
        removeLeftovers(folder.get());
        if (!writeFile(folder.get(), serialised(contents), error))
            return false;
    }
    // The list PAM refuses follows the lock records, under the same lock.
    return LockedUsersList::bringInLine(folder.get(), LockedUsersList::lockedNames(contents), error);
}

std::optional<StoredAccount> HostStore::account(const QString& name, QString* error)
{
    const auto contents = read(error);
    if (!contents)
        return std::nullopt;
    // QMap::value gives an empty StoredAccount for a name not in the store; nullopt means only
    // that the store could not be read.
    return contents->accounts.value(name);
}

bool HostStore::setProperty(const QString& name, const QString& key, const QString& value, QString* error)
{
    // Only the key is checked, before the lock is taken; the value is stored as given.
    if (!isValidKey(key))
        return fail(error, QStringLiteral("\"%1\" cannot be a property's key").arg(key));
    // operator[] creates the account when it is missing.
    return modify([&](HostStoreContents& contents) { contents.accounts[name].set(key, value); }, error);
}

bool HostStore::removeProperty(const QString& name, const QString& key, QString* error)
{
    return modify(
        [&](HostStoreContents& contents) {
            // Checking first avoids inserting an empty account, which would count as a change and
            // cause a needless rewrite.
            if (contents.accounts.contains(name))
                contents.accounts[name].remove(key);
        },
        error);
}
