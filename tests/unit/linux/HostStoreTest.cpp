// The host's own file: private, changed under a lock, replaced whole so that
// a crash leaves the old file or the new one; damage is set aside and said,
// a link in its place is refused.
#include "linux_host/HostStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {
// Uses lstat, so a symlink reports its own mode and not its target's, and masks to the permission
// bits including setuid, setgid and sticky. For example, a file made with 0600 yields 0600. If
// lstat fails, the failure is recorded and the zeroed status makes the result 0.
int modeOf(const QString& path)
{
    struct stat status {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    return int(status.st_mode & 07777);
}

// A missing or unopenable file reads as an empty array, the same as an empty file. Tests that must
// tell these apart check QFileInfo::exists as well.
QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Truncate makes a short write replace a longer earlier file completely. The ASSERT only returns
// from this helper, so the calling test goes on after a failed open.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

// Contents big enough that a write takes a while: COUNT accounts with a tag.
HostStoreContents sample(int count, const QString& tag)
{
    // Trace: i = 0 gives passwordWasLocked true, passwordLockedByUs false and expiry "20000" (0 %
    // 3 == 0). i = 1 gives false, true and an empty expiry. Each hint is the tag followed by 200
    // 'x' characters. Two samples of the same count therefore differ only in the hint and in
    // lockedAt.
    HostStoreContents contents;
    for (int i = 0; i < count; ++i) {
        StoredAccount& account = contents.accounts[QStringLiteral("user%1").arg(i)];
        account.set(QStringLiteral("hint"), tag + QString(200, QLatin1Char('x')));
        account.lock = LockRecord{.uid = unsigned(1000 + i), .passwordWasLocked = i % 2 == 0, .passwordLockedByUs = i % 2 == 1,
                                  .expiry = i % 3 ? QString() : QStringLiteral("20000"), .lockedAt = tag};
    }
    return contents;
}

// The members are initialised in declaration order. The temporary directory exists before below()
// derives the config from its path, and the config exists before the store is built on it.
class HostStoreTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    LinuxHostConfig config = LinuxHostConfig::below(root.path());
    HostStore store{config};
    QString folder() const { return config.hostFolder; }
};
}  // namespace

TEST_F(HostStoreTest, KeepsPropertiesInOrderAndLockRecordsInAPrivateFile)
{
    // Setting old_picture a second time replaces its value but keeps its first position. The
    // expected list therefore has old_picture before hint.
    ASSERT_TRUE(store.setProperty(QStringLiteral("bob"), QStringLiteral("old_picture"), QStringLiteral("/p/bob")));
    ASSERT_TRUE(store.setProperty(QStringLiteral("bob"), QStringLiteral("hint"), QStringLiteral("a\ncat: \"x\"")));
    ASSERT_TRUE(store.setProperty(QStringLiteral("bob"), QStringLiteral("old_picture"), QStringLiteral("/p/bob2")));
    const LockRecord record{.uid = 1001, .passwordWasLocked = true, .passwordLockedByUs = false, .expiry = QStringLiteral("20000"),
                            .lockedAt = QStringLiteral("2026-12-11T21:00:00Z")};
    ASSERT_TRUE(store.modify([&](HostStoreContents& contents) { contents.accounts[QStringLiteral("dora")].lock = record; }));

    // A second HostStore on the same config sees every change the first one made. The state lives
    // in the file, not in the object.
    HostStore again(config);
    const auto bob = again.account(QStringLiteral("bob"));
    ASSERT_TRUE(bob.has_value());
    EXPECT_EQ(bob->properties, StoredProperties({{QStringLiteral("old_picture"), QStringLiteral("/p/bob2")},
                                                 {QStringLiteral("hint"), QStringLiteral("a\ncat: \"x\"")}}));
    EXPECT_EQ(again.account(QStringLiteral("dora"))->lock, record);
    // account() of an unknown name gives an empty account, not an empty optional, so it can be
    // dereferenced directly.
    EXPECT_TRUE(again.account(QStringLiteral("nobody"))->isEmpty());

    EXPECT_EQ(store.filePath(), folder() + QStringLiteral("/store.json"));
    EXPECT_EQ(folder(), root.path() + QStringLiteral("/var/lib/nightfold"));
    EXPECT_EQ(modeOf(store.filePath()), 0600);
    // The folder is 0711: other users can pass through it but cannot list it.
    EXPECT_EQ(modeOf(folder()), 0711);
    EXPECT_TRUE(contentsOf(store.filePath()).contains("\"format\": \"nightfold host store 1\""));

    // An account with nothing left leaves the file.
    ASSERT_TRUE(store.removeProperty(QStringLiteral("bob"), QStringLiteral("hint")));
    ASSERT_TRUE(store.removeProperty(QStringLiteral("bob"), QStringLiteral("old_picture")));
    EXPECT_FALSE(contentsOf(store.filePath()).contains("\"bob\""));
    EXPECT_TRUE(store.takeNotices().isEmpty());
}

TEST_F(HostStoreTest, ReadingBeforeAnyChangeMakesNothing)
{
    // A read that finds no file answers with empty contents and does not create the folder.
    const auto contents = store.read();
    ASSERT_TRUE(contents.has_value());
    EXPECT_TRUE(contents->accounts.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder()));
}

TEST_F(HostStoreTest, RefusesKeysThatCouldNotBePrintedAsOneLine)
{
    // The refused keys are: empty, with a space, ending in a colon, with a line break, with a
    // leading dash, and with a tab. Each refusal must also fill in the error.
    for (const char* key : {"", "two words", "key:", "line\nbreak", "-dash", "tab\t"}) {
        QString error;
        EXPECT_FALSE(store.setProperty(QStringLiteral("bob"), QString::fromUtf8(key), QStringLiteral("v"), &error)) << key;
        EXPECT_FALSE(error.isEmpty());
    }
    // None of the refused calls may have created bob's account.
    EXPECT_TRUE(store.account(QStringLiteral("bob"))->isEmpty());
    // Underscores, and dots and dashes inside a key, are accepted.
    EXPECT_TRUE(HostStore::isValidKey(QStringLiteral("authentication_authority")));
    EXPECT_TRUE(HostStore::isValidKey(QStringLiteral("old.picture-2")));
}

TEST_F(HostStoreTest, ADamagedFileIsSetAsideOnceAndReported)
{
    // The damaged inputs are: a file cut short mid-way, an empty file, a top-level array, a
    // foreign format tag, a uid given as a string, a key the store refuses, and the same key
    // twice.
    const QByteArray damaged[] = {
        "{\"format\": \"nightfold host store 1\", \"accounts\": {\"bob\": {\"properties\": [[\"hint\"",  // cut short
        "",
        "[1, 2]",
        "{\"format\": \"some other store\", \"accounts\": {}}",
        "{\"format\": \"nightfold host store 1\", \"accounts\": {\"bob\": {\"lock\": {\"uid\": \"1001\"}}}}",
        "{\"format\": \"nightfold host store 1\", \"accounts\": {\"bob\": {\"properties\": [[\"bad key\", \"v\"]]}}}",
        "{\"format\": \"nightfold host store 1\", \"accounts\": {\"bob\": {\"properties\": [[\"k\", \"1\"], [\"k\", \"2\"]]}}}",
    };
    for (const QByteArray& bytes : damaged) {
        // Clearing the folder each round removes the previous .damaged file, so every round's copy
        // is set aside under that same name.
        QDir(folder()).removeRecursively();
        ASSERT_TRUE(store.modify([](HostStoreContents&) {}));  // the folder, as the first change makes it
        writeFile(store.filePath(), bytes);

        QString error;
        const auto contents = store.read(&error);
        // Damage is not a read error. The read succeeds with empty contents, and the only sign of
        // the damage is the notice.
        ASSERT_TRUE(contents.has_value()) << error.toStdString();
        EXPECT_TRUE(contents->accounts.isEmpty());
        const QStringList notices = store.takeNotices();
        ASSERT_EQ(notices.size(), 1) << bytes.toStdString();
        EXPECT_TRUE(notices[0].contains(QStringLiteral("store.json.damaged"))) << notices[0].toStdString();
        EXPECT_EQ(contentsOf(folder() + QStringLiteral("/store.json.damaged")), bytes);
        EXPECT_FALSE(QFileInfo::exists(store.filePath()));

        // Once: the next call finds no file and says nothing.
        ASSERT_TRUE(store.setProperty(QStringLiteral("bob"), QStringLiteral("hint"), QStringLiteral("new")));
        EXPECT_TRUE(store.takeNotices().isEmpty());
    }

    // A second damage never overwrites the first one kept.
    writeFile(store.filePath(), "second damage");
    ASSERT_TRUE(store.modify([](HostStoreContents&) {}));  // the folder, as the first change makes it
    EXPECT_EQ(store.takeNotices().size(), 1);
    EXPECT_EQ(contentsOf(folder() + QStringLiteral("/store.json.damaged")), damaged[std::size(damaged) - 1]);
    EXPECT_EQ(contentsOf(folder() + QStringLiteral("/store.json.damaged-1")), QByteArray("second damage"));
}

TEST_F(HostStoreTest, RefusesALinkInPlaceOfTheFileOrTheFolder)
{
    // The no-op change creates the folder. The real file is then replaced by a symlink to a valid
    // store outside the folder.
    ASSERT_TRUE(store.modify([](HostStoreContents&) {}));  // the folder, as the first change makes it
    const QString elsewhere = root.path() + QStringLiteral("/elsewhere.json");
    writeFile(elsewhere, "{\"format\": \"nightfold host store 1\", \"accounts\": {}}");
    ASSERT_TRUE(QFile::link(elsewhere, store.filePath()));

    QString error;
    // A link is an error, not damage: nothing is set aside, the link stays in place and its target
    // is left unchanged.
    EXPECT_FALSE(store.read(&error).has_value());
    EXPECT_TRUE(error.contains(QStringLiteral("link"))) << error.toStdString();
    EXPECT_FALSE(store.setProperty(QStringLiteral("bob"), QStringLiteral("hint"), QStringLiteral("x"), &error));
    EXPECT_EQ(contentsOf(elsewhere), QByteArray("{\"format\": \"nightfold host store 1\", \"accounts\": {}}"));
    EXPECT_TRUE(QFileInfo(store.filePath()).isSymLink());
    EXPECT_TRUE(store.takeNotices().isEmpty());

    // The folder itself a link.
    QDir(folder()).removeRecursively();
    QDir().mkpath(root.path() + QStringLiteral("/other"));
    ASSERT_TRUE(QFile::link(root.path() + QStringLiteral("/other"), folder()));
    error.clear();
    EXPECT_FALSE(store.setProperty(QStringLiteral("bob"), QStringLiteral("hint"), QStringLiteral("x"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("link"))) << error.toStdString();
    EXPECT_TRUE(QDir(root.path() + QStringLiteral("/other")).isEmpty());
}

TEST_F(HostStoreTest, ACrashAtAnyMomentLeavesTheOldFileOrTheNewNeverATornOne)
{
    const HostStoreContents a = sample(300, QStringLiteral("A"));
    const HostStoreContents b = sample(300, QStringLiteral("B"));
    // The parent starts from A, so each state the killed child can leave behind is A or B.
    ASSERT_TRUE(store.modify([&](HostStoreContents& contents) { contents = a; }));
    for (int round = 0; round < 25; ++round) {
        // The child writes B first (0 % 2 is 0), then A, and so on forever. It leaves only by
        // _exit(3) when a write fails, which skips the test framework's exit handlers in the
        // forked copy.
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            // The child writes A and B in turn until it is killed.
            HostStore child(config);
            for (int i = 0;; ++i) {
                if (!child.modify([&](HostStoreContents& contents) { contents = i % 2 ? a : b; }))
                    ::_exit(3);
            }
        }
        // The parent waits a random 2 to 30 ms (the upper bound is exclusive) before killing the
        // child. Each of the 25 rounds therefore cuts the child at a different point of its write.
        std::this_thread::sleep_for(std::chrono::microseconds(QRandomGenerator::global()->bounded(2000, 30000)));
        ::kill(writer, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(writer, &status, 0), writer);
        // If the child exited with status 3, WIFSIGNALED is false and this assertion reports that
        // the write failed on its own.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed on its own, status " << status;

        QString error;
        const auto contents = store.read(&error);
        ASSERT_TRUE(contents.has_value()) << error.toStdString();
        EXPECT_TRUE(*contents == a || *contents == b) << "round " << round;
        // A kill mid-write must never leave a file that reads as damage.
        ASSERT_TRUE(store.takeNotices().isEmpty()) << "round " << round;
    }
    // The next change sweeps what a killed writer left behind, of the list of locked users too.
    ASSERT_TRUE(store.setProperty(QStringLiteral("bob"), QStringLiteral("hint"), QStringLiteral("x")));
    // QDir lists the names in name order. Exactly three files may remain: the locked-users list,
    // the store and the lock file.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList({"locked-users", "store.json", "store.lock"}));
}

// Each setProperty is a read, a change and a write of the whole file. Without the lock, one
// process could write back a copy that lacks the other's latest key, and the counts below would
// come out under 40.
TEST_F(HostStoreTest, TwoProgramsChangingItAtOnceLoseNothing)
{
    ASSERT_TRUE(store.modify([](HostStoreContents&) {}));  // the folder, as the first change makes it
    constexpr int kEach = 40;
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        HostStore child(config);
        for (int i = 0; i < kEach; ++i) {
            if (!child.setProperty(QStringLiteral("child"), QStringLiteral("k%1").arg(i), QStringLiteral("v")))
                ::_exit(3);
        }
        ::_exit(0);
    }
    for (int i = 0; i < kEach; ++i)
        EXPECT_TRUE(store.setProperty(QStringLiteral("parent"), QStringLiteral("k%1").arg(i), QStringLiteral("v")));
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    const auto contents = store.read();
    ASSERT_TRUE(contents.has_value());
    EXPECT_EQ(contents->accounts.value(QStringLiteral("parent")).properties.size(), kEach);
    EXPECT_EQ(contents->accounts.value(QStringLiteral("child")).properties.size(), kEach);
}

TEST_F(HostStoreTest, GivesUpWhenAnotherProgramHoldsTheLockTooLong)
{
    ASSERT_TRUE(store.modify([](HostStoreContents&) {}));  // the folder, as the first change makes it
    // flock locks belong to an open file description. This separate open therefore blocks the
    // store's own flock, even though both run in the same process.
    const int held = ::open(QFile::encodeName(folder() + QStringLiteral("/store.lock")).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    store.setLockTimeoutMs(200);
    QString error;
    EXPECT_FALSE(store.setProperty(QStringLiteral("bob"), QStringLiteral("hint"), QStringLiteral("x"), &error));
    // With a 200 ms limit the change gives up, and the error mentions the lock.
    EXPECT_TRUE(error.contains(QStringLiteral("locked"))) << error.toStdString();
    ::close(held);
    EXPECT_TRUE(store.setProperty(QStringLiteral("bob"), QStringLiteral("hint"), QStringLiteral("x")));
}
