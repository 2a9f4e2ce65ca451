/*
 * Creates a folder when it is missing and returns a descriptor to it only when it is a real
 * directory owned by the effective user, with its permission bits set to the wanted mode. make()
 * runs the same checks and closes the descriptor again. Each failure closes what it opened, fills
 * the optional error text and returns -1 or false.
 */
#include "linux_host/HostFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }
}  // namespace

namespace HostFolder {
int openOwn(const QString& folder, mode_t mode, QString* error)
{
    // The parents' result is ignored: if they could not be made, the mkdir below fails and reports
    // it.
    QDir().mkpath(QFileInfo(folder).absolutePath());
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), mode) != 0 && errno != EEXIST) {
        fail(error, QStringLiteral("cannot make %1: %2").arg(folder, systemError(errno)));
        return -1;
    }
    // With O_DIRECTORY and O_NOFOLLOW a link fails with ELOOP and a plain file with ENOTDIR, and
    // both are refused rather than opened.
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        fail(error, code == ELOOP || code == ENOTDIR ? QStringLiteral("%1 is not a folder (a link?): refused").arg(folder)
                                                     : QStringLiteral("cannot open %1: %2").arg(folder, systemError(code)));
        return -1;
    }
    struct stat status {};
    // The owner is checked on the open descriptor, not on the path, so the folder checked is the
    // one returned.
    if (::fstat(fd, &status) != 0 || status.st_uid != ::geteuid()) {
        ::close(fd);
        fail(error, QStringLiteral("%1 belongs to another user: refused").arg(folder));
        return -1;
    }
    // The umask may have taken bits away, an older version made it otherwise.
    if ((status.st_mode & 07777) != mode && ::fchmod(fd, mode) != 0) {
        const int code = errno;
        ::close(fd);
        fail(error, QStringLiteral("cannot set the mode of %1: %2").arg(folder, systemError(code)));
        return -1;
    }
    return fd;
}

bool make(const QString& folder, QString* error)
{
    const int fd = openOwn(folder, kMode, error);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}
}  // namespace HostFolder
