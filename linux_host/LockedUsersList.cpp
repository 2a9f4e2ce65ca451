/*
 * Keeps the locked-users file that PAM reads in step with the host store's lock records.
 * lockedNames picks the locked accounts, and contents turns names into sorted, deduplicated lines
 * that pass canHold. bringInLine compares those bytes with what current reads; when they differ,
 * it writes a private temporary file and renames it into place. current reports a link, a
 * non-regular file, a file with group or other bits, one owned by another user or one over 16 MiB
 * as absent, so such a file is replaced.
 */
#include "linux_host/LockedUsersList.h"
#include "platform/WriteAll.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace LockedUsersList {
namespace {
// pam_listfile's line buffer holds 255 characters and the line end.
constexpr qsizetype kLongestName = 255;
// Larger than any list of names; a bigger file is not ours.
constexpr qsizetype kLargestFile = 16 * 1024 * 1024;

// Sets error only when a pointer was given, then returns false so that callers can return its
// result directly.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

QString systemError(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

// The file's bytes; false when there is none, or it is not a plain private file of ours.
bool current(int folder, QByteArray& bytes)
{
    // O_NOFOLLOW makes opening a link fail, and O_NONBLOCK keeps a FIFO in the list's place from
    // blocking the open; fstat then rejects the FIFO.
    const int fd = ::openat(folder, kFileName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat status {};
    // (st_mode & 077) == 0 demands no group or other permission bits: 0600 passes, 0640 does not.
    bool plain = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & 077) == 0 && status.st_uid == ::geteuid()
                 && status.st_size <= kLargestFile;
    bytes.clear();
    char buffer[65536];
    // Reads to end of file and retries on EINTR; any read error makes the whole result false.
    while (plain) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            plain = got == 0;
            break;
        }
        bytes.append(buffer, got);
    }
    ::close(fd);
    return plain;
}

}  // namespace

bool canHold(const QString& name)
{
    if (name.isEmpty() || name.size() > kLongestName || name.startsWith(QLatin1Char('-')) || name == QLatin1String(".")
        || name == QLatin1String(".."))
        return false;
    // Each UTF-16 unit must be an ASCII letter, digit, '.', '_' or '-'. That keeps toLatin1 in
    // contents lossless and makes one character one byte, so 255 characters fit pam_listfile's 255
    // bytes.
    return std::all_of(name.cbegin(), name.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'.' || u == u'_' || u == u'-';
    });
}

QStringList lockedNames(const HostStoreContents& contents)
{
    QStringList names;
    for (auto it = contents.accounts.cbegin(); it != contents.accounts.cend(); ++it) {
        if (it->lock)
            names.append(it.key());
    }
    return names;
}

QByteArray contents(const QStringList& names)
{
    QStringList held;
    for (const QString& name : names) {
        if (canHold(name))
            held.append(name);
    }
    // Sorting gives one fixed byte order for a set of names, so the same names given in another
    // order still compare equal and cause no rewrite.
    held.sort();
    held.removeDuplicates();
    QByteArray bytes;
    for (const QString& name : held)
        bytes += name.toLatin1() + '\n';
    return bytes;
}

bool bringInLine(int folder, const QStringList& names, QString* error)
{
    const QByteArray wanted = contents(names);
    QByteArray bytes;
    const bool present = current(folder, bytes);
    // With a valid file present, equal bytes mean nothing to do. Without one, an empty list is in
    // line only when nothing at all sits at the name; a link or rejected file there is replaced,
    // even by an empty file.
    if (present ? bytes == wanted : wanted.isEmpty() && ::faccessat(folder, kFileName, F_OK, AT_SYMLINK_NOFOLLOW) != 0)
        return true;

    // The random 64-bit hex suffix, together with O_EXCL, gives a fresh name; an existing file of
    // that name makes the open fail instead of being reused.
    const QByteArray temporary = QByteArray(kFileName) + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 16) + ".new";
    const int fd = ::openat(folder, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail(error, QStringLiteral("cannot write the list of locked users: %1").arg(systemError(errno)));
    // fchmod sets exactly 0600 whatever the umask made of the openat mode, and fsync puts the
    // bytes on disk before the rename makes them the list.
    const bool written = WriteAll::toFd(fd, wanted) && ::fchmod(fd, 0600) == 0 && ::fsync(fd) == 0;
    // errno is saved before close, which may change it.
    const int code = errno;
    ::close(fd);
    // The rename replaces a link or a stray file in the list's place, never what it points to.
    if (!written || ::renameat(folder, temporary.constData(), folder, kFileName) != 0) {
        // A write failure reports the saved code and a rename failure the rename's errno; the
        // temporary file is removed in both cases.
        const QString reason = systemError(written ? errno : code);
        ::unlinkat(folder, temporary.constData(), 0);
        return fail(error, QStringLiteral("cannot replace the list of locked users: %1").arg(reason));
    }
    ::fsync(folder);
    return true;
}
}  // namespace LockedUsersList
