// Locks made with the real shadow tools (usermod --prefix) on the account
// files of a temporary folder: the unlock gives back the shadow file byte for
// byte, a lock the administrator made stays, a missing record never unlocks,
// and names the shadow tools cannot be handed are refused.
#include "linux_host/ShadowLock.h"
#include "tests/unit/linux/LinuxRootFixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {
using Outcome = ShadowLock::Outcome;

// Field 7 of a shadow line is the account expiry in days since the epoch. value() gives an empty
// array when the line has fewer fields.
QByteArray expiryOf(const QByteArray& shadowLine) { return shadowLine.split(':').value(7); }

class ShadowLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without root the real usermod cannot rewrite the account files, so every test would fail
        // for that reason alone and not for the code under test.
        ASSERT_EQ(::geteuid(), 0u) << "These tests lock accounts of a passwd database in a temporary folder with the real "
                                      "shadow tools (usermod --prefix), which need root. Run the unit tests as root, as CI does.";
        ASSERT_TRUE(QFile::exists(config.usermodProgram)) << "usermod is missing: install the \"passwd\" package";
    }

    // A stand-in for usermod: a shell script.
    void fakeUsermod(const QByteArray& script)
    {
        // Writes the script into the test's root, makes it executable by its owner only, and
        // points config at it.
        const QString path = root.path() + QStringLiteral("/fake-usermod");
        root.write(QStringLiteral("/fake-usermod"), "#!/bin/sh\n" + script, 0755);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        config.usermodProgram = path;
        // The lock is built again so that it runs with the changed program path. Tests that change
        // config later have to call emplace again too.
        locks.emplace(config, store);
    }

    QByteArray shadow() const { return root.read(QStringLiteral("/etc/shadow")); }

    // Members are initialised in declaration order: config comes from root, store from config, and
    // locks from both. Moving a member above the one it uses would build it from an unconstructed
    // object.
    LinuxRoot root;
    LinuxHostConfig config = root.config();
    HostStore store{config};
    std::optional<ShadowLock> locks{std::in_place, config, store};
};
}  // namespace

TEST_F(ShadowLockTest, LockThenUnlockGivesBackTheShadowFileByteForByte)
{
    // A plain password, no password at all, the administrator's own lock with
    // an expiry date, an expiry date alone, "*" (no password login).
    struct Case {
        const char* name;
        bool passwordLockedWhileLocked;
    };
    // bob has a plain password, carl none, dora the administrator's own lock and an expiry, fay an
    // expiry alone, and gus "*". carl has no password to lock, so no '!' is added for him.
    for (const Case& c : {Case{"bob", true}, Case{"carl", false}, Case{"dora", true}, Case{"fay", true}, Case{"gus", true}}) {
        const QString name = QString::fromUtf8(c.name);
        const QByteArray before = shadow();
        const QByteArray line = root.shadowLine(c.name);

        const ShadowLock::Result locked = locks->lock(name);
        ASSERT_EQ(locked.outcome, Outcome::Done) << locked.message.toStdString();
        const QByteArray lockedLine = root.shadowLine(c.name);
        // An expiry of day 1 lies in the past, so while the lock holds, the account counts as
        // expired whatever its password.
        EXPECT_EQ(expiryOf(lockedLine), QByteArray("1")) << lockedLine.toStdString();
        EXPECT_EQ(lockedLine.split(':')[1].startsWith('!'), c.passwordLockedWhileLocked) << lockedLine.toStdString();
        EXPECT_TRUE(locks->isLocked(name)) << c.name;
        ASSERT_TRUE(store.account(name)->lock.has_value());

        const ShadowLock::Result unlocked = locks->unlock(name);
        ASSERT_EQ(unlocked.outcome, Outcome::Done) << unlocked.message.toStdString();
        // The unlock must rebuild the exact original line, and comparing the whole file shows no
        // other line was touched.
        EXPECT_EQ(root.shadowLine(c.name), line);
        EXPECT_EQ(shadow(), before) << c.name;
        EXPECT_FALSE(locks->isLocked(name));
        EXPECT_FALSE(store.account(name)->lock.has_value());
    }
    // The administrator's lock and expiry are dora's still.
    EXPECT_EQ(root.shadowLine("dora"), QByteArray("dora:!$6$salt$hashofdora:19009:0:99999:7::20000:"));
}

TEST_F(ShadowLockTest, RecordsWhatTheLockChanged)
{
    ASSERT_EQ(locks->lock(QStringLiteral("dora")).outcome, Outcome::Done);
    ASSERT_EQ(locks->lock(QStringLiteral("bob")).outcome, Outcome::Done);
    const auto dora = store.account(QStringLiteral("dora"))->lock;
    ASSERT_TRUE(dora.has_value());
    EXPECT_EQ(dora->uid, 1009u);
    // dora's '!' was there before the lock, so it is recorded as already locked and not as locked
    // by us. That tells the unlock to leave it in place.
    EXPECT_TRUE(dora->passwordWasLocked);
    EXPECT_FALSE(dora->passwordLockedByUs);
    // The earlier expiry is stored so the unlock can write it back. bob had none, which is
    // recorded as an empty string.
    EXPECT_EQ(dora->expiry, QStringLiteral("20000"));
    const auto bob = store.account(QStringLiteral("bob"))->lock;
    ASSERT_TRUE(bob.has_value());
    EXPECT_FALSE(bob->passwordWasLocked);
    EXPECT_TRUE(bob->passwordLockedByUs);
    EXPECT_EQ(bob->expiry, QString());
    EXPECT_FALSE(bob->lockedAt.isEmpty());
    // The store never holds a password hash.
    QFile file(store.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The test passwords all contain "hashof", so finding it anywhere in the store file would mean
    // a hash was copied there.
    EXPECT_FALSE(file.readAll().contains("hashof"));

    // Locking again changes nothing, the record included.
    const QByteArray lockedShadow = shadow();
    // A second lock on an account already locked reports Unchanged and keeps the first record, so
    // the original expiry is not overwritten by the lock's own value of 1.
    EXPECT_EQ(locks->lock(QStringLiteral("bob")).outcome, Outcome::Unchanged);
    EXPECT_EQ(store.account(QStringLiteral("bob"))->lock, bob);
    EXPECT_EQ(shadow(), lockedShadow);
}

TEST_F(ShadowLockTest, AMissingRecordNeverUnlocks)
{
    // Ours, with its record lost; and the administrator's own lock on dora.
    ASSERT_EQ(locks->lock(QStringLiteral("bob")).outcome, Outcome::Done);
    // Clears every record while bob's shadow line still carries the lock's expiry.
    ASSERT_TRUE(store.modify([](HostStoreContents& contents) { contents.accounts.clear(); }));
    const QByteArray before = shadow();

    for (const char* name : {"bob", "dora"}) {
        const ShadowLock::Result result = locks->unlock(QString::fromUtf8(name));
        // Without a record there is nothing to restore from, so the unlock refuses and names the
        // account in its message instead of guessing the old values.
        EXPECT_EQ(result.outcome, Outcome::Refused) << name;
        EXPECT_TRUE(result.message.contains(QString::fromUtf8(name))) << result.message.toStdString();
        EXPECT_FALSE(locks->isLocked(QString::fromUtf8(name)));
    }
    EXPECT_TRUE(locks->restoreEverything().isEmpty());
    EXPECT_EQ(shadow(), before);
    // bob stays locked on disk: a lost record leaves the lock in place and does not undo it.
    EXPECT_EQ(expiryOf(root.shadowLine("bob")), QByteArray("1"));
}

TEST_F(ShadowLockTest, RestoreEverythingUnlocksEveryRecordedAccountAndNoOther)
{
    const QByteArray before = shadow();
    for (const char* name : {"bob", "carl", "dora", "fay"})
        ASSERT_EQ(locks->lock(QString::fromUtf8(name)).outcome, Outcome::Done) << name;
    // ann is locked by the administrator after ours: that lock is his.
    ASSERT_EQ(root.usermod({QStringLiteral("--lock"), QStringLiteral("ann")}), 0);
    const QByteArray annLocked = root.shadowLine("ann");

    const QList<ShadowLock::Result> results = locks->restoreEverything();
    // One result for each recorded account, and each of the four must report Done.
    ASSERT_EQ(results.size(), 4);
    for (const ShadowLock::Result& result : results)
        EXPECT_EQ(result.outcome, Outcome::Done) << result.message.toStdString();
    EXPECT_EQ(root.shadowLine("ann"), annLocked);
    QByteArray expected = before;
    // The expected file is the original with only ann's password lock added.
    expected.replace(QByteArray("ann:$6$"), QByteArray("ann:!$6$"));
    EXPECT_EQ(shadow(), expected);
    EXPECT_TRUE(store.read()->accounts.isEmpty());
}

TEST_F(ShadowLockTest, ALockLiftedBySomeoneElseIsLeftAsItIs)
{
    ASSERT_EQ(locks->lock(QStringLiteral("bob")).outcome, Outcome::Done);
    // Someone else changes bob's expiry while the lock is recorded. isLocked then reports false,
    // since the line no longer shows the lock's expiry.
    ASSERT_EQ(root.usermod({QStringLiteral("--expiredate"), QStringLiteral("21000"), QStringLiteral("bob")}), 0);
    const QByteArray administrators = root.shadowLine("bob");
    EXPECT_FALSE(locks->isLocked(QStringLiteral("bob")));

    const ShadowLock::Result result = locks->unlock(QStringLiteral("bob"));
    // The unlock sees that the lock is gone, leaves the administrator's line as it is, and still
    // drops the record.
    EXPECT_EQ(result.outcome, Outcome::Unchanged) << result.message.toStdString();
    EXPECT_EQ(root.shadowLine("bob"), administrators);
    EXPECT_FALSE(store.account(QStringLiteral("bob"))->lock.has_value());
}

TEST_F(ShadowLockTest, RefusesWhatTheLocalShadowToolsCannotLock)
{
    const QByteArray before = shadow();
    struct Case {
        QString name;
        const char* because;
    };
    // Each refused case has a reason the message must contain: an unknown account, uid 0, or a
    // name usermod could mistake for an option, a path or several arguments.
    for (const Case& c : {Case{QStringLiteral("nobody-here"), "no such account"},
                          Case{QStringLiteral("root"), "uid 0"}, Case{QStringLiteral("-bob"), "not an account name"},
                          Case{QStringLiteral("bob smith"), "not an account name"}, Case{QStringLiteral("../bob"), "not an account name"},
                          Case{QStringLiteral("bob\n"), "not an account name"}, Case{QStringLiteral(".."), "not an account name"},
                          Case{QString(), "not an account name"}}) {
        const ShadowLock::Result result = locks->lock(c.name);
        EXPECT_EQ(result.outcome, Outcome::Refused) << c.name.toStdString();
        EXPECT_TRUE(result.message.contains(QString::fromUtf8(c.because))) << result.message.toStdString();
        EXPECT_FALSE(locks->isLocked(c.name));
    }
    // None of the refusals may change the shadow file or leave a record behind.
    EXPECT_EQ(shadow(), before);
    EXPECT_TRUE(store.read()->accounts.isEmpty());

    // A shadow line usermod could not put back is not touched either.
    root.write(QStringLiteral("/etc/shadow"), before + "odd:$6$x:19000:0:99999:7::soon:\n", 0640);
    root.write(QStringLiteral("/etc/passwd"), root.read(QStringLiteral("/etc/passwd")) + "odd:x:1500:1500::/home/odd:/bin/sh\n");
    EXPECT_EQ(locks->lock(QStringLiteral("odd")).outcome, Outcome::Refused);
    EXPECT_EQ(root.shadowLine("odd"), QByteArray("odd:$6$x:19000:0:99999:7::soon:"));
}

TEST_F(ShadowLockTest, TheRecordIsWrittenBeforeUsermodRunsAndDroppedWhenItChangedNothing)
{
    // The stand-in keeps a copy of the store as it was when it ran, then fails.
    const QString seen = root.real(QStringLiteral("/store-as-usermod-saw-it"));
    // The fake program copies the store by path, so the store must lie inside the temporary root.
    ASSERT_TRUE(store.filePath().startsWith(root.path() + QLatin1Char('/'))) << "the store must lie below the test's root";
    // The script saves the store as it was while usermod ran, then fails with status 10 and an
    // error message.
    fakeUsermod("cp '" + store.filePath().toUtf8() + "' '" + seen.toUtf8() + "'\necho 'usermod: cannot lock /etc/passwd; try again later.' >&2\nexit 10\n");
    const QByteArray before = shadow();

    const ShadowLock::Result result = locks->lock(QStringLiteral("bob"));
    EXPECT_EQ(result.outcome, Outcome::Failed);
    // On failure, the message must carry both the exit status and usermod's own error output.
    EXPECT_TRUE(result.message.contains(QStringLiteral("status 10"))) << result.message.toStdString();
    EXPECT_TRUE(result.message.contains(QStringLiteral("cannot lock /etc/passwd"))) << result.message.toStdString();
    QFile copy(seen);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << "usermod never ran";
    // The copy shows the record was already on disk when usermod ran. A crash during usermod
    // therefore still leaves a record to restore from.
    EXPECT_TRUE(copy.readAll().contains("\"passwordLockedByUs\": true"));
    // Because usermod changed nothing, the record written before it ran is removed again.
    EXPECT_FALSE(store.account(QStringLiteral("bob"))->lock.has_value());
    EXPECT_EQ(shadow(), before);
}

TEST_F(ShadowLockTest, AUsermodThatHangsIsKilledInTime)
{
    fakeUsermod("exec sleep 30\n");
    config.toolTimeoutMs = 300;
    // The timeout is set on config, so the lock must be built again for the change to take effect.
    locks.emplace(config, store);
    QElapsedTimer timer;
    timer.start();
    const ShadowLock::Result result = locks->lock(QStringLiteral("bob"));
    // With a 300 ms timeout, the 30-second sleep must be killed well within 5 seconds.
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_TRUE(result.message.contains(QStringLiteral("killed"))) << result.message.toStdString();
    EXPECT_FALSE(store.account(QStringLiteral("bob"))->lock.has_value());
}

TEST_F(ShadowLockTest, UsermodIsHandedTheRootAndTheArgumentsAsAList)
{
    const QString arguments = root.path() + QStringLiteral("/arguments");
    // Each argument is printed inside brackets, so the check sees where each argument starts and
    // ends, even if the root path contains spaces.
    fakeUsermod("for a in \"$@\"; do printf '[%s]' \"$a\"; done > '" + arguments.toUtf8() + "'\nexit 0\n");
    locks->lock(QStringLiteral("dora"));
    QFile file(arguments);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The root goes through --prefix, and the lock sets an expiry of 1 for the account name, which
    // comes last.
    EXPECT_EQ(file.readAll(), "[--prefix][" + root.path().toUtf8() + "][--expiredate][1][dora]");
}
