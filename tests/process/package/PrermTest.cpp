// The package's removal script, run for real against a machine in a temporary
// folder: its account files changed by the real shadow tools, a stand-in
// crontab holding root's crontab in a file, a stand-in pkill that only writes
// down what it was asked. Never the machine's own crontab, shadow file or agents.
#include "linux_host/HostStore.h"
#include "linux_host/ShadowLock.h"
#include "tests/unit/linux/LinuxRootFixture.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {
// Other lines (one almost the agent's, a comment naming it, bytes that are
// not text, no line end at the end) around the agent's line.
const QByteArray kOtherLinesBefore = "MAILTO=\"\"\r\n# *\t*\t*\t*\t*\t/Library/StartupItems/NightfoldStartup/NightfoldAgent\n";
const QByteArray kAgentLine = "*\t*\t*\t*\t*\t/Library/StartupItems/NightfoldStartup/NightfoldAgent\n";
const QByteArray kOtherLinesAfter = "0 3 * * *\t/usr/local/bin/backup \xff\n*/5 * * * * /opt/NightfoldStartup/NightfoldAgent2";

class PrermTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(::geteuid(), 0u) << "This test locks accounts of a passwd database in a temporary folder with the real "
                                      "shadow tools (usermod --prefix), which need root. Run the tests as root, as CI does.";
        root.write(QStringLiteral("/var/spool/cron/root"), kOtherLinesBefore + kAgentLine + kOtherLinesAfter, 0600);
        root.write(QStringLiteral("/var/lib/nightfold/StartupItems/NightfoldStartup/NightfoldAgent"), "agent", 0755);
        // crontab -u root -l / crontab -u root -, on the file above.
        root.write(QStringLiteral("/tools/crontab"),
                   "#!/bin/sh\n"
                   "echo \"$*\" >>\"" + root.path().toUtf8() + "/tools/crontab.calls\"\n"
                   "file=\"" + root.path().toUtf8() + "/var/spool/cron/root\"\n"
                   "case \"$3\" in -l) exec cat \"$file\" ;; -) exec cat >\"$file\" ;; esac\n"
                   "exit 1\n",
                   0755);
        for (const char* tool : {"pkill", "pam-auth-update"})
            root.write(QStringLiteral("/tools/") + QLatin1String(tool),
                       "#!/bin/sh\necho \"$*\" >>\"" + root.path().toUtf8() + "/tools/" + tool + ".calls\"\nexit 1\n", 0755);
        for (const char* tool : {"/tools/crontab", "/tools/pkill", "/tools/pam-auth-update"})
            QFile::setPermissions(root.real(QString::fromLatin1(tool)), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Runs the removal script as dpkg would, with ACTION.
    void prerm(const char* action) { run(NIGHTFOLD_PRERM, action); }

    void run(const char* script, const char* action)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("NIGHTFOLD_ROOT"), root.path());
        environment.insert(QStringLiteral("NIGHTFOLD_CRONTAB"), root.real(QStringLiteral("/tools/crontab")));
        environment.insert(QStringLiteral("NIGHTFOLD_PKILL"), root.real(QStringLiteral("/tools/pkill")));
        environment.insert(QStringLiteral("NIGHTFOLD_RESTORE"), QStringLiteral(NIGHTFOLD_RESTORE_PROGRAM));
        environment.insert(QStringLiteral("NIGHTFOLD_PAM_AUTH_UPDATE"), root.real(QStringLiteral("/tools/pam-auth-update")));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QString::fromLatin1(script), {QString::fromLatin1(action)});
        ASSERT_TRUE(process.waitForStarted());
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            FAIL() << "the package's script hung";
        }
        output = process.readAllStandardOutput() + process.readAllStandardError();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << output.toStdString();
    }

    LinuxRoot root;
    LinuxHostConfig config = root.config();
    HostStore store{config};
    ShadowLock locks{config, store};
    QByteArray output;
};

TEST_F(PrermTest, RemovalGivesBackWhatNightfoldLockedAndTakesOnlyItsCronLine)
{
    const QByteArray shadowBefore = root.read(QStringLiteral("/etc/shadow"));
    // bob: a plain password; fay: an expiry date of her own; ann: locked by us,
    // but her record is lost; dora: locked by the administrator, with no record;
    // net: a directory account, on the list of locked users only.
    for (const char* name : {"bob", "fay", "ann", "net"})
        ASSERT_TRUE(locks.lock(QString::fromLatin1(name)).ok()) << name;
    ASSERT_TRUE(store.modify([](HostStoreContents& contents) { contents.accounts[QStringLiteral("ann")].lock.reset(); }));
    const QByteArray annLocked = root.shadowLine("ann");
    const QByteArray doraBefore = root.shadowLine("dora");
    ASSERT_NE(root.shadowLine("bob"), QByteArray(kTable[2].shadow));

    // An upgrade keeps everything as it is.
    prerm("upgrade");
    EXPECT_EQ(root.read(QStringLiteral("/var/lib/nightfold/locked-users")), QByteArray("bob\nfay\nnet\n"));
    EXPECT_FALSE(QFile::exists(root.real(QStringLiteral("/tools/pam-auth-update.calls"))));
    EXPECT_NE(root.shadowLine("bob"), QByteArray(kTable[2].shadow));
    EXPECT_EQ(root.read(QStringLiteral("/var/spool/cron/root")), kOtherLinesBefore + kAgentLine + kOtherLinesAfter);
    EXPECT_TRUE(QFile::exists(root.real(QStringLiteral("/var/lib/nightfold/StartupItems"))));

    prerm("remove");
    // Byte for byte as before the locks, but for ann, who stays locked.
    QByteArray expected = shadowBefore;
    expected.replace(QByteArray(kTable[3].shadow), annLocked);
    EXPECT_EQ(root.read(QStringLiteral("/etc/shadow")), expected) << output.toStdString();
    EXPECT_EQ(root.shadowLine("dora"), doraBefore);
    EXPECT_EQ(root.shadowLine("ann"), annLocked);
    const auto records = store.read();
    ASSERT_TRUE(records);
    for (const StoredAccount& account : records->accounts)
        EXPECT_FALSE(account.lock);

    EXPECT_EQ(root.read(QStringLiteral("/var/spool/cron/root")), kOtherLinesBefore + kOtherLinesAfter);
    EXPECT_EQ(root.read(QStringLiteral("/tools/crontab.calls")), "-u root -l\n-u root -\n");
    EXPECT_EQ(root.read(QStringLiteral("/tools/pkill.calls")), "-TERM -x NightfoldAgent\n");
    // Nobody is refused by the list any more, and the profile leaves the login stack.
    EXPECT_EQ(root.read(QStringLiteral("/var/lib/nightfold/locked-users")), QByteArray());
    EXPECT_EQ(root.read(QStringLiteral("/tools/pam-auth-update.calls")), "--package --remove nightfold\n");
    EXPECT_FALSE(QFile::exists(root.real(QStringLiteral("/var/lib/nightfold/StartupItems"))));
}

TEST_F(PrermTest, RemovalGoesOnWhenItsStepsFail)
{
    // Nothing can be read or restored: the removal still succeeds, and says so.
    root.write(QStringLiteral("/tools/crontab"), "#!/bin/sh\necho 'crontab: cannot open' >&2\nexit 1\n", 0755);
    QFile::setPermissions(root.real(QStringLiteral("/tools/crontab")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(locks.lock(QStringLiteral("bob")).ok());
    root.write(QStringLiteral("/var/lib/nightfold/store.json"), "not a store", 0600);

    prerm("remove");
    EXPECT_TRUE(output.contains("could not read root's crontab: crontab: cannot open")) << output.toStdString();
    EXPECT_NE(root.shadowLine("bob"), QByteArray(kTable[2].shadow));  // its record is gone: it stays locked
    EXPECT_FALSE(QFile::exists(root.real(QStringLiteral("/var/lib/nightfold/StartupItems"))));
}
// Installing adds the PAM profile to the login stack; only "configure" does,
// and a pam-auth-update that fails does not fail the installation.
TEST_F(PrermTest, InstallationAddsThePamProfile)
{
    run(NIGHTFOLD_POSTINST, "abort-upgrade");
    EXPECT_FALSE(QFile::exists(root.real(QStringLiteral("/tools/pam-auth-update.calls"))));
    run(NIGHTFOLD_POSTINST, "configure");
    EXPECT_EQ(root.read(QStringLiteral("/tools/pam-auth-update.calls")), "--package\n");
    EXPECT_TRUE(output.contains("pam-auth-update could not add the Nightfold profile")) << output.toStdString();
}
}  // namespace
