/*
 * Writes and reads files that one user alone may read. write() checks the folder path, opens the
 * folder once and then works relative to that descriptor: it makes a fresh temporary file, gives
 * it to the effective user with a reader-only access list, fills it and renames it over the
 * target. makeFolder builds missing folders parent first, removeAllBut clears stale entries, and
 * read() checks each folder and the file itself before reading.
 */
#include "platform/OneReaderFile.h"

#include "platform/RootOnlyPath.h"
#include "platform/SystemPaths.h"
#include "platform/WriteAll.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {
// The kernel's access list layout (linux/posix_acl_xattr.h): little-endian.
void appendEntry(QByteArray& acl, quint16 tag, quint16 permissions, quint32 id)
{
    // Each entry takes eight bytes: two for the tag, two for the permissions and four for the id,
    // lowest byte first.
    const auto put = [&](quint64 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            acl.append(char((value >> (8 * i)) & 0xff));
    };
    put(tag, 2);
    put(permissions, 2);
    put(id, 4);
}

QByteArray readerOnlyAcl(uid_t reader)
{
    // Tags and the read bit follow the kernel layout; entries that name no particular user carry
    // the undefined id.
    constexpr quint16 userObject = 0x01, user = 0x02, groupObject = 0x04, mask = 0x10, other = 0x20;
    constexpr quint16 read = 4;
    constexpr quint32 undefined = 0xffffffffU;
    QByteArray acl;
    // The four-byte header the layout opens with comes before the five entries, giving 4 + 5 * 8 =
    // 44 bytes in all.
    acl.append("\x02\x00\x00\x00", 4);
    appendEntry(acl, userObject, read, undefined);
    appendEntry(acl, user, read, quint32(reader));
    appendEntry(acl, groupObject, 0, undefined);
    // The mask must allow reading too, or the named user's read entry would not take effect.
    appendEntry(acl, mask, read, undefined);
    appendEntry(acl, other, 0, undefined);
    return acl;
}

QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

int openFolder(const QString& folderSystemPath)
{
    // No link is followed at the last step, and later steps name files relative to this
    // descriptor.
    return ::open(QFile::encodeName(SystemPaths::resolve(folderSystemPath)).constData(),
                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}
}  // namespace

namespace OneReaderFile {
QString makeFolder(const QString& folderSystemPath)
{
    const QString parent = QFileInfo(folderSystemPath).path();
    // Missing ancestors are made first, top down, by recursion, and "/" itself is never made. For
    // example, for /var/run/nightfold/status with /var/run/nightfold missing, that folder is made
    // before status.
    if (parent != folderSystemPath && parent != QLatin1String("/")) {
        if (!QFileInfo::exists(SystemPaths::resolve(parent))) {
            const QString why = makeFolder(parent);
            if (!why.isEmpty())
                return why;
        }
    }
    // The parent chain must be the superuser's and closed to others before the folder is made in
    // it.
    QString why = RootOnlyPath::whyNotTheSuperusers(parent, true);
    if (why.isEmpty())
        why = RootOnlyPath::makeOwnFolder(folderSystemPath);
    return why;
}

QString write(const QString& folderSystemPath, const QString& name, const QByteArray& bytes, uid_t readerUid)
{
    QString why = RootOnlyPath::whyNotTheSuperusers(folderSystemPath, true);
    if (!why.isEmpty())
        return why;
    const int folder = openFolder(folderSystemPath);
    if (folder < 0)
        return QStringLiteral("cannot open ") + folderSystemPath + QStringLiteral(": ") + errnoText();
    const QByteArray target = QFile::encodeName(name);
    // Example: name 501 from process 1234 gives ".501.1234.new". A leftover of that name is
    // unlinked first, since O_EXCL refuses an existing file.
    const QByteArray temporary = '.' + target + '.' + QByteArray::number(::getpid()) + ".new";
    ::unlinkat(folder, temporary.constData(), 0);
    const int fd = ::openat(folder, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0400);
    if (fd < 0) {
        why = QStringLiteral("cannot make a new file in ") + folderSystemPath + QStringLiteral(": ") + errnoText();
        ::close(folder);
        return why;
    }
    const QByteArray acl = readerOnlyAcl(readerUid);
    // The file is given to the effective ids and mode 0400 before anything is written in it.
    if (::fchown(fd, ::geteuid(), ::getegid()) != 0 || ::fchmod(fd, 0400) != 0)
        why = QStringLiteral("cannot make the new file the superuser's: ") + errnoText();
    else if (::fsetxattr(fd, "system.posix_acl_access", acl.constData(), size_t(acl.size()), 0) != 0)
        why = QStringLiteral("cannot give one user leave to read in ") + folderSystemPath + QStringLiteral(": ") + errnoText();
    else if (!WriteAll::toFd(fd, bytes))
        why = QStringLiteral("cannot write in ") + folderSystemPath + QStringLiteral(": ") + errnoText();
    ::close(fd);
    // The rename replaces the target in one step; a link standing there is replaced, not followed.
    if (why.isEmpty() && ::renameat(folder, temporary.constData(), folder, target.constData()) != 0)
        why = QStringLiteral("cannot put ") + name + QStringLiteral(" in place: ") + errnoText();
    // Any failure, including a file system that refuses the access list, removes the temporary, so
    // the target keeps its old content.
    if (!why.isEmpty())
        ::unlinkat(folder, temporary.constData(), 0);
    ::close(folder);
    return why;
}

void removeAllBut(const QString& folderSystemPath, const QSet<QString>& kept)
{
    const int folder = openFolder(folderSystemPath);
    if (folder < 0)
        return;
    // fdopendir takes over the descriptor it is given and closedir closes it, so it gets a
    // duplicate and folder stays open for fstatat and unlinkat.
    DIR* listing = ::fdopendir(::dup(folder));
    QList<QByteArray> doomed;
    while (listing) {
        const dirent* entry = ::readdir(listing);
        if (!entry)
            break;
        const QByteArray entryName(entry->d_name);
        if (entryName == "." || entryName == ".." || kept.contains(QFile::decodeName(entryName)))
            continue;
        struct stat info {};
        // Folders are kept; files and links (not followed) are marked for removal.
        if (::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(info.st_mode))
            doomed.append(entryName);
    }
    if (listing)
        ::closedir(listing);
    // Removal waits until the listing is done, so readdir never runs over a folder that is
    // changing.
    for (const QByteArray& entryName : doomed)
        ::unlinkat(folder, entryName.constData(), 0);
    ::close(folder);
}

std::optional<QByteArray> read(const QString& realPath, uid_t owner, qsizetype maxBytes, QString& why)
{
    // Every folder on the way: a link or a folder others may change could stand for another.
    QString sofar;
    const QStringList parts = QFileInfo(realPath).path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Example: /var/run/nightfold/status/501 checks "/", then /var, /var/run, /var/run/nightfold
    // and /var/run/nightfold/status.
    for (qsizetype i = -1; i < parts.size(); ++i) {
        sofar = i < 0 ? QStringLiteral("/") : (i == 0 ? QString() : sofar) + QLatin1Char('/') + parts[i];
        struct stat info {};
        if (::lstat(QFile::encodeName(sofar).constData(), &info) != 0) {
            why = sofar + QStringLiteral(" is missing");
            return std::nullopt;
        }
        // lstat is used, so a link on the way is not a folder and is refused; a folder others may
        // write passes only with the sticky bit.
        if (!S_ISDIR(info.st_mode) || (info.st_uid != owner && info.st_uid != 0)
            || ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0)) {
            why = sofar + QStringLiteral(" is not a folder only the superuser may change");
            return std::nullopt;
        }
    }
    const int fd = ::open(QFile::encodeName(realPath).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = realPath + QStringLiteral(": ") + errnoText();
        return std::nullopt;
    }
    struct stat info {};
    std::optional<QByteArray> bytes;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != owner || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        why = realPath + QStringLiteral(" is not a file only the superuser may change");
    else if (info.st_size > maxBytes)
        why = realPath + QStringLiteral(" is too long");
    else {
        // One byte more than the size, so a file that grew since fstat reads more than st_size and
        // is refused below.
        QByteArray buffer(qsizetype(info.st_size) + 1, '\0');
        const ssize_t n = ::read(fd, buffer.data(), size_t(buffer.size()));
        if (n < 0 || n > info.st_size)
            why = realPath + QStringLiteral(" cannot be read");
        else
            bytes = buffer.left(n);
    }
    ::close(fd);
    return bytes;
}
}  // namespace OneReaderFile
