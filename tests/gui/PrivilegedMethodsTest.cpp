/*
 * Tests for the settings application's privileged operations on a simulated machine that records
 * every command run with administrator rights. The operations are authorizing and dropping rights,
 * installing and removing the agent, checking whether the agent is outdated, and checking whether
 * the switching tool exists. kInstallRuns and kRemoveRuns give the exact command order each
 * operation must produce. runs() replaces the random temporary paths with TEMP so the sequences
 * compare exactly. Installing over an outdated agent is expected to run the whole removal sequence
 * followed by the whole install sequence.
 */
#include "model/Globals.h"
#include "model/NightfoldUser.h"
#include "settings_app/app/AppGlobals.h"
#include "settings_app/app/SettingsMethods.h"
#include "tests/gui/AppMachineFixture.h"
#include "tests/support/CoreFixture.h"

#include <QRegularExpression>
#include <fcntl.h>
#include <sys/stat.h>

namespace {
// Five star fields in a tab-separated line make cron run the installed agent every minute.
const QString kAgentLine = QStringLiteral("*\t*\t*\t*\t*\t/Library/StartupItems/NightfoldStartup/NightfoldAgent\n");

// Install order: set root ownership and modes on StartupItems, copy and lock down the shipped
// folder, and rewrite root's crontab from a temporary copy. The tabs folder is then touched, any
// running agent is stopped, the settings are copied into place, and the agent is run once.
const QStringList kInstallRuns = {
    "/usr/sbin/chown 0:0 /Library/StartupItems",
    "/usr/sbin/chmod 6550 /Library/StartupItems",
    "/bin/cp -Rf /Applications/Nightfold/NightfoldStartup /Library/StartupItems/NightfoldStartup",
    "/usr/sbin/chown -R 0:0 /Library/StartupItems/NightfoldStartup",
    "/usr/sbin/chmod -R 6550 /Library/StartupItems/NightfoldStartup",
    "/bin/cat /var/cron/tabs/root",
    "/bin/cp TEMP /var/cron/tabs/root",
    "/usr/bin/touch /var/cron/tabs/",
    "/usr/bin/killall NightfoldAgent",
    "/bin/cp -f TEMP /etc/nightfold.conf",
    "/Library/StartupItems/NightfoldStartup/NightfoldAgent",
};

// The settings file is deleted before the agent runs and again after it, because the agent may
// write it back while running; only then is the agent stopped and its folder removed.
const QStringList kRemoveRuns = {
    "/bin/cat /var/cron/tabs/root",
    "/bin/cp TEMP /var/cron/tabs/root",
    "/usr/bin/touch /var/cron/tabs/",
    "/bin/rm -f /etc/nightfold.conf",
    "/Library/StartupItems/NightfoldStartup/NightfoldAgent",
    "/bin/rm -f /etc/nightfold.conf",
    "/bin/rm -f /etc/nightfold.conf.spare",
    "/usr/bin/killall NightfoldAgent",
    "/bin/rm -R -f /Library/StartupItems/NightfoldStartup",
};

class PrivilegedMethodsTest : public AppMachineFixture {
protected:
    // The privileged runs with the temporary files' random names as TEMP.
    QStringList runs() const
    {
        // Matches any path under /tmp up to the next whitespace, which covers the random file
        // names used for the crontab and the settings copies.
        static const QRegularExpression temporary(QStringLiteral("/tmp/\\S+"));
        QStringList runs = machine.privilegedRuns();
        for (QString& run : runs)
            run.replace(temporary, QStringLiteral("TEMP"));
        return runs;
    }

    // Holds the shared authorization, with the machine's logs cleared.
    void authorize()
    {
        ASSERT_TRUE(Methods::Authorize());
        // Clears the logs, so the expectations only see commands run after authorizing, not the
        // "/bin/echo Yeehaw!" check.
        machine.clearLogs();
    }
};

TEST_F(PrivilegedMethodsTest, AuthorizeAsksOnceAndKeepsTheAuthorization)
{
    EXPECT_TRUE(Methods::Authorize());
    EXPECT_NE(AppGlobals::savedAuthorization, 0);
    // Authorizing proves the rights with a single privileged echo and costs one prompt.
    EXPECT_EQ(machine.privilegedRuns(), QStringList{"/bin/echo Yeehaw!"});
    EXPECT_EQ(machine.promptCount(), 1);

    // A second authorization replaces the first, which is given up.
    const qint64 first = AppGlobals::savedAuthorization;
    EXPECT_TRUE(Methods::Authorize());
    EXPECT_NE(AppGlobals::savedAuthorization, first);
    EXPECT_FALSE(machine.authorization().isValid(first));
    // Only one reference stays held after re-authorizing, so the old one has been released.
    EXPECT_EQ(machine.authorization().heldReferences(), 1);

    Methods::DropRights();
    EXPECT_EQ(AppGlobals::savedAuthorization, 0);
    EXPECT_EQ(machine.authorization().heldReferences(), 0);
    Methods::DropRights();  // nothing held: nothing happens
    EXPECT_EQ(AppGlobals::savedAuthorization, 0);
}

TEST_F(PrivilegedMethodsTest, CancelledAuthorizationRunsNothingAndHoldsNothing)
{
    machine.setPromptAnswer(PromptAnswer::Cancel);
    EXPECT_FALSE(Methods::Authorize());
    EXPECT_EQ(AppGlobals::savedAuthorization, 0);
    EXPECT_TRUE(machine.privilegedRuns().isEmpty());
    EXPECT_EQ(machine.authorization().heldReferences(), 0);
}

TEST_F(PrivilegedMethodsTest, InstallCopiesTheAgentAddsTheCrontabLineWritesTheSettingsAndRunsTheAgent)
{
    Methods::installAgent();

    QStringList expected = kInstallRuns;
    expected.prepend("/bin/echo Yeehaw!");  // no authorization was held
    EXPECT_EQ(runs(), expected);
    EXPECT_EQ(machine.crontab("root"), kAgentLine);
    EXPECT_TRUE(systemFileExists(SystemPaths::settingsFile));
    // The installed agent holds the shipped bytes, and it ran once as the final install step.
    EXPECT_EQ(readSystemFile(SystemPaths::installedAgent), "fresh agent");
    EXPECT_EQ(agentRuns, 1);
    EXPECT_EQ(machine.state().fileModes.value(SystemPaths::installedFolder), "6550");
    EXPECT_EQ(machine.state().fileOwners.value(SystemPaths::startupItemsFolder), "0:0");
    EXPECT_TRUE(Methods::isAgentInstalled());
    EXPECT_FALSE(Methods::agentNeedsUpdating());
}

TEST_F(PrivilegedMethodsTest, InstallLeavesACurrentAgentAlone)
{
    prepareAgent(Agent::Current);
    authorize();
    Methods::installAgent();
    // A current agent is left in place: no command runs and the agent is not started.
    EXPECT_TRUE(machine.commandLog().isEmpty());
    EXPECT_EQ(agentRuns, 0);
}

TEST_F(PrivilegedMethodsTest, InstallOverAnOutdatedAgentRemovesItFirst)
{
    prepareAgent(Agent::Outdated);
    machine.setCrontab("root", kAgentLine);
    authorize();

    Methods::installAgent();

    EXPECT_EQ(runs(), kRemoveRuns + kInstallRuns);
    EXPECT_EQ(machine.crontab("root"), kAgentLine);
    EXPECT_EQ(readSystemFile(SystemPaths::installedAgent), "fresh agent");
    EXPECT_TRUE(systemFileExists(SystemPaths::settingsFile));
    // The agent ran twice, once inside the removal sequence and once at the end of the install.
    EXPECT_EQ(agentRuns, 2);
}

TEST_F(PrivilegedMethodsTest, InstallWithoutTheShippedFolderStopsSilently)
{
    QDir(applicationFolder + "/NightfoldStartup").removeRecursively();
    authorize();
    Methods::installAgent();
    // Without the shipped folder, install runs no command at all, not even a partial one.
    EXPECT_TRUE(machine.commandLog().isEmpty());
    EXPECT_FALSE(Methods::isAgentInstalled());
}

TEST_F(PrivilegedMethodsTest, RemoveCleansTheCrontabAndDeletesTheSettingsAroundOneAgentRun)
{
    prepareAgent(Agent::Current);
    // Only the agent's line is removed from the crontab; the comment and the other job are kept.
    machine.setCrontab("root", "# kept\n0\t4\t*\t*\t*\t/usr/bin/backup\n" + kAgentLine);
    writeSystemFile(SystemPaths::settingsFile, "settings");
    bool fileThereWhenAgentRan = true;
    // The agent records whether the settings file still existed when it ran, then writes the file
    // again; the final check shows that removal deletes it again afterwards.
    machine.setAgentPass([&] {
        ++agentRuns;
        fileThereWhenAgentRan = systemFileExists(SystemPaths::settingsFile);
        writeSystemFile(SystemPaths::settingsFile, "written by the agent");
    });
    authorize();

    Methods::removeAgent();

    // The agents are stopped before their folder goes.
    EXPECT_EQ(runs(), kRemoveRuns);
    EXPECT_EQ(machine.crontab("root"), "# kept\n0\t4\t*\t*\t*\t/usr/bin/backup\n");
    EXPECT_EQ(agentRuns, 1);
    EXPECT_FALSE(fileThereWhenAgentRan);
    EXPECT_FALSE(systemFileExists(SystemPaths::settingsFile));
    EXPECT_FALSE(Methods::isAgentInstalled());
}

// Dates to the nanosecond, as copies (cp -r, cp -a) leave them.
void setModifiedAt(const QString& realPath, qint64 nanoseconds)
{
    // Splits the nanoseconds into whole seconds and a remainder, as timespec requires.
    const timespec when{static_cast<time_t>(nanoseconds / 1000000000), static_cast<long>(nanoseconds % 1000000000)};
    const timespec times[2] = {when, when};
    // Both the access and modification times are set; flags 0 follow symbolic links.
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(realPath).constData(), times, 0), 0);
}

TEST_F(PrivilegedMethodsTest, AgentNeedsUpdatingOnlyWhenADifferentInstalledOneIsAWholeSecondOlder)
{
    constexpr qint64 kSecond = 1000000000;
    constexpr qint64 kBase = 1796000000 * kSecond;  // a whole second, in December 2026
    struct Case {
        const char* name;
        Agent agent;
        qint64 installedAt;  // nanoseconds after kBase
        qint64 freshAt;
        bool sameBytes;  // the installed agent is a copy of the fresh one
        bool removeInstalledAgent;
        bool removeFreshAgent;
        bool needsUpdating;
    };
    // Different bytes at least a second older need updating. Same bytes never do, even an hour
    // older. Sub-millisecond gaps across a millisecond's edge (499999500 against 500000100 ns) do
    // not. A folder without its agent file always needs updating, and a missing fresh agent never
    // does.
    const Case cases[] = {
        {"not installed", Agent::Missing, 0, 0, false, false, false, false},
        {"a second older", Agent::Outdated, 0, kSecond, false, false, false, true},
        {"an hour older", Agent::Outdated, 0, 3600 * kSecond, false, false, false, true},
        {"equal dates", Agent::Current, kSecond / 2, kSecond / 2, false, false, false, false},
        {"newer", Agent::Current, 60 * kSecond, 0, false, false, false, false},
        // A copied machine: the installed agent a fraction of a millisecond
        // behind the shipped one, across a millisecond's edge.
        {"a fraction of a millisecond older", Agent::Current, 499999500, 500000100, false, false, false, false},
        {"the same agent, older across a second's edge", Agent::Current, kSecond - 100, kSecond + 100, true, false, false, false},
        {"the same agent, an hour older", Agent::Outdated, 0, 3600 * kSecond, true, false, false, false},
        {"installed folder without its agent", Agent::Current, 0, 0, false, true, false, true},
        {"no fresh agent to update from", Agent::Outdated, 0, kSecond, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case rebuilds the installed folder and the shipped agent, since an earlier case may
        // have removed either one.
        QDir(SystemPaths::resolve(SystemPaths::installedFolder)).removeRecursively();
        writeFile(freshAgent(), "fresh agent");
        prepareAgent(c.agent);
        if (c.agent != Agent::Missing) {
            if (c.sameBytes)
                writeFile(installedAgent(), "fresh agent");
            setModifiedAt(installedAgent(), kBase + c.installedAt);
            setModifiedAt(freshAgent(), kBase + c.freshAt);
        }
        if (c.removeInstalledAgent)
            QFile::remove(installedAgent());
        if (c.removeFreshAgent)
            QFile::remove(freshAgent());
        EXPECT_EQ(Methods::agentNeedsUpdating(), c.needsUpdating);
    }
}

TEST_F(PrivilegedMethodsTest, CanSwitchOutAsksTheFileToolAboutTheSwitchingTool)
{
    for (const bool present : {true, false}) {
        SCOPED_TRACE(present);
        machine.setCGSessionPresent(present);
        machine.clearLogs();
        // The answer follows whether the tool exists, and each call runs the same single file
        // command on the tool's path.
        EXPECT_EQ(Methods::canSwitchOut(), present);
        EXPECT_EQ(machine.commandLines(),
                  QStringList{"file \"/System/Library/CoreServices/Menu Extras/User.menu/Contents/Resources/CGSession\""});
    }
}
}  // namespace
