// The list of locked users that the package's PAM profile refuses: it follows
// the host store's lock records, local and directory accounts alike, is root's
// alone and replaced whole, and holds only names pam_listfile matches exactly.
#include "linux_host/LockedUsersList.h"
#include "linux_host/ShadowLock.h"
#include "tests/unit/linux/LinuxRootFixture.h"

#include <QFileInfo>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
using Outcome = ShadowLock::Outcome;

class LockedUsersListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(::geteuid(), 0u) << "These tests lock accounts of a passwd database in a temporary folder with the real "
                                      "shadow tools (usermod --prefix), which need root. Run the unit tests as root, as CI does.";
    }

    QString listPath() const { return config.hostFolder + QStringLiteral("/locked-users"); }
    QByteArray list() const
    {
        QFile file(listPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
    }

    LinuxRoot root;
    LinuxHostConfig config = root.config();
    HostStore store{config};
    ShadowLock locks{config, store};
};
}  // namespace

TEST_F(LockedUsersListTest, LocksAndUnlocksKeepTheListInLineWithTheShadowLocks)
{
    const QByteArray shadowBefore = root.read(QStringLiteral("/etc/shadow"));
    EXPECT_EQ(list(), QByteArray("(none)"));  // nothing locked yet: no file

    // bob is local: the shadow lock and the list; net is a directory account: the list alone.
    ASSERT_EQ(locks.lock(QStringLiteral("bob")).outcome, Outcome::Done);
    const ShadowLock::Result net = locks.lock(QStringLiteral("net"));
    ASSERT_EQ(net.outcome, Outcome::Done) << net.message.toStdString();
    EXPECT_TRUE(net.message.contains(QStringLiteral("list of locked users"))) << net.message.toStdString();
    EXPECT_EQ(list(), QByteArray("bob\nnet\n"));
    EXPECT_TRUE(locks.isLocked(QStringLiteral("net")));
    EXPECT_EQ(locks.lock(QStringLiteral("net")).outcome, Outcome::Unchanged);

    // Root's alone, a plain file in a folder others may not list.
    struct stat status {};
    ASSERT_EQ(::lstat(QFile::encodeName(listPath()).constData(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_EQ(status.st_uid, 0u);
    ASSERT_EQ(::lstat(QFile::encodeName(config.hostFolder).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0711u);

    ASSERT_EQ(locks.unlock(QStringLiteral("bob")).outcome, Outcome::Done);
    EXPECT_EQ(list(), QByteArray("net\n"));
    EXPECT_EQ(root.read(QStringLiteral("/etc/shadow")), shadowBefore);  // byte for byte
    const ShadowLock::Result unlocked = locks.unlock(QStringLiteral("net"));
    EXPECT_EQ(unlocked.outcome, Outcome::Done) << unlocked.message.toStdString();
    EXPECT_EQ(list(), QByteArray());
    EXPECT_FALSE(locks.isLocked(QStringLiteral("net")));
    EXPECT_EQ(root.read(QStringLiteral("/etc/shadow")), shadowBefore);
}

TEST_F(LockedUsersListTest, RestoreEverythingEmptiesTheList)
{
    for (const char* name : {"bob", "net", "fay"})
        ASSERT_TRUE(locks.lock(QString::fromLatin1(name)).ok()) << name;
    for (const ShadowLock::Result& result : locks.restoreEverything())
        EXPECT_EQ(result.outcome, Outcome::Done) << result.message.toStdString();
    EXPECT_EQ(list(), QByteArray());
}

// Names a user or a directory can bring, and what the list makes of them: a
// line for exactly that name, or no line at all (and then no lock).
TEST_F(LockedUsersListTest, HostileNamesNeverBecomeAnotherLine)
{
    const QString longest(255, QLatin1Char('a'));
    const struct {
        QString name;
        bool held;
    } cases[] = {
        {QStringLiteral("bob"), true},
        {QStringLiteral("bob\nroot"), false},          // a second line naming root
        {QStringLiteral("bob\r"), false},              // pam_listfile drops a trailing CR: it would read as bob
        {QStringLiteral("-"), false},
        {QStringLiteral("-bob"), false},
        {longest, true},
        {longest + QStringLiteral("bob"), false},      // read in pieces, the tail would be bob
        {QString(), false},
        {QStringLiteral("."), false},
        {QStringLiteral(".."), false},
        {QStringLiteral("bob smith"), false},
        {QStringLiteral("b\u00F6b"), false},
        {QString::fromUtf8("bob\0root", 8), false},
        {QStringLiteral("first.last_2-b"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(LockedUsersList::canHold(c.name), c.held);
        EXPECT_EQ(LockedUsersList::contents({c.name, QStringLiteral("zed")}),
                  c.held ? c.name.toLatin1() + "\nzed\n" : QByteArray("zed\n"));
    }
    // Sorted, each once: "bob" and "bobby" are two lines, neither a part of the other.
    EXPECT_EQ(LockedUsersList::contents({QStringLiteral("bobby"), QStringLiteral("bob"), QStringLiteral("bobby")}),
              QByteArray("bob\nbobby\n"));

    // A directory account whose name cannot be a line is not locked at all.
    const QString tooLong(256, QLatin1Char('n'));
    root.write(QStringLiteral("/etc/passwd"),
               root.read(QStringLiteral("/etc/passwd")) + tooLong.toLatin1() + ":x:1500:1500::/home/n:/bin/bash\n");
    const ShadowLock::Result refused = locks.lock(tooLong);
    EXPECT_EQ(refused.outcome, Outcome::Refused) << refused.message.toStdString();
    EXPECT_EQ(list(), QByteArray("(none)"));
    EXPECT_TRUE(store.read()->accounts.isEmpty());
}

// pam_listfile refuses everyone when its file is a link or writable by
// others: whatever stands in the list's place is replaced by a private file,
// and what a link points to is never written.
TEST_F(LockedUsersListTest, WhatStandsInTheListsPlaceIsReplacedNeverFollowed)
{
    ASSERT_TRUE(locks.lock(QStringLiteral("net")).ok());
    const QString target = root.real(QStringLiteral("/etc/motd"));
    root.write(QStringLiteral("/etc/motd"), "welcome\n");

    for (const char* what : {"a link", "a file others may write", "a stray file"}) {
        SCOPED_TRACE(what);
        QFile::remove(listPath());
        if (QByteArray(what) == "a link") {
            ASSERT_TRUE(QFile::link(target, listPath()));
        } else {
            QFile stray(listPath());
            ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
            stray.write("everyone\n");
            stray.close();
            ::chmod(QFile::encodeName(listPath()).constData(), QByteArray(what) == "a stray file" ? 0600 : 0666);
        }
        ASSERT_TRUE(store.read()) << "the store's next use puts the list back";
        EXPECT_EQ(list(), QByteArray("net\n"));
        EXPECT_FALSE(QFileInfo(listPath()).isSymLink());
        EXPECT_EQ(QFileInfo(listPath()).permissions() & (QFile::WriteOther | QFile::ReadOther), QFile::Permissions());
        EXPECT_EQ(root.read(QStringLiteral("/etc/motd")), QByteArray("welcome\n"));
    }

    // A list that already says the right thing is left as it is.
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(listPath()).constData(), &before), 0);
    ASSERT_TRUE(store.read());
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(listPath()).constData(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
}
