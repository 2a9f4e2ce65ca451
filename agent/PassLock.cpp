#include "agent/PassLock.h"

#include "platform/Clock.h"
#include "platform/SystemPaths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
const QString kLockFile = QStringLiteral("/var/run/NightfoldAgent.lock");

// Held for the few file operations of taking or giving back the lock. Without
// a gate file the passes go on without the gate.
class Gate {
public:
    explicit Gate(const QString& path) : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_EX);
    }
    ~Gate()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;

private:
    int m_fd;
};

qint64 ownProcessId() { return static_cast<qint64>(::getpid()); }

// The process id on the lock file's first line, counted only with its line
// end; 0 when there is none.
qint64 holderOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = file.readLine(32);
    bool ok = false;
    const qint64 id = line.endsWith('\n') ? line.trimmed().toLongLong(&ok) : 0;
    return ok && id > 0 ? id : 0;
}

// The lock's age on the file's own clock, the real one.
bool heldTooLong(const QString& path)
{
    return QFileInfo(path).lastModified().msecsTo(QDateTime::currentDateTime()) > PassLock::kStaleAfterMs;
}
}  // namespace

PassLock::PassLock() : m_path(SystemPaths::resolve(kLockFile)) {}

PassLock::~PassLock() { release(); }

bool PassLock::acquire()
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    for (int waited = 0;; ++waited) {
        if (tryToTake() != Attempt::HeldByAnother)
            return true;
        if (waited >= kWaitSeconds)
            return false;
        Clock::wait(1000);
    }
}

// Whatever id the file names, only a pass holding the kernel lock on it holds
// the lock: a lock left by a pass that ended is taken over at once.
PassLock::Attempt PassLock::tryToTake()
{
    const Gate gate(m_path + QStringLiteral(".gate"));
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return Attempt::Unguarded;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return heldTooLong(m_path) ? Attempt::Unguarded : Attempt::HeldByAnother;
    }
    const QByteArray id = QByteArray::number(ownProcessId()) + '\n';
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, id.constData(), static_cast<size_t>(id.size()), 0) != id.size()) {
        ::close(fd);
        ::unlink(QFile::encodeName(m_path).constData());
        return Attempt::Unguarded;
    }
    m_fd = fd;
    return Attempt::Taken;
}

// The file goes while its kernel lock is still held, under the gate: no
// other pass can be between opening it and locking it.
void PassLock::release()
{
    if (m_fd < 0)
        return;
    {
        const Gate gate(m_path + QStringLiteral(".gate"));
        if (holderOf(m_path) == ownProcessId())
            QFile::remove(m_path);
        ::close(m_fd);
    }
    m_fd = -1;
}
