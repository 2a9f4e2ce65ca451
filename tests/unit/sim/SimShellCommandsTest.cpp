/*
 * Tests the shell side of the simulated machine. Each command line sent through CommandRunner gets
 * the text the real tool would print and makes the matching change to accounts, logins, power,
 * processes, files and events. A table of Row values runs each line on a fresh machine built by
 * the fixture's prepare, optionally adjusted first. The output is then compared whole or by
 * substring, an effect check runs, and the test confirms the line was recognized and logged
 * exactly once. Further tests cover 8-character name matching, quoted values containing shell
 * metacharacters, unknown lines answered as sh would, an older system version, commands while
 * asleep or off, and the stock user pictures.
 */
#include "tests/unit/sim/SimMachineFixture.h"

#include "base/StringStuff.h"
#include "platform/SystemPaths.h"
#include "sim/SimFileSystem.h"

#include <QImageReader>
#include <QSet>

#include <functional>

namespace {
// The path contains a space, so every line that runs this tool puts it in double quotes.
const QString cgsession = QStringLiteral("/System/Library/CoreServices/Menu Extras/User.menu/Contents/Resources/CGSession");
// %1 is the user name compared in the second awk. Only this exact line is understood; a pattern
// match on the name is answered as unknown.
const QString logOutLine = QStringLiteral("kill `ps -axuc | awk '/loginw/{print $2, $1, $11}' | awk '$2 == \"%1\" {print $1}'`");
// %1 is the name grep -w looks for in the users output, and %2 is the command run only when it is
// found.
const QString usersThen = QStringLiteral("/usr/bin/users | /usr/bin/grep -qwF %1 && %2");

// A table entry. prepare adjusts the fresh machine before it is installed, and effect checks it
// after the line has run.
struct Row {
    const char* what;
    QString line;
    QString output;       // the whole answer, or with contains a part of it
    bool contains = false;
    // Both hooks default to empty, and the loop only calls a hook that is set.
    std::function<void(SimulatedMachine&)> prepare = {};
    std::function<void(const SimulatedMachine&)> effect = {};
};

// Returns the picture value of the named account. The account has to exist, because the pointer is
// dereferenced.
QString picture(const SimulatedMachine& m, const char* name) { return m.account(QLatin1String(name))->value(QStringLiteral("picture")); }
}  // namespace

using SimShellCommands = SimMachineFixture;

// Every line of the contract against a prepared machine: its answer and what
// it changed. Each row starts from a fresh machine.
TEST_F(SimShellCommands, AnswerEveryContractLineAndMakeItsChange)
{
    // This file lives under the shared test root, so every row's machine reads the same file when
    // root's crontab is installed from it.
    writeSystemFile(QStringLiteral("/tmp/tempcron"), "*\t*\t*\t*\t*\t/Library/StartupItems/NightfoldStartup/NightfoldAgent\n");
    const QList<Row> rows = {
        {"list", QStringLiteral("niutil -list . /users"),
         QStringLiteral("11      nobody\n12      root\n13      daemon\n14      unknown\n15      www\n16      alice\n17      bob\n18      carol\n")},
        {"read user", QStringLiteral("niutil -read . /users/bob"),
         QStringLiteral("authentication_authority: ;ShadowHash;\npicture: /Library/User Pictures/Animals/Eagle.tif\n_shadow_passwd:\nhint:\n"
                        "uid: 502\n"),
         true},
        {"read missing user", QStringLiteral("niutil -read . /users/zed"), QStringLiteral("niutil: can't open directory /users/zed: No such directory\n")},
        {"read admin group", QStringLiteral("niutil -read . /groups/admin"), QStringLiteral("name: admin\npasswd: *\ngid: 80\nusers: root alice\n")},
        {"save authority", QStringLiteral("niutil -createprop . /users/bob old_authority \";ShadowHash;\""), QString(), false, {},
         [](const SimulatedMachine& m) {
             // Saving the authority under another key is not a lock, so it raises no event.
             EXPECT_EQ(m.account(QStringLiteral("bob"))->value(QStringLiteral("old_authority")), QStringLiteral(";ShadowHash;"));
             EXPECT_TRUE(m.eventTexts().isEmpty());
         }},
        {"lock", QStringLiteral("niutil -destroyprop . /users/bob authentication_authority"), QString(), false, {},
         [](const SimulatedMachine& m) {
             // Removing authentication_authority locks bob and raises exactly one event.
             EXPECT_TRUE(m.isLocked(QStringLiteral("bob")));
             EXPECT_EQ(m.eventTexts(), QStringList{QStringLiteral("account locked: bob")});
         }},
        {"restore", QStringLiteral("niutil -createprop . /users/bob authentication_authority \";ShadowHash;\""), QString(), false,
         [](SimulatedMachine& m) { m.state().findAccount(QStringLiteral("bob"))->record.remove(QStringLiteral("authentication_authority")); },
         [](const SimulatedMachine& m) {
             // prepare removed the authority straight from the record, which raises no event.
             // Putting it back through niutil then raises only the restore event.
             EXPECT_FALSE(m.isLocked(QStringLiteral("bob")));
             EXPECT_EQ(m.eventTexts(), QStringList{QStringLiteral("account restored: bob")});
         }},
        {"stamp picture", QStringLiteral("niutil -createprop . /users/bob picture \"/Library/Application Support/Nightfold/User Pictures/bob\""),
         QString(), false, {},
         [](const SimulatedMachine& m) {
             // The value is stored as given, with its spaces and without the quotes.
             EXPECT_EQ(picture(m, "bob"), QStringLiteral("/Library/Application Support/Nightfold/User Pictures/bob"));
         }},
        {"unstamp picture", QStringLiteral("niutil -destroyprop . /users/bob picture"), QString(), false, {},
         [](const SimulatedMachine& m) { EXPECT_FALSE(m.account(QStringLiteral("bob"))->has(QStringLiteral("picture"))); }},
        {"login owners", QStringLiteral("ps -auxcwww | awk '/loginwindow/{print $1}'"), QStringLiteral("alice\nbob\n")},
        {"front application path", QStringLiteral("/usr/bin/osascript -e 'return path to frontmost application as text'"),
         QStringLiteral("Macintosh HD:Applications:Safari.app:\n")},
        {"login window in front", QStringLiteral("/usr/bin/osascript -e 'return path to frontmost application as text'"),
         QStringLiteral("loginwindow"), true, [](SimulatedMachine& m) { m.showLoginWindow(); }},
        {"auth dialog in front", QStringLiteral("/usr/bin/osascript -e 'return path to frontmost application as text'"),
         QStringLiteral("SecurityAgent"), true, [](SimulatedMachine& m) { m.showAuthDialog(); }},
        {"no desktop answers", QStringLiteral("/usr/bin/osascript -e 'return path to frontmost application as text'"),
         QStringLiteral("execution error"), true, [](SimulatedMachine& m) { m.showNoDesktop(); }},
        {"front user", QStringLiteral("/usr/bin/osascript -e 'tell application \"Finder\" to return system attribute \"USER\"'"),
         QStringLiteral("bob\n")},
        {"front user without Finder", QStringLiteral("/usr/bin/osascript -e 'tell application \"Finder\" to return system attribute \"USER\"'"),
         QStringLiteral("execution error"), true, [](SimulatedMachine& m) { m.setFinderRunning(QStringLiteral("bob"), false); }},
        {"front application name",
         QStringLiteral("/usr/bin/osascript -e 'tell application \"Finder\" to return name of first process whose frontmost is true and visible is true'"),
         QStringLiteral("Safari\n")},
        {"version", QStringLiteral("sw_vers"), QStringLiteral("ProductName:\tMac OS X\nProductVersion:\t10.3.9\nBuildVersion:\t7W98\n")},
        {"who am i", QStringLiteral("who am i"), QStringLiteral("bob      console  Dec 11 12:00 \n")},
        {"log out", logOutLine.arg(QStringLiteral("bob")), QString(), false, {},
         [](const SimulatedMachine& m) {
             // Logging out the front user leaves alice logged in and brings the login window to
             // the front.
             EXPECT_FALSE(m.isLoggedIn(QStringLiteral("bob")));
             EXPECT_TRUE(m.isLoggedIn(QStringLiteral("alice")));
             EXPECT_EQ(m.front(), FrontKind::LoginWindow);
             EXPECT_EQ(m.eventTexts(), QStringList{QStringLiteral("user logged out: bob")});
         }},
        {"log out in the background", logOutLine.arg(QStringLiteral("alice")), QString(), false, {},
         [](const SimulatedMachine& m) {
             // Logging out a user behind the desktop leaves the front user as it was.
             EXPECT_FALSE(m.isLoggedIn(QStringLiteral("alice")));
             EXPECT_EQ(m.frontUser(), QStringLiteral("bob"));
         }},
        {"switch out", QLatin1Char('"') + cgsession + QStringLiteral("\" -suspend"), QString(), false, {},
         [](const SimulatedMachine& m) {
             // Suspending keeps bob's login but shows the login window in front.
             EXPECT_TRUE(m.isLoggedIn(QStringLiteral("bob")));
             EXPECT_EQ(m.front(), FrontKind::LoginWindow);
             EXPECT_EQ(m.eventTexts(), QStringList{QStringLiteral("user switched out: bob")});
         }},
        {"switch that does not take", QLatin1Char('"') + cgsession + QStringLiteral("\" -suspend"), QString(), false,
         [](SimulatedMachine& m) { m.ignoreNextSuspends(1); },
         [](const SimulatedMachine& m) { EXPECT_EQ(m.frontUser(), QStringLiteral("bob")); }},
        {"restart", usersThen.arg(QStringLiteral("bob"), QStringLiteral("/sbin/reboot")), QString(), false, {},
         [](const SimulatedMachine& m) {
             // A restart ends every login, and the power state becomes Restarting.
             EXPECT_EQ(m.power(), PowerState::Restarting);
             EXPECT_TRUE(m.state().logins.isEmpty());
             EXPECT_EQ(m.eventTexts(), QStringList{QStringLiteral("machine restarting")});
         }},
        {"restart for a user without login", usersThen.arg(QStringLiteral("carol"), QStringLiteral("/sbin/reboot")), QString(), false, {},
         [](const SimulatedMachine& m) { EXPECT_EQ(m.power(), PowerState::Awake); }},
        {"shut down for a user", usersThen.arg(QStringLiteral("bob"), QStringLiteral("/sbin/shutdown -h +0")), QStringLiteral("Shutdown NOW!\n"),
         false, {}, [](const SimulatedMachine& m) { EXPECT_EQ(m.power(), PowerState::ShutDown); }},
        {"shut down", QStringLiteral("/sbin/shutdown -h +0"), QStringLiteral("Shutdown NOW!\n"), false, {},
         [](const SimulatedMachine& m) { EXPECT_EQ(m.eventTexts(), QStringList{QStringLiteral("machine shut down")}); }},
        {"sleep", StringStuff::Quote(QStringLiteral("/Library/StartupItems/NightfoldStartup/DozeOff")), QString(), false, {},
         [](const SimulatedMachine& m) {
             // Sleeping keeps both logins, unlike a restart.
             EXPECT_EQ(m.power(), PowerState::Asleep);
             EXPECT_EQ(m.state().logins.size(), 2);
             EXPECT_EQ(m.eventTexts(), QStringList{QStringLiteral("machine asleep")});
         }},
        {"no sleep helper", QStringLiteral("/usr/bin/false"), QString(), false, {},
         [](const SimulatedMachine& m) { EXPECT_EQ(m.power(), PowerState::Awake); }},
        {"warning", QStringLiteral("/usr/bin/open /Library/StartupItems/NightfoldStartup/NightfoldWarning.app"), QString(), false,
         [](SimulatedMachine&) { SimFileSystem::makeFolders(SystemPaths::warningApplication); },
         [](const SimulatedMachine& m) {
             // The application is opened for bob, the front user, and is recorded with its path.
             EXPECT_EQ(m.eventTexts(), QStringList{QStringLiteral("warning opened: bob")});
             ASSERT_EQ(m.state().openedApplications.size(), 1);
             EXPECT_EQ(m.state().openedApplications[0].path, SystemPaths::warningApplication);
         }},
        {"countdown", QStringLiteral("/usr/bin/open ") + StringStuff::Quote(QStringLiteral("/Applications/Nightfold Folder/Nightfold.app")),
         QString(), false, [](SimulatedMachine&) { SimFileSystem::makeFolders(QStringLiteral("/Applications/Nightfold Folder/Nightfold.app")); },
         [](const SimulatedMachine& m) {
             // Opening adds the application's name to bob's running applications.
             EXPECT_EQ(m.eventTexts(), QStringList{QStringLiteral("countdown opened: bob")});
             EXPECT_TRUE(m.state().findLogin(QStringLiteral("bob"))->applications.contains(QStringLiteral("Nightfold")));
         }},
        {"open what is not there", QStringLiteral("/usr/bin/open /Applications/Gone.app"),
         QStringLiteral("The file /Applications/Gone.app does not exist.\n"), false, {},
         [](const SimulatedMachine& m) {
             // A missing path only prints the error: no event is raised and nothing is recorded.
             EXPECT_TRUE(m.eventTexts().isEmpty());
             EXPECT_TRUE(m.state().openedApplications.isEmpty());
         }},
        {"front application path after noise", QStringLiteral("/usr/bin/osascript -e 'return path to frontmost application as text'"),
         QStringLiteral("2026-12-11 12:00:00.123 osascript[512] CFMessagePort: bootstrap_register(): 'com.apple.loginwindow.notify'\n"
                        "osascript: no scripting addition\nMacintosh HD:Applications:Safari.app:\n"),
         false, [](SimulatedMachine& m) {
             // The noise lines are printed first, in order, each ending with a newline, and the
             // real answer follows them.
             m.state().osascriptNoise = {
                 QStringLiteral("2026-12-11 12:00:00.123 osascript[512] CFMessagePort: bootstrap_register(): 'com.apple.loginwindow.notify'"),
                 QStringLiteral("osascript: no scripting addition")};
         }},
        {"several values", QStringLiteral("niutil -createprop . /users/bob hint \"first hint\" second"), QString(), false, {},
         [](const SimulatedMachine& m) {
             // Each argument becomes one value, so the quoted "first hint" stays whole. niutil
             // -read prints all the values on one line, separated by spaces.
             EXPECT_EQ(m.account(QStringLiteral("bob"))->values(QStringLiteral("hint")), (QStringList{QStringLiteral("first hint"), QStringLiteral("second")}));
             EXPECT_TRUE(m.account(QStringLiteral("bob"))->niutilText().contains(QStringLiteral("\nhint: first hint second\n")));
         }},
        {"close front application", QStringLiteral("killall -u bob \"Safari\""), QString(), false, {},
         [](const SimulatedMachine& m) {
             // Once the front application is closed, Finder comes to the front for bob.
             EXPECT_EQ(m.state().findLogin(QStringLiteral("bob"))->frontApplication, QStringLiteral("Finder"));
             EXPECT_EQ(m.eventTexts(), QStringList{QStringLiteral("application closed: Safari (bob)")});
         }},
        {"close what is not running", QStringLiteral("killall -u bob Nightfold"), QStringLiteral("No matching processes belonging to you were found\n")},
        {"a Finder runs", QStringLiteral("(/bin/ps -axc | /usr/bin/grep Finder || echo \"yes\")"), QStringLiteral("Finder\n"), true},
        {"no Finder left", QStringLiteral("(/bin/ps -axc | /usr/bin/grep Finder || echo \"yes\")"), QStringLiteral("yes\n"), false,
         [](SimulatedMachine& m) {
             // With no Finder left in any login, grep finds nothing and the echo after || prints
             // yes.
             m.setFinderRunning(QStringLiteral("alice"), false);
             m.setFinderRunning(QStringLiteral("bob"), false);
         }},
        {"process list", QStringLiteral("ps -axww -o user,pid,command"),
         QStringLiteral("USER       PID COMMAND\nroot         1 /sbin/init\nroot         2 /sbin/mach_init\nroot        87 /usr/sbin/cron\n"
                        "root       400 /Library/StartupItems/NightfoldStartup/NightfoldAgent\n"),
         true},
        {"priority", QStringLiteral("renice -20 400"), QStringLiteral("400: old priority 0, new priority -20\n"), false, {},
         [](const SimulatedMachine& m) { EXPECT_EQ(m.state().processes.last().priority, -20); }},
        {"killall reads an option where the name should be", QStringLiteral("killall -u bob \"-ualice\""), QString(), false, {},
         [](const SimulatedMachine& m) {
             // killall takes -ualice as an option, so all of alice's processes end and she is
             // logged out. bob is untouched.
             EXPECT_FALSE(m.isLoggedIn(QStringLiteral("alice")));
             EXPECT_TRUE(m.isLoggedIn(QStringLiteral("bob")));
             EXPECT_EQ(m.eventTexts(), QStringList({"every process of alice killed", "user logged out: alice"}));
         }},
        {"killall every process of root", QStringLiteral("killall -u bob -u root"), QString(), false, {},
         [](const SimulatedMachine& m) {
             // -u root ends every process, and the process list ends up empty.
             EXPECT_EQ(m.eventTexts(), QStringList{QStringLiteral("every process of root killed")});
             EXPECT_TRUE(m.state().processes.isEmpty());
         }},
        {"killall after the end of its options", QStringLiteral("killall -u bob -- \"-uroot\""), QStringLiteral("No matching processes"),
         true, {}, [](const SimulatedMachine& m) { EXPECT_EQ(m.eventTexts(), QStringList()); }},
        {"startup disk", QStringLiteral("/usr/bin/osascript -e 'return path to startup disk as text'"), QStringLiteral("Macintosh HD:\n")},
        {"front application placed anywhere", QStringLiteral("/usr/bin/osascript -e 'return path to frontmost application as text'"),
         QStringLiteral("Stick:System:Library:CoreServices:loginwindow.app:\n"), false,
         [](SimulatedMachine& m) { m.setFrontApplication(QStringLiteral("bob"), QStringLiteral("Stick:System:Library:CoreServices:loginwindow.app:")); }},
        {"a value's line breaks folded behind a tab", QStringLiteral("niutil -read . /users/bob"),
         QStringLiteral("picture: /Users/bob/a\n\tshell: /usr/bin/false\r\n\t\r\tb.tif\n"), true,
         [](SimulatedMachine& m) {
             // The stored value has LF, CR LF and CR breaks in it. niutil -read must follow each
             // break with a tab, so that the embedded shell: text cannot be read as a property of
             // its own.
             m.state().findAccount(QStringLiteral("bob"))->record.set(QStringLiteral("picture"),
                                                                      QStringLiteral("/Users/bob/a\nshell: /usr/bin/false\r\n\rb.tif"));
         }},
        {"switching tool present", QStringLiteral("file \"") + cgsession + QLatin1Char('"'), cgsession + QStringLiteral(": Mach-O executable ppc\n")},
        {"switching tool missing", QStringLiteral("file \"") + cgsession + QLatin1Char('"'), QStringLiteral("can't stat"), true,
         [](SimulatedMachine& m) { m.setCGSessionPresent(false); }},
        {"own crontab", QStringLiteral("crontab -l"), QStringLiteral("crontab: no crontab for bob\n")},
        {"root's crontab", QStringLiteral("crontab -u root -l"), QStringLiteral("# root\n"), false,
         [](SimulatedMachine& m) { m.setCrontab(QStringLiteral("root"), QStringLiteral("# root\n")); }},
        {"install root's crontab", QStringLiteral("crontab -u root \"/tmp/tempcron\""), QString(), false, {},
         [](const SimulatedMachine& m) {
             // The crontab takes the file's whole text, including its final newline.
             EXPECT_EQ(m.crontab(QStringLiteral("root")), QStringLiteral("*\t*\t*\t*\t*\t/Library/StartupItems/NightfoldStartup/NightfoldAgent\n"));
         }},
    };
    // Each row builds its own machine, so no row sees another row's changes.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Root's crontab is a file under the shared root. It is removed so that a crontab
        // installed by one row cannot show up in a later row.
        QFile::remove(SystemPaths::resolve(QStringLiteral("/var/cron/tabs/root")));
        SimulatedMachine m;
        prepare(m);
        if (row.prepare)
            row.prepare(m);
        // The machine is installed only after prepare, so the command log holds just the row's own
        // line.
        const ScopedSeams installed(m.seams());
        const QString output = shell(row.line);
        // With contains set, the expected text need only appear somewhere in the output. Otherwise
        // the whole output is compared, as std::string so a mismatch prints both texts.
        if (row.contains)
            EXPECT_TRUE(output.contains(row.output)) << output.toStdString();
        else
            EXPECT_EQ(output.toStdString(), row.output.toStdString());
        if (row.effect)
            row.effect(m);
        // Every line in the table must be recognized.
        EXPECT_EQ(m.unknownCommands(), QStringList());
        // Each row sends exactly one line, and that line is logged exactly once.
        EXPECT_EQ(m.commandLines(), QStringList{row.line});
    }
}

// Names are matched whole and as ps and users print them: cut to 8 characters.
TEST_F(SimShellCommands, MatchLoginsByTheirWholeEightCharacterName)
{
    machine.addAccount(QStringLiteral("bobby"), QStringLiteral("Bobby"));
    machine.addAccount(QStringLiteral("administrator"), QStringLiteral("Admin"));
    machine.logIn(QStringLiteral("bobby"), false);
    machine.logIn(QStringLiteral("administrator"), false);
    // administrator is printed cut to its first 8 characters, the same way ps prints it.
    EXPECT_EQ(shell(QStringLiteral("ps -auxcwww | awk '/loginwindow/{print $1}'")), QStringLiteral("alice\nbob\nbobby\nadminist\n"));

    // A 12-character name is neither the whole name nor its 8-character cut, so nobody is logged
    // out.
    shell(logOutLine.arg(QStringLiteral("administrato")));
    EXPECT_TRUE(machine.isLoggedIn(QStringLiteral("administrator")));
    // The 8-character cut matches the name as ps prints it.
    shell(logOutLine.arg(QStringLiteral("administ")));
    EXPECT_FALSE(machine.isLoggedIn(QStringLiteral("administrator")));
    // The whole name, as the programs now give it.
    machine.logIn(QStringLiteral("administrator"), false);
    // The whole name is also accepted.
    shell(logOutLine.arg(QStringLiteral("administrator")));
    EXPECT_FALSE(machine.isLoggedIn(QStringLiteral("administrator")));

    // bob is matched as a whole name, so bobby's login survives.
    shell(logOutLine.arg(QStringLiteral("bob")));
    EXPECT_FALSE(machine.isLoggedIn(QStringLiteral("bob")));
    EXPECT_TRUE(machine.isLoggedIn(QStringLiteral("bobby")));

    // bob has gone; bobby's login must not restart the machine for him.
    shell(usersThen.arg(QStringLiteral("bob"), QStringLiteral("/sbin/reboot")));
    // grep -w finds no word bob in bobby, so the restart is not triggered.
    EXPECT_EQ(machine.power(), PowerState::Awake);
    // grep -w takes '.' as a word boundary, as the real one does.
    machine.addAccount(QStringLiteral("bob.b"), QStringLiteral("Bob B"));
    machine.logIn(QStringLiteral("bob.b"), false);
    // grep -w treats the dot as a word boundary, so bob matches inside bob.b and the machine
    // restarts.
    shell(usersThen.arg(QStringLiteral("bob"), QStringLiteral("/sbin/reboot")));
    EXPECT_EQ(machine.power(), PowerState::Restarting);
    EXPECT_EQ(machine.unknownCommands(), QStringList());
}

// Values quoted with Quote reach the tool whole and unchanged; a value that
// is not quoted safely never does: sh would have expanded or split it.
TEST_F(SimShellCommands, HostileValuesArriveAsOneUnchangedValue)
{
    // The value mixes quotes, $ expansions, backticks, a backslash and command separators.
    const QString hostile = QStringLiteral("/Users/bob/My \"pic\" $HOME `id` \\ ; | & $(rm -rf /) 'x'.tif");
    const QString createPicture = QStringLiteral("niutil -createprop . /users/bob picture ");
    // Quote turns the value into a single argument, and a successful createprop prints nothing.
    EXPECT_EQ(shell(createPicture + StringStuff::Quote(hostile)), QString());
    EXPECT_EQ(machine.account(QStringLiteral("bob"))->value(QStringLiteral("picture")), hostile);
    // The value appears exactly once in the read output, unsplit.
    EXPECT_EQ(shell(QStringLiteral("niutil -read . /users/bob")).count(hostile), 1);

    machine.setFrontApplication(QStringLiteral("bob"), hostile);
    // The quoted name matches the front application exactly, and killall removes it from bob's
    // applications.
    EXPECT_EQ(shell(QStringLiteral("killall -u bob ") + StringStuff::Quote(hostile)), QString());
    EXPECT_FALSE(machine.state().findLogin(QStringLiteral("bob"))->applications.contains(hostile));
    // open only records a path that exists, so the parent folder and the file are created first.
    ASSERT_TRUE(SimFileSystem::makeFolders(hostile.section(QLatin1Char('/'), 0, -2)));
    ASSERT_TRUE(SimFileSystem::write(hostile, "a picture\n"));
    shell(QStringLiteral("/usr/bin/open ") + StringStuff::Quote(hostile));
    ASSERT_EQ(machine.state().openedApplications.size(), 1);
    EXPECT_EQ(machine.state().openedApplications.constLast().path, hostile);
    EXPECT_EQ(machine.unknownCommands(), QStringList());

    // sh would still expand $HOME, the backticks and $(...) inside double quotes. The bare value
    // would be split as well, and 'a'b' leaves a quote open. Each is refused as an unknown line,
    // and the picture keeps the earlier value.
    for (const QString& unsafe : {QLatin1Char('"') + hostile + QLatin1Char('"'), hostile, QStringLiteral("'a'b'")}) {
        SCOPED_TRACE(unsafe.toStdString());
        // The logs are cleared so that the count covers only this iteration's line.
        machine.clearLogs();
        shell(createPicture + unsafe);
        EXPECT_EQ(machine.unknownCommands().size(), 1);
        EXPECT_EQ(machine.account(QStringLiteral("bob"))->value(QStringLiteral("picture")), hostile);
    }
}

TEST_F(SimShellCommands, UnknownLinesAnswerAsShAndAreRecorded)
{
    const QStringList lines = {
        QStringLiteral("rm -rf /"),
        // The old substring matching of names is no longer part of the contract.
        QStringLiteral("/usr/bin/users | /usr/bin/grep -q bob && /sbin/reboot"),
        QStringLiteral("kill `ps -axuc | awk '/loginw/{print $2, $1, $11}' | awk '/bob/{print $1}'`"),
        QStringLiteral("niutil -list . /groups"),
        QStringLiteral("killall Safari"),
        QStringLiteral("sw_vers; reboot"),
    };
    // The answer is sh's not found for the line's first word, for example sh: 1: rm: not found for
    // rm -rf /.
    for (const QString& line : lines)
        EXPECT_EQ(shell(line), QStringLiteral("sh: 1: %1: not found\n").arg(line.section(QLatin1Char(' '), 0, 0)));
    // Every line is recorded in order, and none has any effect: power stays Awake and bob keeps
    // his login.
    EXPECT_EQ(machine.unknownCommands(), lines);
    EXPECT_EQ(machine.power(), PowerState::Awake);
    EXPECT_TRUE(machine.isLoggedIn(QStringLiteral("bob")));
}

TEST_F(SimShellCommands, OlderSystemsLockThroughThePasswordAndCannotSwitch)
{
    // The machine is built from scratch instead of through the fixture's prepare, and it is
    // installed only after its version and account are set.
    SimulatedMachine older;
    older.setOsVersion(QStringLiteral("10.2"));
    older.addAccount(QStringLiteral("dave"), QStringLiteral("Dave"));
    older.logIn(QStringLiteral("dave"));
    const ScopedSeams installed(older.seams());
    // On this version a new account has no authentication_authority, so locking goes through
    // passwd.
    EXPECT_FALSE(older.account(QStringLiteral("dave"))->has(QStringLiteral("authentication_authority")));
    EXPECT_TRUE(shell(QStringLiteral("sw_vers")).contains(QStringLiteral("10.2.8")));

    // The password is saved under old_passwd first. Changing passwd away from it locks dave, and
    // writing the saved value back restores him.
    shell(QStringLiteral("niutil -createprop . /users/dave old_passwd \"abcdEFGH1234\""));
    shell(QStringLiteral("niutil -createprop . /users/dave passwd \"uauudt_lmk\""));
    EXPECT_TRUE(older.isLocked(QStringLiteral("dave")));
    shell(QStringLiteral("niutil -createprop . /users/dave passwd \"abcdEFGH1234\""));
    EXPECT_FALSE(older.isLocked(QStringLiteral("dave")));
    EXPECT_EQ(older.eventTexts(), (QStringList{QStringLiteral("account locked: dave"), QStringLiteral("account restored: dave")}));

    // The switching tool answers not found on this version. It is still a known line, and the
    // front user stays dave.
    EXPECT_TRUE(shell(QLatin1Char('"') + cgsession + QStringLiteral("\" -suspend")).contains(QStringLiteral("not found")));
    EXPECT_EQ(older.frontUser(), QStringLiteral("dave"));
    EXPECT_EQ(older.unknownCommands(), QStringList());
}

TEST_F(SimShellCommands, CommandsWhileAsleepStillAnswerAndAreMarked)
{
    // The sleep helper is quoted, as Quote would produce, and runs while the machine is awake.
    shell(QStringLiteral("\"/Library/StartupItems/NightfoldStartup/DozeOff\""));
    EXPECT_FALSE(shell(QStringLiteral("sw_vers")).isEmpty());
    // Each logged command records the power state it ran in. The second command ran while asleep
    // and was still answered.
    ASSERT_EQ(machine.commandLog().size(), 2);
    EXPECT_EQ(machine.commandLog()[0].power, PowerState::Awake);
    EXPECT_EQ(machine.commandLog()[1].power, PowerState::Asleep);
    machine.wake();
    EXPECT_EQ(machine.power(), PowerState::Awake);
}

// A machine going down ends every program on it, the agent too: whatever
// comes after the command gets no answer and changes nothing, until the
// machine is switched on again.
TEST_F(SimShellCommands, NothingAnswersAfterAShutdownOrRestartUntilSwitchedOn)
{
    // The machine goes down two ways: a plain shutdown, and a restart guarded by users.
    for (const QString& down : {QStringLiteral("/sbin/shutdown -h +0"), usersThen.arg(QStringLiteral("bob"), QStringLiteral("/sbin/reboot"))}) {
        SCOPED_TRACE(down.toStdString());
        SimulatedMachine m;
        prepare(m);
        const ScopedSeams installed(m.seams());
        shell(down);
        // isOff holds both after a shutdown and after a restart.
        ASSERT_TRUE(m.state().isOff());
        const QStringList eventsThen = m.eventTexts();

        // Once off, the machine answers nothing, and the lock line changes nothing: carol stays
        // unlocked and no event is added.
        EXPECT_EQ(shell(QStringLiteral("sw_vers")), QString());
        EXPECT_EQ(shell(QStringLiteral("niutil -destroyprop . /users/carol authentication_authority")), QString());
        QString output = QStringLiteral("left over");
        // A privileged run on the machine itself fails and clears the output it was given.
        EXPECT_FALSE(m.runPrivileged(QStringLiteral("/bin/echo"), {QStringLiteral("Yeehaw!")}, output));
        EXPECT_EQ(output, QString());
        EXPECT_FALSE(m.isLocked(QStringLiteral("carol")));
        EXPECT_EQ(m.eventTexts(), eventsThen);
        // Commands that get no answer are listed with a [no answer] prefix, and privileged ones
        // carry both prefixes. None of them counts as unknown.
        EXPECT_EQ(m.unansweredCommands(), (QStringList{QStringLiteral("[no answer] sw_vers"),
                                                       QStringLiteral("[no answer] niutil -destroyprop . /users/carol authentication_authority"),
                                                       QStringLiteral("[no answer] [privileged] /bin/echo Yeehaw!")}));
        EXPECT_EQ(m.unknownCommands(), QStringList());

        // Waking switches the machine back on. It answers again, with the login window in front
        // and no logins, since going down ended every session.
        m.wake();
        EXPECT_TRUE(shell(QStringLiteral("sw_vers")).contains(QStringLiteral("10.3.9")));
        EXPECT_EQ(m.front(), FrontKind::LoginWindow);
        EXPECT_TRUE(m.state().logins.isEmpty());
    }
}

// Every machine has real pictures to choose from: TIFF, the system's own
// kind, and JPEG. A picture already in the folder is the machine's own and stays.
TEST_F(SimShellCommands, StockPicturesAreRealTiffAndJpegFiles)
{
    // The list holds every stock picture, and it includes the default picture.
    const QStringList pictures = SimulatedMachine::stockPictures();
    EXPECT_TRUE(pictures.contains(SimulatedMachine::defaultPicture));
    QSet<QByteArray> formats;
    for (const QString& picture : pictures) {
        SCOPED_TRACE(picture.toStdString());
        EXPECT_TRUE(picture.startsWith(SimulatedMachine::stockPicturesFolder + QLatin1Char('/')));
        // QImageReader detects the format from the file under the test root. A width of at least
        // 48 shows that the file decodes as a real image.
        QImageReader reader(SystemPaths::resolve(picture));
        formats.insert(reader.format());
        EXPECT_GE(reader.read().width(), 48);
    }
    // Together the files cover exactly two formats.
    EXPECT_EQ(formats, (QSet<QByteArray>{"tiff", "jpeg"}));

    // The default picture is written before the folders are prepared a second time. That
    // preparation must not overwrite a picture that is already there.
    writeSystemFile(SimulatedMachine::defaultPicture, "the machine's own");
    ASSERT_TRUE(machine.prepareFolders());
    EXPECT_EQ(readSystemFile(SimulatedMachine::defaultPicture), QByteArray("the machine's own"));
}
