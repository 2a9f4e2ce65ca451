// Without a session bus address the application must never let the D-Bus
// libraries launch a bus of their own: it takes the session's socket when it
// is there, and otherwise an address that connects nowhere.
#include "settings_app/app/SessionBus.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// A listening-free socket file at path, as the session's bus leaves one.
bool makeSocket(const QByteArray& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= qsizetype(sizeof(address.sun_path)))
        return false;
    std::copy(path.cbegin(), path.cend(), address.sun_path);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound;
}
}  // namespace

TEST(SessionBusTest, NoAddressNeverLeavesRoomForALaunchedBus)
{
    QTemporaryDir withSocket;
    QTemporaryDir withFile;
    QTemporaryDir empty;
    ASSERT_TRUE(makeSocket(QFile::encodeName(withSocket.filePath(QStringLiteral("bus")))));
    QFile plain(withFile.filePath(QStringLiteral("bus")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    const QByteArray nowhere = "unix:path=/dev/null";
    const uid_t me = ::getuid();

    struct Case {
        const char* what;
        QByteArray current, folder;
        uid_t uid;
        QByteArray expected;
    };
    const Case cases[] = {
        {"an address is set: left alone", "unix:path=/run/user/1000/bus", QFile::encodeName(withSocket.path()), me, ""},
        {"the session's socket", "", QFile::encodeName(withSocket.path()), me, "unix:path=" + QFile::encodeName(withSocket.path()) + "/bus"},
        {"a blank address counts as none", "  ", QFile::encodeName(withSocket.path()), me,
         "unix:path=" + QFile::encodeName(withSocket.path()) + "/bus"},
        {"a socket of another user", "", QFile::encodeName(withSocket.path()), me + 1, nowhere},
        {"a plain file named bus", "", QFile::encodeName(withFile.path()), me, nowhere},
        {"no socket in the folder", "", QFile::encodeName(empty.path()), me, nowhere},
        {"no runtime folder", "", "", me, nowhere},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SessionBus::addressToUse(c.current, c.folder, c.uid), c.expected) << c.what;
}
