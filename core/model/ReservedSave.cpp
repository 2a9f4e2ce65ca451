#include "model/ReservedSave.h"

#include "log/RuntimeError.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The file and its spare hold everyone's rules and minutes: the owner's alone.
constexpr mode_t kPrivate = 0600;

// The old file under this name while it becomes the spare.
QString outgoingOf(const QString& path) { return path + QStringLiteral(".outgoing"); }

QByteArray native(const QString& path) { return QFile::encodeName(path); }

// The old file, whatever mode it was given, becomes the spare private.
bool becomeSpare(const QString& outgoing, const QString& spare)
{
    return ::chmod(native(outgoing).constData(), kPrivate) == 0 && ::rename(native(outgoing).constData(), native(spare).constData()) == 0;
}

[[noreturn]] void fail(const QString& what) { throw RuntimeError(RuntimeError::Kind::Other, what); }

bool sameFile(const QString& a, const QString& b)
{
    struct stat first {};
    struct stat second {};
    return ::lstat(native(a).constData(), &first) == 0 && ::lstat(native(b).constData(), &second) == 0
        && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool writeAllAt(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::pwrite(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done), done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

// A save killed between its renames leaves the old file under its outgoing
// name: it becomes the spare, unless it is the file itself.
void tidyUp(const QString& path)
{
    const QString outgoing = outgoingOf(path);
    struct stat info {};
    if (::lstat(native(outgoing).constData(), &info) != 0)
        return;
    if (!S_ISREG(info.st_mode) || sameFile(outgoing, path) || ::access(native(ReservedSave::spareOf(path)).constData(), F_OK) == 0
        || !becomeSpare(outgoing, ReservedSave::spareOf(path)))
        ::unlink(native(outgoing).constData());
}

// The new content into the spare's own blocks, cut to its length and
// flushed. False when there is no sound spare or it could not take it.
bool writeIntoSpare(const QString& spare, const QByteArray& bytes)
{
    const int fd = ::open(native(spare).constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    // Only a spare of ours, known by no other name, may become the file.
    const bool written = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1 && info.st_uid == ::geteuid()
        && ::fchmod(fd, kPrivate) == 0 && writeAllAt(fd, bytes) && ::ftruncate(fd, bytes.size()) == 0 && ::fsync(fd) == 0;
    return ::close(fd) == 0 && written;
}

void writeThroughNewFile(const QString& path, const QByteArray& bytes)
{
    // Unbuffered: a buffered save file can commit a short file when the disk
    // is full. Left without commit, the save file is discarded.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        fail(QStringLiteral("cannot create the settings file: ") + file.errorString());
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        fail(QStringLiteral("cannot keep the settings file private: ") + file.errorString());
    if (file.write(bytes) != bytes.size() || !file.flush())
        fail(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    if (!file.commit())
        fail(QStringLiteral("cannot write the settings file: ") + file.errorString());
}

// A spare as large as the file, its blocks really taken (written, not a hole).
// Without room it is simply not there; the next save goes through a new file.
void reserveSpare(const QString& spare, qsizetype size)
{
    const int fd = ::open(native(spare).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivate);
    if (fd < 0)
        return;
    const bool reserved = ::fchmod(fd, kPrivate) == 0 && writeAllAt(fd, QByteArray(size, '\0')) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !reserved)
        ::unlink(native(spare).constData());
}
}  // namespace

namespace ReservedSave {
QString spareOf(const QString& path) { return path + QStringLiteral(".spare"); }

void write(const QString& path, const QByteArray& bytes)
{
    tidyUp(path);
    const QString spare = spareOf(path);
    if (writeIntoSpare(spare, bytes)) {
        // Kept under a second name, the old file's blocks stay ours.
        const QString outgoing = outgoingOf(path);
        const bool kept = ::link(native(path).constData(), native(outgoing).constData()) == 0;
        if (::rename(native(spare).constData(), native(path).constData()) != 0) {
            const int error = errno;
            if (kept)
                ::unlink(native(outgoing).constData());
            fail(QStringLiteral("cannot replace %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))));
        }
        if (kept && !becomeSpare(outgoing, spare))
            ::unlink(native(outgoing).constData());
        return;
    }
    writeThroughNewFile(path, bytes);
    ::unlink(native(spare).constData());  // a spare that could not take the content
    reserveSpare(spare, bytes.size());
}
}  // namespace ReservedSave
