#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

// Reading a file a user names (his login picture) must not hold up the pass:
// a path on a stalled network volume can block an open or a read for
// minutes, and the pass would never reach the lock. The read runs on a
// thread of its own; the pass waits a bounded time and goes on without it.
namespace BoundedRead {
inline constexpr int kTimeLimitMs = 2000;
inline constexpr qint64 kMaxBytes = 16 * 1024 * 1024;

// The whole of a regular file (a real path) of at most maxBytes; nothing for
// anything else (a folder, a pipe, a device), for a larger file, or when the
// read has not ended within timeLimitMs.
std::optional<QByteArray> file(const QString& realPath, qint64 maxBytes = kMaxBytes, int timeLimitMs = kTimeLimitMs);
// The answer of work when it comes within timeLimitMs, else nothing; work
// still running then is left to end on its own thread.
std::optional<QByteArray> withinTime(std::function<std::optional<QByteArray>()> work, int timeLimitMs);
}  // namespace BoundedRead
