/*
 * Tests the privileged runner that Authorization::newShell hands out while the fixture's machine
 * is installed. A shared authorization is prompted for once, reused while it is held, and dead
 * once it is freed. A cancelled prompt runs nothing, and the exact tool and argument lists used to
 * install, run and remove the agent change the simulated files, modes, owners, processes and root
 * crontab. Tools the machine does not know, and paths that would leave the test's root, run
 * nothing and touch no real file. runPrivileged wraps the Assign, Run and Result sequence on a
 * fresh runner for each call.
 */
#include "tests/unit/sim/SimMachineFixture.h"

#include "platform/AuthorizationShell.h"
#include "platform/SystemPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
const QStringList yeehaw{QStringLiteral("Yeehaw!")};

// Assign must come before Run so that the run uses the given reference, and a reference of 0 makes
// the runner prompt for its own. result is filled after Run whether or not the run succeeded, and
// only when a pointer is given.
bool runPrivileged(qint64 reference, const QString& tool, const QStringList& arguments, QString* result = nullptr)
{
    auto runner = Authorization::newShell();
    runner->Assign(reference);
    const bool ran = runner->Run(tool, true, arguments);
    if (result)
        *result = runner->Result();
    return ran;
}
}  // namespace

using SimPrivilegedRunner = SimMachineFixture;

// The shared authorization: one prompt, reused while held, dead once freed.
TEST_F(SimPrivilegedRunner, PromptsOnceAndReusesAHeldReference)
{
    // A value of 0 means no reference yet. The block below replaces it with one handed out by the
    // runner.
    qint64 reference = 0;
    {
        auto runner = Authorization::newShell();
        // Assigning 0 makes this runner prompt. The runner is destroyed at the end of the block,
        // but Retrieve has already handed its reference out.
        runner->Assign(0);
        ASSERT_TRUE(runner->Run(QStringLiteral("/bin/echo"), true, yeehaw));
        EXPECT_EQ(runner->Result(), QStringLiteral("Yeehaw!\n"));
        // Retrieving the reference keeps it held after its runner is gone. A reference that is
        // never retrieved is freed with its runner, as the later test shows.
        reference = runner->Retrieve();
    }
    EXPECT_NE(reference, 0);
    EXPECT_EQ(machine.promptCount(), 1);

    writeSystemFile(QStringLiteral("/tmp/settings"), "new settings");
    // The held reference is reused here, so the copy runs without a second prompt.
    EXPECT_TRUE(runPrivileged(reference, QStringLiteral("/bin/cp"), {QStringLiteral("-f"), QStringLiteral("/tmp/settings"), SystemPaths::settingsFile}));
    EXPECT_EQ(readSystemFile(SystemPaths::settingsFile), QByteArray("new settings"));
    EXPECT_EQ(machine.promptCount(), 1);

    // Once the reference is freed, any run through it fails without prompting again.
    Authorization::services().freeAuthorization(reference);
    EXPECT_FALSE(runPrivileged(reference, QStringLiteral("/bin/rm"), {QStringLiteral("-f"), SystemPaths::settingsFile}));
    // The refused rm never ran, so the settings file is still there.
    EXPECT_TRUE(systemFileExists(SystemPaths::settingsFile));
    EXPECT_EQ(machine.promptCount(), 1);
    // Only runs that happened are recorded, as the tool and its arguments joined by spaces, with
    // SystemPaths::settingsFile written out as its path.
    EXPECT_EQ(machine.privilegedRuns(), (QStringList{QStringLiteral("/bin/echo Yeehaw!"), QStringLiteral("/bin/cp -f /tmp/settings /etc/nightfold.conf")}));
}

TEST_F(SimPrivilegedRunner, CancelledPromptRunsNothing)
{
    // Every prompt from here on is answered with Cancel.
    machine.setPromptAnswer(PromptAnswer::Cancel);
    auto runner = Authorization::newShell();
    // No reference is assigned, so Run has to prompt. The cancelled prompt makes Run fail before
    // the tool starts.
    EXPECT_FALSE(runner->Run(QStringLiteral("/usr/bin/killall"), true, {QStringLiteral("NightfoldAgent")}));
    // A cancelled prompt leaves no reference to hand out.
    EXPECT_EQ(runner->Retrieve(), 0);
    EXPECT_EQ(machine.promptCount(), 1);
    EXPECT_TRUE(machine.privilegedRuns().isEmpty());
    // The process count equals the prepared machine's, so killall never ran.
    EXPECT_EQ(machine.state().processes.size(), 4);  // the agent still runs
}

TEST_F(SimPrivilegedRunner, AReferenceNotHandedOutIsFreedWithItsRunner)
{
    // Reference 0 makes the runner prompt for its own. The runner is destroyed without Retrieve,
    // so the held count drops back to zero.
    EXPECT_TRUE(runPrivileged(0, QStringLiteral("/bin/echo"), yeehaw));
    EXPECT_EQ(machine.authorization().heldReferences(), 0);
    EXPECT_TRUE(runPrivileged(0, QStringLiteral("/bin/echo"), yeehaw));
    // With nothing held, the second run has to prompt again, which makes two prompts.
    EXPECT_EQ(machine.promptCount(), 2);
}

// Installing, running and removing the agent the way the settings
// application does, with the exact argument lists.
TEST_F(SimPrivilegedRunner, InstallRunAndRemoveTheAgent)
{
    // These are the source files that the recursive copy below installs.
    writeSystemFile(QStringLiteral("/Applications/NightfoldStartup/NightfoldAgent"), "agent");
    writeSystemFile(QStringLiteral("/Applications/NightfoldStartup/Images/LockIcon.pict"), "icon");
    int passes = 0;
    // The callback runs each time the installed agent is run. Its shell call shows that the
    // agent's own commands go through the machine and are logged after the agent's run.
    machine.setAgentPass([&] {
        ++passes;
        EXPECT_FALSE(shell(QStringLiteral("sw_vers")).isEmpty());
    });
    // A reference is taken straight from the machine's authorization, so none of the runs below
    // prompts.
    const qint64 reference = machine.authorization().prompt();
    const QString startup = SystemPaths::installedFolder;
    const auto run = [&](const QString& tool, const QStringList& arguments) { return runPrivileged(reference, tool, arguments); };

    EXPECT_FALSE(run(SystemPaths::installedAgent, {}));  // not installed yet
    // The steps follow the install order: own and mode the startup items folder, copy the folder
    // in, then own and mode the copy recursively.
    EXPECT_TRUE(run(QStringLiteral("/usr/sbin/chown"), {QStringLiteral("0:0"), SystemPaths::startupItemsFolder}));
    EXPECT_TRUE(run(QStringLiteral("/usr/sbin/chmod"), {QStringLiteral("6550"), SystemPaths::startupItemsFolder}));
    EXPECT_TRUE(run(QStringLiteral("/bin/cp"), {QStringLiteral("-Rf"), QStringLiteral("/Applications/NightfoldStartup"), startup}));
    EXPECT_TRUE(run(QStringLiteral("/usr/sbin/chown"), {QStringLiteral("-R"), QStringLiteral("0:0"), startup}));
    EXPECT_TRUE(run(QStringLiteral("/usr/sbin/chmod"), {QStringLiteral("-R"), QStringLiteral("6550"), startup}));
    EXPECT_EQ(readSystemFile(startup + QStringLiteral("/Images/LockIcon.pict")), QByteArray("icon"));
    // A recursive chmod records the mode on the copied folder itself.
    EXPECT_EQ(machine.state().fileModes.value(startup), QStringLiteral("6550"));
    EXPECT_EQ(machine.state().fileOwners.value(SystemPaths::startupItemsFolder), QStringLiteral("0:0"));

    // A second copy onto the installed folder lands inside it, as cp -R does.
    EXPECT_TRUE(run(QStringLiteral("/bin/cp"), {QStringLiteral("-Rf"), QStringLiteral("/Applications/NightfoldStartup"), startup}));
    EXPECT_TRUE(systemFileExists(startup + QStringLiteral("/NightfoldStartup/NightfoldAgent")));

    // Now that the agent is installed, running it succeeds and triggers exactly one pass.
    EXPECT_TRUE(run(SystemPaths::installedAgent, {}));
    EXPECT_EQ(passes, 1);
    EXPECT_EQ(machine.commandLog().constLast().line, QStringLiteral("sw_vers"));  // the pass's commands follow its run

    // killall ends the agent's process, and ps no longer lists it.
    EXPECT_TRUE(run(QStringLiteral("/usr/bin/killall"), {QStringLiteral("NightfoldAgent")}));
    EXPECT_FALSE(shell(QStringLiteral("ps -axww -o user,pid,command")).contains(QStringLiteral("NightfoldAgent")));
    EXPECT_TRUE(run(QStringLiteral("/bin/rm"), {QStringLiteral("-f"), SystemPaths::settingsFile}));
    // rm -R -f removes the installed folder but leaves its parent, the startup items folder.
    EXPECT_TRUE(run(QStringLiteral("/bin/rm"), {QStringLiteral("-R"), QStringLiteral("-f"), startup}));
    EXPECT_FALSE(systemFileExists(startup));
    EXPECT_TRUE(systemFileExists(SystemPaths::startupItemsFolder));
    // Every privileged line above was one the machine understands.
    EXPECT_EQ(machine.unknownCommands(), QStringList());
}

TEST_F(SimPrivilegedRunner, RootCrontabIsItsFile)
{
    const qint64 reference = machine.authorization().prompt();
    // The result is primed with text, so an empty result shows that Result was overwritten rather
    // than left alone.
    QString result = QStringLiteral("stale");
    EXPECT_TRUE(runPrivileged(reference, QStringLiteral("/bin/cat"), {QStringLiteral("/var/cron/tabs/root")}, &result));
    EXPECT_EQ(result, QString());  // no crontab yet: the error goes to standard error, not the result

    writeSystemFile(QStringLiteral("/tmp/tempcron"), "*\t*\t*\t*\t*\t/Library/StartupItems/NightfoldStartup/NightfoldAgent\n");
    // Copying over /var/cron/tabs/root is how root's crontab gets installed. The touch on the tabs
    // folder follows the copy.
    EXPECT_TRUE(runPrivileged(reference, QStringLiteral("/bin/cp"), {QStringLiteral("/tmp/tempcron"), QStringLiteral("/var/cron/tabs/root")}));
    EXPECT_TRUE(runPrivileged(reference, QStringLiteral("/usr/bin/touch"), {QStringLiteral("/var/cron/tabs/")}));
    EXPECT_TRUE(runPrivileged(reference, QStringLiteral("/bin/cat"), {QStringLiteral("/var/cron/tabs/root")}, &result));
    // The file and the machine's record of root's crontab are the same text.
    EXPECT_EQ(result, machine.crontab(QStringLiteral("root")));
    EXPECT_TRUE(result.endsWith(QStringLiteral("NightfoldAgent\n")));
    // The unprivileged crontab -l for root reads the same text.
    EXPECT_EQ(shell(QStringLiteral("crontab -u root -l")), result);
}

TEST_F(SimPrivilegedRunner, UnknownToolsAndPathsLeavingTheRootRunNothing)
{
    const qint64 reference = machine.authorization().prompt();
    // Neither line is a known command. Each fails and is recorded with the [privileged] prefix, in
    // order.
    EXPECT_FALSE(runPrivileged(reference, QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("reboot")}));
    EXPECT_FALSE(runPrivileged(reference, QStringLiteral("/bin/rm"), {QStringLiteral("--no-preserve-root"), QStringLiteral("/")}));
    EXPECT_EQ(machine.unknownCommands(),
              (QStringList{QStringLiteral("[privileged] /bin/sh -c reboot"), QStringLiteral("[privileged] /bin/rm --no-preserve-root /")}));

    writeSystemFile(QStringLiteral("/tmp/x"), "x");
    // The path starts with /.., so joined to the root folder it would point above it. The pid in
    // the name keeps concurrent test runs apart.
    const QString outside = QStringLiteral("/../nightfold-sim-outside-%1").arg(QCoreApplication::applicationPid());
    runPrivileged(reference, QStringLiteral("/bin/cp"), {QStringLiteral("/tmp/x"), outside});
    runPrivileged(reference, QStringLiteral("/usr/bin/touch"), {outside});
    // The real file system is checked at the cleaned path, to show that neither cp nor touch wrote
    // outside the root.
    EXPECT_FALSE(QFileInfo::exists(QDir::cleanPath(root.path() + outside)));
    // rm of / is refused, and /tmp/x under the root survives. The return value is not checked.
    runPrivileged(reference, QStringLiteral("/bin/rm"), {QStringLiteral("-R"), QStringLiteral("-f"), QStringLiteral("/")});
    EXPECT_TRUE(systemFileExists(QStringLiteral("/tmp/x")));

    // Without a root folder the machine touches no file at all.
    const QString real = QStringLiteral("/tmp/nightfold-sim-no-root-%1").arg(QCoreApplication::applicationPid());
    {
        // While noRoot lives, the root folder is /. Neither the privileged touch nor the crontab
        // install below may create the real path.
        const ScopedSeams noRoot({.rootFolder = QStringLiteral("/")});
        runPrivileged(reference, QStringLiteral("/usr/bin/touch"), {real});
        shell(QStringLiteral("crontab -u root ") + real);
    }
    // The real /tmp path was never created.
    EXPECT_FALSE(QFileInfo::exists(real));
}
