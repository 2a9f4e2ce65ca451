/*
 * Checks the actions taken on users (logging out, switching out, restart, shutdown, sleep and
 * warnings) against the commands a fake shell records, the debug log, stored preferences and the
 * settings file. Users come from the fixture's addUser and addBob, and most tests set LoggedIn and
 * Active by hand, since the actions depend on them. The last two tests feed shell metacharacters
 * through stored record values and application names, and check that these leave only inside
 * double quotes with backslash escapes, once against the recorded text and once through /bin/sh.
 */
#include "tests/unit/core/EnforcementFixture.h"

#include "model/SettingsFile.h"
#include "model/SettingsLayout.h"
#include "model/SettingsStream.h"

TEST_F(EnforcementTest, LogOutKillsTheLoginWindowOfTheWholeNameAndSavesTheHandshake)
{
    // The thirteen-letter name is longer than an eight-character truncated name, and the awk
    // filter compares against the whole of it.
    auto chris = addUser(QStringLiteral("name: christopherxy\nrealname: Chris\nauthentication_authority: ;ShadowHash;\n"));
    ASSERT_EQ(chris->Name.size(), 13);
    chris->LoggedIn = true;
    chris->Active = true;

    chris->LogOut();

    EXPECT_EQ(shell.commands,
              QStringList{QStringLiteral("kill `ps -axuc | awk '/loginw/{print $2, $1, $11}' | awk '$2 == \"christopherxy\" {print $1}'`")});
    EXPECT_FALSE(chris->LoggedIn);
    EXPECT_FALSE(chris->Active);
    // LogOut marks justLoggedOut both in the preferences and in the saved settings file.
    EXPECT_TRUE(EasyPrefs::GetPrefBoolean(PrefKeys::justLoggedOut.name, false));
    EXPECT_TRUE(readSystemFile(SystemPaths::settingsFile).contains("justLoggedOut"));
    EXPECT_TRUE(logged(QStringLiteral("Logging out user \"christopherxy\"...")));
}

TEST_F(EnforcementTest, LogOutOfAUserWithoutALoginDoesNothing)
{
    auto bob = addBob();
    bob->LogOut();
    EXPECT_TRUE(shell.commands.isEmpty());
    EXPECT_FALSE(EasyPrefs::GetPrefBoolean(PrefKeys::justLoggedOut.name, false));
    EXPECT_FALSE(systemFileExists(SystemPaths::settingsFile));
}

TEST_F(EnforcementTest, SwitchOutSuspendsAndTriesOnceMoreOnlyWhileThisUserStaysInFront)
{
    // Every switch-out begins with these four commands; what follows depends on the answers about
    // the front application and the Finder's user.
    const QStringList firstAttempt{QStringLiteral("killall -u bob Nightfold"), kSuspend, kFrontApplicationPath, kStartupDisk};
    // Only when the front application is not the login window is the Finder's user asked, and only
    // when that user is bob is the front application named, killed by its trimmed name, and the
    // suspend sent again.
    const struct {
        const char* situation;
        QString front;
        QString finderUser;
        QStringList after;
        bool killsFrontApplication;
    } cases[] = {
        {"bob still in front", QStringLiteral("Macintosh HD:Applications:Safari.app:\n"), QStringLiteral("bob\n"),
         {kFinderUser, kFrontApplicationName, QStringLiteral("killall -u bob \"Safari\""), kSuspend}, true},
        {"carol in front", QStringLiteral("Macintosh HD:Applications:Mail.app:\n"), QStringLiteral("carol\n"), {kFinderUser}, false},
        {"login window in front", QStringLiteral("Macintosh HD:System:Library:CoreServices:loginwindow.app:\n"), QStringLiteral("bob\n"), {},
         false},
    };
    QString front;
    QString finderUser;
    // The answers read front and finderUser by reference, so each case can change them without
    // registering again.
    shell.answer(kFrontApplicationPath, [&](const QString&) { return front; });
    shell.answer(kFinderUser, [&](const QString&) { return finderUser; });
    shell.answer(kFrontApplicationName, QStringLiteral("  Safari \n"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        // Users are rebuilt on each pass, so bob starts logged in and in front again.
        Globals::resetForNewProcess();
        debugLog.clear();
        front = c.front;
        finderUser = c.finderUser;
        addUser(QStringLiteral("name: carol\nrealname: Carol\n"));
        auto bob = addBob();
        bob->LoggedIn = true;
        bob->Active = true;
        // The fake clock shows that SwitchOut waits exactly five seconds, both in time passed and
        // in milliseconds waited.
        const LocalDateTime before = clock.now();
        const qint64 waitedBefore = clock.waitedMilliseconds();

        bob->SwitchOut();

        EXPECT_EQ(shell.commands, firstAttempt + c.after);
        EXPECT_EQ(clock.now(), before.addSeconds(5));
        EXPECT_EQ(clock.waitedMilliseconds() - waitedBefore, 5000);
        EXPECT_FALSE(bob->Active);
        EXPECT_TRUE(bob->LoggedIn);
        EXPECT_TRUE(EasyPrefs::GetPrefBoolean(PrefKeys::justLoggedOut.name, false));
        EXPECT_TRUE(readSystemFile(SystemPaths::settingsFile).contains("justLoggedOut"));
        EXPECT_TRUE(logged(QStringLiteral("Switching out user \"bob\"...")));
        // The log uses the real name, while the commands use the account name.
        EXPECT_EQ(logged(QStringLiteral("Killing frontmost application for \"Bob Smith\"")), c.killsFrontApplication);
    }
}

TEST_F(EnforcementTest, SwitchOutOfAUserNotInFrontDoesNothing)
{
    auto bob = addBob();
    bob->LoggedIn = true;
    bob->SwitchOut();
    EXPECT_TRUE(shell.commands.isEmpty());
    // Without Active set, not even the wait happens.
    EXPECT_EQ(clock.waitedMilliseconds(), 0);
}

TEST_F(EnforcementTest, RestartAndShutdownActOnlyWhileTheNameIsAmongTheLoggedInUsers)
{
    auto chris = addUser(QStringLiteral("name: christopherxy\n"));
    chris->Restart();
    chris->Shutdown();
    // grep -qwF succeeds only when the whole name appears as a fixed word in the users output, so
    // the reboot or shutdown runs only while that user is logged in.
    EXPECT_EQ(shell.commands, (QStringList{QStringLiteral("/usr/bin/users | /usr/bin/grep -qwF christopherxy && /sbin/reboot"),
                                           QStringLiteral("/usr/bin/users | /usr/bin/grep -qwF christopherxy && /sbin/shutdown -h +0")}));
    EXPECT_EQ(debugLog, QStringList{QStringLiteral("Shutting down...")});
}

// A log-out mark in the file would take the machine down once more on the
// first pass after it starts again. The pass that takes it down clears the
// mark in the file before its command (the machine may end the pass there)
// and sets none afterwards; a log-out still ends the login.
TEST_F(EnforcementTest, RestartAndShutdownLeaveNoLogOutMarkForThePassAfterTheStart)
{
    // Reads the mark straight from the settings file, giving "none" when the file holds no such
    // entry.
    const auto storedMark = [this] {
        SettingsReader reader(readSystemFile(SystemPaths::settingsFile));
        SettingsLayout::Contents contents;
        SettingsLayout::readContents(reader, contents);
        for (const SettingsLayout::Preference& entry : contents.preferences) {
            if (entry.name == PrefKeys::justLoggedOut.name)
                return entry.value;
        }
        return QStringLiteral("none");
    };
    QString markWhenTheMachineWentDown;
    // The answer to the users guard records the file's mark at the moment the machine would go
    // down.
    shell.answerFirst(QStringLiteral("/usr/bin/users"), [&](const QString&) {
        markWhenTheMachineWentDown = storedMark();
        return QString();
    });
    for (const bool restart : {true, false}) {
        SCOPED_TRACE(restart ? "Restart" : "Shutdown");
        Globals::resetForNewProcess();
        markWhenTheMachineWentDown.clear();
        auto bob = addBob();
        bob->LoggedIn = bob->Active = true;
        auto carol = addUser(QStringLiteral("name: carol\n"));
        carol->LoggedIn = carol->Active = true;
        carol->LogOut();  // earlier in the same pass
        // Carol's log-out stored the mark in the file, which the checks below expect to find
        // cleared.
        ASSERT_EQ(storedMark(), QStringLiteral("true"));

        restart ? bob->Restart() : bob->Shutdown();
        bob->LogOut();

        EXPECT_EQ(markWhenTheMachineWentDown, QStringLiteral("false"));
        EXPECT_EQ(storedMark(), QStringLiteral("false"));
        EXPECT_FALSE(EasyPrefs::GetPrefBoolean(PrefKeys::justLoggedOut));
        // Bob's log-out afterwards still issues its own command last, yet leaves the mark false.
        EXPECT_EQ(shell.commands.constLast(), logOutLine(QStringLiteral("bob")));
        EXPECT_FALSE(bob->LoggedIn);
    }
}

TEST_F(EnforcementTest, DozeOffRunsTheHelperBesideTheAgentOnlyWhenItIsThere)
{
    auto bob = addBob();
    bob->DozeOff();
    EXPECT_TRUE(shell.commands.isEmpty());
    // Without the helper file, the sleep command falls back to /usr/bin/false and DozeOff runs
    // nothing.
    EXPECT_EQ(Methods::getSleepCommand(), QStringLiteral("/usr/bin/false"));

    writeSystemFile(kDozeOffHelper, "#!/bin/sh\n");
    bob->DozeOff();
    EXPECT_EQ(shell.commands, QStringList{QStringLiteral("\"/Library/StartupItems/NightfoldStartup/DozeOff\"")});
    EXPECT_EQ(Methods::getSleepCommand(), QStringLiteral("\"/Library/StartupItems/NightfoldStartup/DozeOff\""));
    EXPECT_TRUE(debugLog.isEmpty());
}

TEST_F(EnforcementTest, DisplayWarningOpensTheWarningApplicationOnlyForTheUserInFront)
{
    auto bob = addBob();
    bob->LoggedIn = true;
    bob->DisplayWarning(QStringLiteral("Log Out"));
    // Logged in but not in front, bob gets no warning.
    EXPECT_TRUE(shell.commands.isEmpty());

    bob->Active = true;
    bob->DisplayWarning(QStringLiteral("Log Out"));
    EXPECT_EQ(shell.commands, QStringList{QStringLiteral("/usr/bin/open /Library/StartupItems/NightfoldStartup/NightfoldWarning.app")});
    EXPECT_EQ(debugLog, QStringList{QStringLiteral("Warning displayed for \"bob\"")});
}

TEST_F(EnforcementTest, SleepOrShutdownFollowsTheLoginWindowThePreferencesAndTheFinderTest)
{
    const QString finderLeft = QStringLiteral("  412  ??  Ss     0:01.20 Finder\n");
    const QString noFinder = QStringLiteral("yes\n");
    const QString sleep = QStringLiteral("\"/Library/StartupItems/NightfoldStartup/DozeOff\"");
    const QString shutdown = QStringLiteral("/sbin/shutdown -h +0");
    // With the login window in front, the Finder test decides: output of "yes" alone means no
    // login is left, so shutdown wins if it is on; output listing Finder, even with "yes" inside
    // another process name, counts as a login left, so sleep runs if it is on. With neither key
    // stored the outcome matches sleep on and shutdown off, and with both off the test is not run.
    const struct {
        const char* situation;
        bool loginWindowOpen;
        std::optional<bool> shutdownOnLogOut;
        std::optional<bool> sleepOnLogOut;
        QString finderTest;
        QStringList commands;
        QStringList log;
    } cases[] = {
        {"login window not in front", false, true, true, noFinder, {}, {QStringLiteral("Sleep and/or Shutdown aborted...")}},
        {"neither key stored", true, {}, {}, noFinder, {kFinderTest, sleep}, {QStringLiteral("Going to sleep...")}},
        {"both on, a login left", true, true, true, finderLeft, {kFinderTest, sleep}, {QStringLiteral("Going to sleep...")}},
        {"shutdown on, no login left", true, true, false, noFinder, {kFinderTest, shutdown}, {QStringLiteral("Shutting down...")}},
        {"both on, no login left", true, true, true, noFinder, {kFinderTest, shutdown}, {QStringLiteral("Shutting down...")}},
        {"shutdown only, a login left", true, true, false, finderLeft, {kFinderTest}, {}},
        {"a process named like the answer", true, true, true, finderLeft + QStringLiteral("  413  ??  S  0:00.01 Finderyes\n"),
         {kFinderTest, sleep}, {QStringLiteral("Going to sleep...")}},
        {"both off", true, false, false, noFinder, {}, {}},
    };
    // With the helper present, the sleep command is its quoted path rather than /usr/bin/false.
    writeSystemFile(kDozeOffHelper, "#!/bin/sh\n");
    QString finderTest;
    shell.answer(kFinderTest, [&](const QString&) { return finderTest; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        // Each case resets users, log and commands, so only this call's output is compared.
        Globals::resetForNewProcess();
        debugLog.clear();
        shell.commands.clear();
        finderTest = c.finderTest;
        Globals::loginWindowOpen = c.loginWindowOpen;
        if (c.shutdownOnLogOut)
            EasyPrefs::SetPrefBoolean(PrefKeys::shutdownOnLogOut.name, *c.shutdownOnLogOut);
        if (c.sleepOnLogOut)
            EasyPrefs::SetPrefBoolean(PrefKeys::sleepOnLogOut.name, *c.sleepOnLogOut);

        Methods::sleepOrShutdown();

        EXPECT_EQ(shell.commands, c.commands);
        EXPECT_EQ(debugLog, c.log);
    }
}

// Values from records and applications reach root's shell only quoted.

namespace {
// Each value mixes quotes, substitutions, backslashes, pipes or variables, and one ends in a lone
// backslash.
const QString kHostileValues[] = {
    QStringLiteral(";ShadowHash;\" ; echo injected \""),
    QStringLiteral("$(echo injected)"),
    QStringLiteral("`echo injected`"),
    QStringLiteral("back\\slash\\\" and \\$HOME"),
    QStringLiteral("a | echo piped; echo two && echo three"),
    QStringLiteral("$HOME ${PATH} $$ 'single'"),
    QStringLiteral("ends with \\"),
};
}  // namespace

TEST_F(EnforcementTest, HostileValuesReachTheCommandLineOnlyQuotedWithEscapes)
{
    const QString hostile = QStringLiteral("/Users/bob/x\"$(echo a)`echo b`\\;|.tif");
    const QString escaped = QStringLiteral("\"/Users/bob/x\\\"\\$(echo a)\\`echo b\\`\\\\;|.tif\"");

    // Stamp copies picture to old_picture, Restore copies old_authority back to
    // authentication_authority, and killFrontmostApplication kills the name it is told after
    // dropping the line end, each value quoted.
    auto bob = addBob(QStringLiteral("picture: ") + hostile + QStringLiteral("\nold_authority: ") + hostile + QStringLiteral("\n"));
    bob->Stamp();
    bob->Restore();
    shell.answer(kFrontApplicationName, hostile + QStringLiteral("\n"));
    bob->killFrontmostApplication();

    EXPECT_EQ(shell.commands, (QStringList{QStringLiteral("niutil -createprop . /users/bob old_picture ") + escaped,
                                           QStringLiteral("niutil -createprop . /users/bob authentication_authority ") + escaped,
                                           kFrontApplicationName, QStringLiteral("killall -u bob ") + escaped}));
}

TEST_F(EnforcementTest, AQuotedValueArrivesByteExactThroughTheRealShell)
{
    for (const QString& value : kHostileValues) {
        SCOPED_TRACE(value.toStdString());
        Globals::resetForNewProcess();
        shell.commands.clear();
        auto bob = addBob(QStringLiteral("old_authority: ") + value + QStringLiteral("\n"));
        // With Enabled false, Restore issues exactly one command, the authority write that is
        // checked below.
        bob->Enabled = false;
        bob->Restore();
        ASSERT_EQ(shell.commands.size(), 1);
        const QString niutil = QStringLiteral("niutil ");
        ASSERT_TRUE(shell.commands[0].startsWith(niutil));

        // The same line with /bin/echo in niutil's place, through /bin/sh.
        ShellCommandRunner realShell;
        // Swapping niutil for /bin/echo keeps the arguments exactly as the shell parses them.
        realShell.Execute(QStringLiteral("/bin/echo ") + shell.commands[0].mid(niutil.size()));

        // echo prints its arguments joined by spaces, so the value comes back only if the quoting
        // kept every byte.
        EXPECT_EQ(realShell.Result(), QStringLiteral("-createprop . /users/bob authentication_authority ") + value + QStringLiteral("\n"));
    }
}
