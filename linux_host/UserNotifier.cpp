/*
 * Sends one desktop notification on a user's session bus from a forked child that has first become
 * that user. notify turns the bus address into a ChildPlan and builds the authentication and
 * message bytes before the fork. runChild then drops to the uid and gid, connects, authenticates,
 * sends BEGIN, Hello and Notify, and reads replies until Notify is answered. The child writes one
 * fixed-size ChildReport into a pipe and exits. The parent waits on that pipe up to the time
 * limit, reaps the child or kills it, and turns the report into a BusResult.
 */
#include "linux_host/UserNotifier.h"

#include <QStringList>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The values start at 1, so a report whose status is still zero matches no case in notify and ends
// as an unknown answer.
enum class ChildStatus : int32_t {
    Delivered = 1,
    CannotDrop,
    CannotConnect,
    AuthRefused,
    BusClosed,
    Refused,
    Unreadable,
};

// What the child writes back, once, through a pipe.
struct ChildReport {
    // The parent reads exactly sizeof(ChildReport) bytes; a shorter read counts as no answer at
    // all, whatever these fields hold.
    ChildStatus status;
    int32_t error;   // errno of the failed call
    uint32_t id;     // the notification's id when delivered
    char detail[128];  // the bus's error name when refused
};

// Everything the child needs, made before the fork: after it the child only
// makes system calls.
struct ChildPlan {
    // parent is the pid that runChild compares with getppid(), to find out whether the parent died
    // before the death signal was armed.
    uid_t uid;
    gid_t gid;
    pid_t parent;
    sockaddr_un address;
    socklen_t addressLength;
    // These pointers point into QByteArrays that live in notify; the child's copy of the memory
    // made by fork keeps them valid.
    const char* authentication;
    size_t authenticationLength;
    const char* messages;  // BEGIN, Hello and Notify
    size_t messagesLength;
};

// The first unix socket in a D-Bus address ("unix:path=/run/user/1000/bus",
// "unix:abstract=...", several joined by ';', values %-escaped).
bool socketAddress(const QString& address, sockaddr_un& out, socklen_t& length)
{
    // Only entries that start with "unix:" are searched. Within such an entry, the first path or
    // abstract key decides the result, and if it is bad the function returns false without trying
    // later entries.
    for (const QString& entry : address.split(QLatin1Char(';'))) {
        if (!entry.startsWith(QLatin1String("unix:")))
            continue;
        for (const QString& pair : entry.mid(5).split(QLatin1Char(','))) {
            const qsizetype equals = pair.indexOf(QLatin1Char('='));
            const QString key = pair.left(equals);
            if (equals < 0 || (key != QLatin1String("path") && key != QLatin1String("abstract")))
                continue;
            // With "unix:path=/run/user/1000/bus" the name has 18 bytes and offset 0. length is
            // then offsetof(sun_path) + 18 + 1, which counts the closing NUL; an abstract name
            // instead begins after the zero byte that memset left in sun_path[0] and counts no
            // NUL.
            const QByteArray name = QByteArray::fromPercentEncoding(pair.mid(equals + 1).toUtf8());
            const bool abstract = key == QLatin1String("abstract");
            const size_t offset = abstract ? 1 : 0;
            // There must be room for the leading zero of an abstract name or the trailing NUL of a
            // path; an embedded NUL would cut the name short.
            if (name.isEmpty() || name.contains('\0') || offset + size_t(name.size()) + 1 > sizeof out.sun_path)
                return false;
            std::memset(&out, 0, sizeof out);
            out.sun_family = AF_UNIX;
            std::memcpy(out.sun_path + offset, name.constData(), size_t(name.size()));
            length = socklen_t(offsetof(sockaddr_un, sun_path) + offset + size_t(name.size()) + (abstract ? 0 : 1));
            return true;
        }
    }
    return false;
}

bool sendAll(int fd, const char* data, size_t length)
{
    while (length > 0) {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE that would
        // kill the child; a send of zero bytes is also taken as failure.
        const ssize_t sent = send(fd, data, length, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        data += sent;
        length -= size_t(sent);
    }
    return true;
}

ssize_t receive(int fd, unsigned char* into, size_t room)
{
    for (;;) {
        // Retries only on EINTR. It returns 0 at end of stream and -1 on any other error, both of
        // which callers treat as a closed bus.
        const ssize_t got = recv(fd, into, room, 0);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

bool droppedTo(uid_t uid, gid_t gid)
{
    // The groups and the gid are changed first, because once setresuid leaves root the process may
    // no longer change them.
    if (setgroups(1, &gid) != 0 || setresgid(gid, gid, gid) != 0 || setresuid(uid, uid, uid) != 0)
        return false;
    uid_t realUid = 0, effectiveUid = 0, savedUid = 0;
    gid_t realGid = 0, effectiveGid = 0, savedGid = 0;
    if (getresuid(&realUid, &effectiveUid, &savedUid) != 0 || getresgid(&realGid, &effectiveGid, &savedGid) != 0)
        return false;
    if (realUid != uid || effectiveUid != uid || savedUid != uid || realGid != gid || effectiveGid != gid
        || savedGid != gid)
        return false;
    gid_t groups[2] = {};
    // Asking for room for 2 groups shows whether any group beyond gid survived: exactly one must
    // come back.
    if (getgroups(2, groups) != 1 || groups[0] != gid)
        return false;
    return setuid(0) != 0;  // there must be no way back
}

// The status travels inside the report, so the exit code is always 0. _exit skips the atexit
// handlers and stdio buffers inherited from the parent.
[[noreturn]] void finish(int reportFd, ChildReport& report, ChildStatus status)
{
    report.status = status;
    const char* data = reinterpret_cast<const char*>(&report);
    size_t left = sizeof report;
    while (left > 0) {
        const ssize_t written = write(reportFd, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        data += written;
        left -= size_t(written);
    }
    _exit(0);
}

// The forked child of a program that may run threads: system calls and the
// allocation-free reader only, and _exit at the end.
[[noreturn]] void runChild(const ChildPlan& plan, int reportFd)
{
    // Zero-initialised, so the fields a given status does not use reach the parent as zeros.
    ChildReport report{};
    // The user must not be able to look into or steer a process that was root.
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    // Moving the report pipe to fd 3 lets a single close_range from 4 close every other inherited
    // descriptor while keeping 0 to 2; the loop up to 1024 is used when close_range fails.
    if (reportFd != 3) {
        dup2(reportFd, 3);
        reportFd = 3;
    }
    if (close_range(4, ~0U, 0) != 0)
        for (int fd = 4; fd < 1024; ++fd)
            close(fd);

    if (!droppedTo(plan.uid, plan.gid)) {
        // errno still holds the error of the call inside droppedTo that failed.
        report.error = errno;
        finish(reportFd, report, ChildStatus::CannotDrop);
    }
    // Dropping the uid cleared any death signal: set it now, and end at once
    // if the parent is already gone.
    prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    // A different parent pid means the original parent exited before PR_SET_PDEATHSIG was set, so
    // no signal would ever arrive.
    if (getppid() != plan.parent)
        _exit(0);

    const int bus = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (bus < 0 || connect(bus, reinterpret_cast<const sockaddr*>(&plan.address), plan.addressLength) != 0) {
        report.error = errno;
        finish(reportFd, report, ChildStatus::CannotConnect);
    }

    // The buffer is static so that nothing is allocated after the fork; it holds two messages of
    // the maximum size.
    static unsigned char buffer[2 * NotifyWire::kMaxMessage];
    if (!sendAll(bus, plan.authentication, plan.authenticationLength))
        finish(reportFd, report, ChildStatus::BusClosed);
    size_t filled = 0;
    for (;;) {
        // The authentication reply is read in chunks of 256 bytes until the data ends in CRLF;
        // more than 1024 bytes without one counts as a refusal.
        const ssize_t got = receive(bus, buffer + filled, 256);
        if (got <= 0)
            finish(reportFd, report, ChildStatus::BusClosed);
        filled += size_t(got);
        if (filled >= 2 && buffer[filled - 2] == '\r' && buffer[filled - 1] == '\n')
            break;
        if (filled > 1024)
            finish(reportFd, report, ChildStatus::AuthRefused);
    }
    // The server accepts with a line that begins with "OK ".
    if (filled < 3 || std::memcmp(buffer, "OK ", 3) != 0)
        finish(reportFd, report, ChildStatus::AuthRefused);

    if (!sendAll(bus, plan.messages, plan.messagesLength))
        finish(reportFd, report, ChildStatus::BusClosed);
    filled = 0;
    // Every read is followed by parsing as many complete messages as the buffer holds. An
    // incomplete message in a full buffer can never be completed, so it counts as unreadable.
    for (;;) {
        const ssize_t got = receive(bus, buffer + filled, sizeof buffer - filled);
        if (got <= 0)
            finish(reportFd, report, ChildStatus::BusClosed);
        filled += size_t(got);
        for (;;) {
            const NotifyWire::Answer answer = NotifyWire::read(buffer, filled);
            if (answer.kind == NotifyWire::Answer::Incomplete) {
                if (filled == sizeof buffer)
                    finish(reportFd, report, ChildStatus::Unreadable);
                break;
            }
            if (answer.kind == NotifyWire::Answer::Malformed)
                finish(reportFd, report, ChildStatus::Unreadable);
            // An error that answers Hello or Notify ends the child as Refused and carries the
            // bus's error name. An error that answers anything else is dropped like any other
            // message.
            if (answer.kind == NotifyWire::Answer::Error
                && (answer.replySerial == NotifyWire::kNotifySerial || answer.replySerial == NotifyWire::kHelloSerial)) {
                std::memcpy(report.detail, answer.errorName, sizeof report.detail);
                finish(reportFd, report, ChildStatus::Refused);
            }
            if (answer.kind == NotifyWire::Answer::Return && answer.replySerial == NotifyWire::kNotifySerial) {
                if (!answer.hasValue)
                    finish(reportFd, report, ChildStatus::Unreadable);
                report.id = answer.value;
                finish(reportFd, report, ChildStatus::Delivered);
            }
            // Any other message, such as Hello's return or a signal, is discarded by moving the
            // rest to the front. With a 60-byte message followed by 20 bytes, the 20 bytes move
            // and filled becomes 20.
            std::memmove(buffer, buffer + answer.length, filled - answer.length);
            filled -= answer.length;
        }
    }
}

// The monotonic clock keeps the deadline from moving when the wall clock is set.
qint64 monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Text from the child is kept to printable ASCII before it reaches a log.
QString printable(const char* text, size_t size)
{
    // Stops at the first NUL or after size bytes and keeps only bytes from 0x20 to 0x7e.
    QString result;
    for (size_t i = 0; i < size && text[i] != '\0'; ++i)
        if (text[i] >= 0x20 && text[i] < 0x7f)
            result += QLatin1Char(text[i]);
    return result;
}

}  // namespace

UserNotifier::UserNotifier(BusAddress userBusAddress, int timeLimitMs)
    : m_userBusAddress(std::move(userBusAddress)), m_timeLimitMs(timeLimitMs)
{
}

BusResult<uint32_t> UserNotifier::notify(uid_t uid, gid_t gid, const UserNotification& notification)
{
    const auto failed = [uid](const QString& why) {
        return BusResult<uint32_t>::failure(QStringLiteral("Could not show uid %1 a notification: %2").arg(uid).arg(why));
    };
    // Root is refused before any fork. A missing BusAddress function yields an empty address,
    // which socketAddress rejects.
    if (uid == 0)
        return failed(QStringLiteral("notifications are sent as the user, never as root"));
    const QString address = m_userBusAddress ? m_userBusAddress(uid) : QString();
    ChildPlan plan{};
    if (!socketAddress(address, plan.address, plan.addressLength))
        return failed(QStringLiteral("the session bus address \"%1\" names no unix socket").arg(address));

    // Built here, before the fork, because the child may only make system calls.
    const QByteArray authentication = NotifyWire::authentication(uid);
    const QByteArray messages = QByteArray("BEGIN\r\n") + NotifyWire::hello() + NotifyWire::notify(notification);
    plan.uid = uid;
    plan.gid = gid;
    plan.parent = getpid();
    plan.authentication = authentication.constData();
    plan.authenticationLength = size_t(authentication.size());
    plan.messages = messages.constData();
    plan.messagesLength = size_t(messages.size());

    int pipeFds[2];
    // O_CLOEXEC keeps the pipe out of any program that other threads of the parent exec.
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return failed(QStringLiteral("no pipe: %1").arg(QString::fromLocal8Bit(strerror(errno))));
    const pid_t child = fork();
    if (child < 0) {
        const int error = errno;
        close(pipeFds[0]);
        close(pipeFds[1]);
        return failed(QStringLiteral("cannot start the notifier: %1").arg(QString::fromLocal8Bit(strerror(error))));
    }
    if (child == 0) {
        close(pipeFds[0]);
        // runChild never returns.
        runChild(plan, pipeFds[1]);
    }
    // Closing the parent's write end makes read see end of file once the child exits, instead of
    // blocking.
    close(pipeFds[1]);

    ChildReport report{};
    size_t got = 0;
    bool late = false;
    // Each round polls for the time left until the deadline, and an EINTR restarts the round with
    // a fresh count. When no time is left, poll is skipped and the child is late; a read of 0 or
    // an error ends the loop with a short report.
    const qint64 deadline = monotonicMs() + m_timeLimitMs;
    while (got < sizeof report) {
        const qint64 left = deadline - monotonicMs();
        pollfd waitFor{pipeFds[0], POLLIN, 0};
        const int ready = left > 0 ? poll(&waitFor, 1, int(left)) : 0;
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            late = true;
            break;
        }
        const ssize_t n = read(pipeFds[0], reinterpret_cast<char*>(&report) + got, sizeof report - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    close(pipeFds[0]);

    // The child ends right after its report; one that does not is stopped.
    if (late)
        kill(child, SIGKILL);
    // The child is polled every 10 ms. After 50 tries, about half a second, it gets SIGKILL and is
    // then waited for without WNOHANG, so it is always reaped. A waitpid error also ends the loop.
    for (int tries = 0; waitpid(child, nullptr, WNOHANG) == 0; ++tries) {
        if (tries == 50)
            kill(child, SIGKILL);
        if (tries >= 50) {
            waitpid(child, nullptr, 0);
            break;
        }
        usleep(10 * 1000);
    }

    // Lateness is checked before the report is looked at.
    if (late)
        return failed(QStringLiteral("the notifier did not finish within %1 ms and was stopped").arg(m_timeLimitMs));
    if (got != sizeof report)
        return failed(QStringLiteral("the notifier ended without an answer"));
    // strerror of the report's errno is only meaningful for CannotDrop and CannotConnect, the two
    // statuses that set it.
    const QString errorText = QString::fromLocal8Bit(strerror(report.error));
    switch (report.status) {
    case ChildStatus::Delivered:
        return BusResult<uint32_t>::success(report.id);
    case ChildStatus::CannotDrop:
        return failed(QStringLiteral("cannot become uid %1, gid %2: %3").arg(uid).arg(gid).arg(errorText));
    case ChildStatus::CannotConnect:
        return failed(QStringLiteral("cannot reach the session bus at %1: %2").arg(address, errorText));
    case ChildStatus::AuthRefused:
        return failed(QStringLiteral("the session bus at %1 refused the user").arg(address));
    case ChildStatus::BusClosed:
        return failed(QStringLiteral("the session bus at %1 closed the connection").arg(address));
    case ChildStatus::Refused:
        return failed(QStringLiteral("the notification daemon refused: %1")
                          .arg(printable(report.detail, sizeof report.detail)));
    case ChildStatus::Unreadable:
        return failed(QStringLiteral("the session bus at %1 answered something unreadable").arg(address));
    }
    return failed(QStringLiteral("the notifier gave an unknown answer"));
}
