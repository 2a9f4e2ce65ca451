/*
 * Checks OneReaderFile, which keeps per-user status files in a folder under /var/run. makeFolder
 * and write place a file owned by the effective user, mode 0440, with an access list granting read
 * to one user id, and replace it whole each time. removeAllBut prunes the folder, and read accepts
 * a file only if it passes checks on owner, type, permissions and size. The fixture maps system
 * paths below its own root, so links, modes and folders can be arranged freely before each call.
 * The last test runs only as root and asks the kernel itself which users can read the file.
 */
#include "platform/OneReaderFile.h"
#include "platform/SystemPaths.h"
#include "tests/support/CoreFixture.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {
const QString kFolder = QStringLiteral("/var/run/nightfold/status");
// The status file is named after its reader's user id, 502.
const QString kFile = kFolder + QStringLiteral("/502");
constexpr uid_t kReader = 502;

class OneReaderFileTest : public CoreFixture {
protected:
    QString real(const QString& systemPath) const { return SystemPaths::resolve(systemPath); }
    // Turns the Qt path into the bytes that the POSIX calls expect.
    QByteArray native(const QString& systemPath) const { return QFile::encodeName(real(systemPath)); }
    mode_t modeOf(const QString& systemPath) const
    {
        // lstat reports a link itself rather than its target; a missing path gives mode 0.
        struct stat info {};
        return ::lstat(native(systemPath).constData(), &info) == 0 ? info.st_mode : 0;
    }
    // Writes as the agent does: the folder first, then the file.
    QString writeStatus(const QByteArray& bytes)
    {
        // makeFolder returns why it failed, or empty on success; only then is the file written,
        // and write's own reason is returned in turn.
        const QString why = OneReaderFile::makeFolder(kFolder);
        return why.isEmpty() ? OneReaderFile::write(kFolder, QStringLiteral("502"), bytes, kReader) : why;
    }
    // (tag, permissions, id) of the file's access lis
    QList<std::tuple<int, int, quint32>> accessList(const QString& systemPath) const
    {
        char buffer[256];
        // Reads the Linux POSIX access list stored in the extended attribute; n is negative when
        // there is none.
        const ssize_t n = ::getxattr(native(systemPath).constData(), "system.posix_acl_access", buffer, sizeof buffer);
        QList<std::tuple<int, int, quint32>> entries;
        // A 4-byte header precedes entries of 8 bytes each, little-endian: a 2-byte tag, 2-byte
        // permissions and a 4-byte id; a trailing piece shorter than 8 bytes is not read.
        for (ssize_t at = 4; n > 0 && at + 8 <= n; at += 8) {
            const auto byte = [&](ssize_t i) { return quint32(quint8(buffer[at + i])); };
            entries.append({int(byte(0) | byte(1) << 8), int(byte(2) | byte(3) << 8),
                            byte(4) | byte(5) << 8 | byte(6) << 16 | byte(7) << 24});
        }
        return entries;
    }
};

TEST_F(OneReaderFileTest, TheFileIsTheSuperusersReadableByItsOneUserAndWrittenWhole)
{
    ASSERT_EQ(writeStatus("first\n"), QString());
    ASSERT_EQ(writeStatus("second\n"), QString());
    EXPECT_EQ(readSystemFile(kFile), QByteArray("second\n"));
    struct stat info {};
    ASSERT_EQ(::lstat(native(kFile).constData(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_uid, ::geteuid());
    // The group bits show the access list's mask: read, for the one user named.
    EXPECT_EQ(info.st_mode & 07777, 0440u);
    // Owner read, user 502 read, owning group nothing, mask read, others nothing; the all-ones id
    // marks entries that name no one.
    const QList<std::tuple<int, int, quint32>> expected{
        {0x01, 4, 0xffffffffU}, {0x02, 4, kReader}, {0x04, 0, 0xffffffffU}, {0x10, 4, 0xffffffffU}, {0x20, 0, 0xffffffffU}};
    EXPECT_EQ(accessList(kFile), expected);
    EXPECT_EQ(modeOf(kFolder) & 07777, 0755u);
    // Nothing else is left in the folder, not even a temporary file from either write.
    EXPECT_EQ(QDir(real(kFolder)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"502"});
}

TEST_F(OneReaderFileTest, PlantedLinksAndFoldersOthersMayWriteAreNeverWrittenThrough)
{
    struct Case {
        const char* name;
        std::function<void()> plant;
        bool written;  // the status is written (the way put right first)
    };
    // The first two arrangements are put right and the status is written without touching
    // /etc/victim; the last three make write refuse with a reason.
    const Case cases[] = {
        {"a link where the file goes", [this] {
             writeSystemFile(QStringLiteral("/etc/victim"), "keep\n");
             QDir().mkpath(real(kFolder));
             QFile::link(real(QStringLiteral("/etc/victim")), real(kFile));
         }, true},
        {"the folder opened to everybody", [this] {
             QDir().mkpath(real(kFolder));
             ::chmod(native(kFolder).constData(), 0777);
         }, true},
        {"the folder replaced by a link", [this] {
             QDir().mkpath(real(QStringLiteral("/etc/elsewhere")));
             QDir().mkpath(real(QStringLiteral("/var/run/nightfold")));
             QFile::link(real(QStringLiteral("/etc/elsewhere")), real(kFolder));
         }, false},
        {"a file where the folder goes", [this] {
             writeSystemFile(QStringLiteral("/var/run/nightfold"), "x");
         }, false},
        {"a folder above others may write", [this] {
             QDir().mkpath(real(QStringLiteral("/var/run")));
             ::chmod(native(QStringLiteral("/var/run")).constData(), 0777);
         }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both trees are removed on each pass so that one arrangement never meets another's
        // leftovers.
        QDir(real(QStringLiteral("/var"))).removeRecursively();
        QDir(real(QStringLiteral("/etc"))).removeRecursively();
        c.plant();
        const QString why = writeStatus("status\n");
        EXPECT_EQ(why.isEmpty(), c.written) << why.toStdString();
        if (c.written) {
            EXPECT_TRUE(S_ISREG(modeOf(kFile)));
            // A folder opened to everybody is set back to 0755 before the file is written.
            EXPECT_EQ(modeOf(kFolder) & 07777, 0755u);
        }
        // The status never ends up where a folder link pointed.
        EXPECT_NE(readSystemFile(QStringLiteral("/etc/elsewhere/502")), QByteArray("status\n"));
        if (systemFileExists(QStringLiteral("/etc/victim"))) {
            EXPECT_EQ(readSystemFile(QStringLiteral("/etc/victim")), QByteArray("keep\n"));
        }
    }
}

TEST_F(OneReaderFileTest, OnlyTheFilesKeptStay)
{
    ASSERT_EQ(writeStatus("status\n"), QString());
    writeSystemFile(kFolder + QStringLiteral("/999"), "an account gone\n");
    writeSystemFile(kFolder + QStringLiteral("/.502.77.new"), "a killed write\n");
    QFile::link(real(QStringLiteral("/etc")), real(kFolder + QStringLiteral("/link")));
    // Only the file named 502 is kept; the departed account's file, the hidden leftover of a write
    // and the link all go.
    OneReaderFile::removeAllBut(kFolder, {QStringLiteral("502")});
    EXPECT_EQ(QDir(real(kFolder)).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{"502"});
    // The link is removed, not followed: the folder it pointed to is still there.
    EXPECT_TRUE(QFileInfo(real(QStringLiteral("/etc"))).isDir());
}

TEST_F(OneReaderFileTest, TheReaderTakesOnlyASoundFileOfTheOwners)
{
    struct Case {
        const char* name;
        std::function<void()> spoil;
        bool read;
    };
    // Read refuses, each time with a reason, a missing file, a link even to a sound file, a file
    // its group may write, a folder anybody may write, a pipe, and a file over the 4096-byte
    // bound.
    const Case cases[] = {
        {"sound", [] {}, true},
        {"missing", [this] { QFile::remove(real(kFile)); }, false},
        {"a link to a sound file", [this] {
             QFile::rename(real(kFile), real(kFolder + QStringLiteral("/other")));
             QFile::link(real(kFolder + QStringLiteral("/other")), real(kFile));
         }, false},
        {"writable by its group", [this] { ::chmod(native(kFile).constData(), 0460); }, false},
        {"a folder anybody may write", [this] { ::chmod(native(kFolder).constData(), 0777); }, false},
        {"a pipe", [this] {
             QFile::remove(real(kFile));
             ::mkfifo(native(kFile).constData(), 0400);
         }, false},
        {"too long", [this] {
             QFile::remove(real(kFile));
             writeSystemFile(kFile, QByteArray(8192, 'x'));
         }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(real(QStringLiteral("/var"))).removeRecursively();
        ASSERT_EQ(writeStatus("status\n"), QString());
        c.spoil();
        QString why;
        // read takes the real path and the owner it expects, here the effective user who wrote the
        // file.
        const std::optional<QByteArray> bytes = OneReaderFile::read(real(kFile), ::geteuid(), 4096, why);
        EXPECT_EQ(bytes.has_value(), c.read) << why.toStdString();
        EXPECT_EQ(why.isEmpty(), c.read);
        if (c.read && bytes) {
            EXPECT_EQ(*bytes, QByteArray("status\n"));
        }
    }
    // Another owner's file is not taken for the agent's.
    ASSERT_EQ(writeStatus("status\n"), QString());
    QString why;
    // The same sound file, expected from another owner, is refused.
    EXPECT_FALSE(OneReaderFile::read(real(kFile), ::geteuid() + 1, 4096, why));
}

// The kernel's own answer: run as root, a process of the user reads his file
// and one of another user canno
TEST_F(OneReaderFileTest, OnlyTheOneUserMayReadIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as other users";
    ASSERT_EQ(writeStatus("status\n"), QString());
    // The test's own folder must let other users pass on the way down.
    for (QString folder = real(kFolder); folder.startsWith(root.path()); folder = QFileInfo(folder).path()) {
        struct stat info {};
        ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0);
        ::chmod(QFile::encodeName(folder).constData(), (info.st_mode & 07777) | 0111);
    }
    const auto readsAs = [&](uid_t uid) {
        // Each attempt forks, so that the child can drop to another user without the test process
        // losing root.
        const pid_t child = ::fork();
        if (child == 0) {
            // The group is set first, because setgid fails once the uid is dropped. The child
            // exits 3 if either call fails, 0 if one byte was read and 1 otherwise; -1 means it
            // did not exit normally.
            if (::setgid(65534) != 0 || ::setuid(uid) != 0)
                ::_exit(3);
            const int fd = ::open(native(kFile).constData(), O_RDONLY);
            char c;
            ::_exit(fd >= 0 && ::read(fd, &c, 1) == 1 ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    // User 502 reads through the access list; user 503 is refused.
    EXPECT_EQ(readsAs(kReader), 0);
    EXPECT_EQ(readsAs(kReader + 1), 1);
}
}  // namespace
