/*
 * Reads a file, or runs any read, on a detached thread while the caller waits a bounded time. The
 * answer passes through a shared Outcome that the thread fills and the caller waits on.
 */
#include "platform/BoundedRead.h"

#include <QFile>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Shared by the waiting pass and the reading thread, which may outlive it.
struct Outcome {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::optional<QByteArray> bytes;
};

std::optional<QByteArray> readWhole(const QByteArray& path, qint64 maxBytes)
{
    // Not blocking on a pipe or a device; a regular file reads the same.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    std::optional<QByteArray> bytes;
    // The size is checked once before reading and again as bytes arrive, so a file that grows
    // during the read is refused rather than cut short.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= maxBytes) {
        QByteArray read;
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 || read.size() + got > maxBytes)
                break;
            // Only end of file yields bytes; a read error or too many bytes leaves nothing.
            if (got == 0) {
                bytes = std::move(read);
                break;
            }
            read.append(buffer, got);
        }
    }
    ::close(fd);
    return bytes;
}
}  // namespace

namespace BoundedRead {
std::optional<QByteArray> withinTime(std::function<std::optional<QByteArray>()> work, int timeLimitMs)
{
    // Held by a shared pointer so the thread can still write its answer after a timed-out caller
    // has returned.
    auto outcome = std::make_shared<Outcome>();
    std::thread([outcome, work = std::move(work)] {
        std::optional<QByteArray> bytes = work();
        const std::lock_guard lock(outcome->mutex);
        outcome->bytes = std::move(bytes);
        outcome->done = true;
        outcome->ended.notify_all();
    }).detach();
    std::unique_lock lock(outcome->mutex);
    // The predicate covers spurious wakeups and a thread that finishes before the wait begins.
    if (!outcome->ended.wait_for(lock, std::chrono::milliseconds(timeLimitMs), [&] { return outcome->done; }))
        return std::nullopt;
    return std::move(outcome->bytes);
}

std::optional<QByteArray> file(const QString& realPath, qint64 maxBytes, int timeLimitMs)
{
    const QByteArray path = QFile::encodeName(realPath);
    return withinTime([path, maxBytes] { return readWhole(path, maxBytes); }, timeLimitMs);
}
}  // namespace BoundedRead
