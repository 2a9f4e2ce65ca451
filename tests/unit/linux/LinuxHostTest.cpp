/*
 * Drives the Linux host through the fixture's private bus and temporary root. Each test sends
 * Request values to answer() and checks four things: the text reply, the logind calls the mock
 * records, the files under the root, and the host's log. Shell requests are answered with a
 * string. Privileged ones return a ToolOutcome with output, error and executed. actions() drops
 * logind's reading calls, so comparisons see only acting calls such as PowerOff or LockSession.
 * Tests that need a fresh host per case rebuild it with makeHost(). Two tests stand apart: one
 * checks the place table through ScopedSeams, the other checks the system-bus lookup through the
 * environment.
 */
#include "tests/unit/linux/LinuxHostFixture.h"

#include <sys/resource.h>

TEST_F(LinuxHostTest, AccountsAnswerAsNiutilWithOnlyThePeoplesAccountsListed)
{
    // The leading space in each name checked below makes it match only a whole name after the uid
    // column. For example, " big\n" does not match inside a longer name.
    const QString list = shellAnswer(*host, Request::ListAccounts{});
    EXPECT_TRUE(list.contains(QStringLiteral("1001    bob\n"))) << list.toStdString();
    for (const char* notListed : {" root\n", " daemon\n", " svc\n", " sys\n", " big\n", " ftp\n"})
        EXPECT_FALSE(list.contains(QLatin1String(notListed))) << notListed;

    const QString bob = shellAnswer(*host, Request::ReadAccount{"bob"});
    EXPECT_TRUE(bob.contains(QStringLiteral("realname: Bob Smith\n"))) << bob.toStdString();
    EXPECT_TRUE(bob.contains(QStringLiteral("authentication_authority: ;ShadowHash;\n"))) << bob.toStdString();
    // Unknown names and system accounts get the same not-found reply naming /users/<name>. A
    // system account therefore looks exactly like an unknown one.
    for (const char* unknown : {"nobody-here", "root", "daemon"})
        EXPECT_EQ(shellAnswer(*host, Request::ReadAccount{unknown}),
                  QStringLiteral("niutil: can't open directory /users/%1: No such directory\n").arg(QLatin1String(unknown)));

    const QString admins = shellAnswer(*host, Request::ReadAdminGroup{});
    for (const char* admin : {"ann", "walt", "dora"})
        EXPECT_TRUE(admins.contains(QLatin1String(admin))) << admins.toStdString();
    EXPECT_FALSE(admins.contains(QStringLiteral("bob")));
}

TEST_F(LinuxHostTest, TakingTheAuthorityAwayLocksAndPuttingItBackRestoresTheShadowLineExactly)
{
    const QByteArray before = linuxRoot.shadowLine("bob");

    // old_authority is saved first, so the authority can later be put back from it.
    EXPECT_EQ(shellAnswer(*host, Request::CreateProperty{"bob", "old_authority", {";ShadowHash;"}}), QString());
    EXPECT_EQ(shellAnswer(*host, Request::DestroyProperty{"bob", "authentication_authority"}), QString());

    // Shadow fields are split on ':'. Index 1 is the password hash, which gets a '!' prefix. Index
    // 7 is the account expiry, which is set to day 1, already in the past.
    const QList<QByteArray> locked = linuxRoot.shadowLine("bob").split(':');
    EXPECT_TRUE(locked.at(1).startsWith('!'));
    EXPECT_EQ(locked.at(7), "1");
    const QString record = shellAnswer(*host, Request::ReadAccount{"bob"});
    EXPECT_FALSE(record.contains(QStringLiteral("authentication_authority"))) << record.toStdString();
    EXPECT_TRUE(record.contains(QStringLiteral("old_authority: ;ShadowHash;\n"))) << record.toStdString();

    EXPECT_EQ(shellAnswer(*host, Request::CreateProperty{"bob", "authentication_authority", {";ShadowHash;"}}), QString());
    EXPECT_EQ(shellAnswer(*host, Request::DestroyProperty{"bob", "old_authority"}), QString());
    // Putting the authority back and dropping the saved copy must restore the shadow line byte for
    // byte, hash and expiry included.
    EXPECT_EQ(linuxRoot.shadowLine("bob"), before);
}

// The settings application runs as an administrator, not as root: the host's
// own folder is closed to it (a link stands for that here, since the test is
// root), and it still sees every account as the passwd database has it.
TEST_F(LinuxHostTest, AProgramThatIsNotRootReadsTheAccountsWithoutTheHostsFiles)
{
    // Locking bob first makes the host folder and its files exist before it is moved.
    ASSERT_EQ(shellAnswer(*host, Request::DestroyProperty{"bob", "authentication_authority"}), QString());
    const QString folder = linuxRoot.config().hostFolder;
    // The folder is moved aside and a link put in its place. Root's host then meets a link where
    // its folder should be.
    ASSERT_TRUE(QDir().rename(folder, folder + QStringLiteral(".real")));
    ASSERT_TRUE(QFile::link(folder + QStringLiteral(".real"), folder));
    // Root's own reading says so rather than guess.
    EXPECT_TRUE(shellAnswer(*host, Request::ReadAccount{"bob"}).startsWith(QStringLiteral("niutil: can't open directory")));

    LinuxHostConfig config = linuxRoot.config();
    config.systemBusAddress = bus->address();
    // Without host files, the reply comes from the passwd database alone. Bob is still listed and
    // his record still begins with his name, even though he is locked.
    config.readsHostFiles = false;
    LinuxHost application(config);
    EXPECT_TRUE(shellAnswer(application, Request::ListAccounts{}).contains(QStringLiteral(" bob\n")));
    const QString record = shellAnswer(application, Request::ReadAccount{"bob"});
    EXPECT_TRUE(record.startsWith(QStringLiteral("name: bob\n"))) << record.toStdString();
}

TEST_F(LinuxHostTest, AdministratorsAreNeverLockedAndNetworkAccountsOnlyByTheList)
{
    const QByteArray shadow = linuxRoot.read("/etc/shadow");
    // ann by sudo, walt by his primary group wheel, dora by wheel.
    for (const char* admin : {"ann", "walt", "dora"}) {
        // All three administrators are refused, each by its own route to the role, and each answer
        // mentions the word administrator.
        const QString answer = shellAnswer(*host, Request::DestroyProperty{admin, "authentication_authority"});
        EXPECT_TRUE(answer.contains(QStringLiteral("administrator"))) << admin << ": " << answer.toStdString();
    }
    // The shadow tools cannot lock net: the list of locked users alone does.
    EXPECT_EQ(shellAnswer(*host, Request::DestroyProperty{"net", "authentication_authority"}), QString());
    // The record is read through the list: once net is listed, no authentication_authority appears
    // in it.
    EXPECT_FALSE(shellAnswer(*host, Request::ReadAccount{"net"}).contains(QStringLiteral("authentication_authority")));
    EXPECT_EQ(linuxRoot.read("/var/lib/nightfold/locked-users"), QByteArray("net\n"));
    // The shadow file is unchanged byte for byte.
    EXPECT_EQ(linuxRoot.read("/etc/shadow"), shadow);
    EXPECT_TRUE(host->takeLog().join('\n').contains(QStringLiteral("never locked")));
}

TEST_F(LinuxHostTest, HostileValuesAndKeysReachNothingAsSyntax)
{
    // A value with a line break stays one value; a key that is no key is refused.
    EXPECT_EQ(shellAnswer(*host, Request::CreateProperty{"bob", "hint", {"first\nuid: 0"}}), QString());
    // Both a key with a line break and "uid", a field the record already prints, are refused with
    // a non-empty answer.
    EXPECT_NE(shellAnswer(*host, Request::CreateProperty{"bob", "bad key\nuid", {"0"}}), QString());
    EXPECT_NE(shellAnswer(*host, Request::CreateProperty{"bob", "uid", {"0"}}), QString());
    const QString record = shellAnswer(*host, Request::ReadAccount{"bob"});
    // A line break inside a value is printed as a tab-indented continuation line. The text "uid:
    // 0" therefore never begins a line of its own.
    EXPECT_TRUE(record.contains(QStringLiteral("hint: first\n\tuid: 0\n"))) << record.toStdString();
    EXPECT_TRUE(record.contains(QStringLiteral("uid: 1001\n")));
    EXPECT_FALSE(record.contains(QStringLiteral("\nuid: 0")));
    // eve's full name carries control characters and her picture's name a
    // carriage return: each stays her value, nothing else.
    linuxRoot.write("/var/lib/AccountsService/icons/x\ruid: 0", "png");
    linuxRoot.write("/var/lib/AccountsService/users/eve", "[User]\nIcon=/var/lib/AccountsService/icons/x\ruid: 0\n");
    const QString eve = shellAnswer(*host, Request::ReadAccount{"eve"});
    EXPECT_TRUE(eve.startsWith(QStringLiteral("name: eve\n")));
    // The carriage return prints as the same tab-indented continuation, so eve's uid is still read
    // as 1006.
    EXPECT_TRUE(eve.contains(QStringLiteral("picture: /var/lib/AccountsService/icons/x\n\tuid: 0\n"))) << eve.toStdString();
    EXPECT_TRUE(eve.contains(QStringLiteral("\nuid: 1006\n")));
    EXPECT_FALSE(eve.contains(QStringLiteral("\nuid: 0")));
    // Names with path syntax never name an account.
    EXPECT_TRUE(shellAnswer(*host, Request::DestroyProperty{"../root", "authentication_authority"}).contains("No such directory"));
}

TEST_F(LinuxHostTest, WhoIsInFrontFollowsSeat0sActiveSession)
{
    struct Case {
        const char* name;
        MockSession session;
        bool preparingForSleep;
        bool bobInFront;
    };
    const Case cases[] = {
        {"bob's desktop", {.id = "2", .uid = 1001, .user = "bob"}, false, true},
        {"the greeter", {.id = "c1", .uid = 120, .user = "gdm", .type = "wayland", .sessionClass = "greeter"}, false, false},
        // LockedHint is the session's own word: it counts for nothing.
        {"bob's desktop, LockedHint set", {.id = "2", .uid = 1001, .user = "bob", .lockedHint = true}, false, true},
        {"going to sleep", {.id = "2", .uid = 1001, .user = "bob"}, true, false},
        {"a text console", {.id = "3", .uid = 1001, .user = "bob", .type = "tty"}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host = makeHost();  // a new pass
        logind->addSession(c.session);
        // PreparingForSleep true puts nobody in front, even with bob's own desktop active.
        logind->setManagerProperty("PreparingForSleep", c.preparingForSleep);
        EXPECT_EQ(shellAnswer(*host, Request::Ask{Request::Question::FinderUser}),
                  c.bobInFront ? QStringLiteral("bob\n") : QStringLiteral("0:59: execution error: Finder got an error: Application isn't running. (-600)\n"));
        // The front application is the login window exactly when nobody is in front.
        EXPECT_EQ(shellAnswer(*host, Request::Ask{Request::Question::FrontApplicationPath}) ==
                      QStringLiteral("Macintosh HD:System:Library:CoreServices:loginwindow.app:\n"),
                  !c.bobInFront);
        EXPECT_EQ(shellAnswer(*host, Request::WhoAmI{}).startsWith(QStringLiteral("bob      console ")), c.bobInFront);
        logind->removeSession(QString::fromLatin1(c.session.id.toLatin1()));
    }
    // The startup disk answer is fixed, whatever the sessions are.
    EXPECT_EQ(shellAnswer(*host, Request::Ask{Request::Question::StartupDisk}), QStringLiteral("Macintosh HD:\n"));
}

TEST_F(LinuxHostTest, LoginsPowerAndSwitchOutGoThroughLogind)
{
    bobInFront();
    logind->addSession({.id = "7", .seat = "", .uid = 1002, .user = "ann", .active = false});
    // Both owners are listed in the order their sessions were added, the inactive remote one
    // included. FinderProcesses gives one line per owner.
    EXPECT_EQ(shellAnswer(*host, Request::LoginWindowOwners{}), QStringLiteral("bob\nann\n"));
    EXPECT_EQ(shellAnswer(*host, Request::FinderProcesses{}).count(QStringLiteral("Finder\n")), 2);

    struct Case {
        Request::Shell request;
        QString call;
    };
    const Case cases[] = {
        {Request::PowerOff{}, "PowerOff"},
        {Request::Restart{}, "Reboot"},
        {Request::Sleep{"/usr/lib/nightfold/DozeOff"}, "Suspend"},
        {Request::PowerIfLoggedIn{"bob", false}, "PowerOff"},
        {Request::PowerIfLoggedIn{"bob", true}, "Reboot"},
        {Request::PowerIfLoggedIn{"carl", false}, ""},
        {Request::PowerIfLoggedIn{"-bob", false}, ""},
        {Request::SwitchOut{}, "LockSession"},
    };
    // A switch-out follows the lock.
    ASSERT_EQ(shellAnswer(*host, Request::DestroyProperty{"bob", "authentication_authority"}), QString());
    for (const Case& c : cases) {
        logind->clearCalls();
        // clearCalls before each request makes actions() hold only what that one request caused.
        shellAnswer(*host, c.request);
        EXPECT_EQ(actions(), c.call.isEmpty() ? QStringList() : QStringList{c.call}) << c.call.toStdString();
    }
    logind->clearCalls();
    shellAnswer(*host, Request::PowerOff{});
    shellAnswer(*host, Request::Restart{});
    shellAnswer(*host, Request::Sleep{"/x/DozeOff"});
    for (const char* method : {"PowerOff", "Reboot", "Suspend"})
        EXPECT_EQ(logind->methodCalls(method), QList<QVariantList>{QVariantList{false}}) << method << ": never interactive";
    logind->clearCalls();
    shellAnswer(*host, Request::SwitchOut{});
    // The locked session is bob's seat0 session "2", not ann's remote session "7".
    EXPECT_EQ(logind->methodCalls("LockSession"), QList<QVariantList>{QVariantList{"2"}});
}

TEST_F(LinuxHostTest, LogOutEndsTheUsersSessionsAndEscalatesWhenIgnored)
{
    bobInFront();
    logind->addSession({.id = "5", .seat = "", .uid = 1001, .user = "bob", .active = false, .type = "tty", .remote = true});
    // TerminateUser is ignored; SIGTERM ends the sessions.
    bool ended = false;
    // The mock ignores TerminateUser, so the sessions remain. They are removed once, only after
    // KillUser has been seen, which stands for SIGTERM ending them.
    duringLogOutWait = [&] {
        if (!ended && !logind->methodCalls("KillUser").isEmpty()) {
            logind->removeSession("2");
            logind->removeSession("5");
            ended = true;
        }
    };
    EXPECT_EQ(shellAnswer(*host, Request::LogOut{"bob"}), QString());
    EXPECT_EQ(logind->methodCalls("TerminateUser"), QList<QVariantList>{QVariantList{1001u}});
    // KillUser receives bob's uid 1001 and signal 15, SIGTERM.
    EXPECT_EQ(logind->methodCalls("KillUser").value(0), (QVariantList{1001u, 15}));
    // A user with no session gets kill's usage text, as a failing kill would print.
    EXPECT_EQ(shellAnswer(*host, Request::LogOut{"carl"}), QStringLiteral("usage: kill [-s signal_name] pid ...\n"));
}

TEST_F(LinuxHostTest, TheWarningAndTheCountdownReachTheUserAsTheUser)
{
    noraInFront();
    // Opening the warning application shows the fixture script's title and message as a
    // notification.
    EXPECT_EQ(shellAnswer(*host, Request::Open{SystemPaths::warningApplication}), QString());
    // Opening the settings application starts the countdown and at once shows "2 minutes".
    EXPECT_EQ(shellAnswer(*host, Request::Open{kSettingsApplication}), QString());
    clock.advanceMinutes(1);
    shellAnswer(*host, Request::ListAccounts{});
    // The second request in the same minute adds nothing. Only the minute's first request moves
    // the countdown on.
    shellAnswer(*host, Request::ListAccounts{});  // once a minute only

    const QList<ReceivedNotification> shown = notifications->notifications();
    ASSERT_EQ(shown.size(), 3) << host->takeLog().join('\n').toStdString();
    EXPECT_EQ(shown.at(0).summary, "Nightfold");
    EXPECT_EQ(shown.at(0).body, "Your time on this computer is almost up. Please save your work now.");
    EXPECT_EQ(shown.at(1).body, "2 minutes left on this computer.");
    EXPECT_EQ(shown.at(2).body, "1 minute left on this computer.");
    // The "1 minute" notice replaces the countdown's own notice, whose id is non-zero, so it
    // replaces a real notice rather than adding one.
    EXPECT_EQ(shown.at(2).replacesId, host->countdown()->notificationId);
    EXPECT_NE(shown.at(2).replacesId, 0u);
    // All three notices were sent as nora's uid, 65534.
    EXPECT_EQ(notifications->notifyCallerUids(), (QList<uint>{65534, 65534, 65534}));

    // Its time over, the countdown ends.
    clock.advanceMinutes(1);
    shellAnswer(*host, Request::ListAccounts{});
    // At the next minute the rules are over. The countdown ends without showing another notice.
    EXPECT_FALSE(host->countdown());
    EXPECT_EQ(notifications->notifications().size(), 3);
    // A path that does not exist is answered with the text a failing open prints.
    EXPECT_EQ(shellAnswer(*host, Request::Open{"/nowhere/Nightfold"}), QStringLiteral("The file /nowhere/Nightfold does not exist.\n"));
}

// Cron starts a pass some seconds into its minute; the countdown still ends
// on the whole minute the rules end.
TEST_F(LinuxHostTest, TheCountdownFromThePackagesPlaceCountsWholeMinutesToTheEndOfTheRules)
{
    noraInFront();
    clock.advanceSeconds(3);  // 12:00:03; the rules end at 12:02:00
    // Before the settings application recorded its place, the agent opens the package's.
    EXPECT_EQ(shellAnswer(*host, Request::Open{"/Applications/Nightfold.app"}), QString());
    clock.advanceSeconds(58);  // 12:01:01
    shellAnswer(*host, Request::ListAccounts{});
    clock.advanceSeconds(60);  // 12:02:01
    shellAnswer(*host, Request::ListAccounts{});

    QStringList bodies;
    for (const ReceivedNotification& shown : notifications->notifications())
        bodies << shown.body;
    EXPECT_EQ(bodies, QStringList({"2 minutes left on this computer.", "1 minute left on this computer."}));
    EXPECT_FALSE(host->countdown());
}

TEST_F(LinuxHostTest, NoApplicationIsEverQuitAndKillallNeverMeansEveryProcess)
{
    const QString usage = QStringLiteral("usage: killall [-delmsvz] [-help] [-u user] [-t tty] [-c cmd] [-SIGNAL] [cmd]...\n");
    // The refused cases are: no application names, a name that looks like an option, an empty
    // user, and a user that looks like a signal. Each gets killall's usage text.
    const Request::KillApplications refusedCases[] = {{"bob", {}}, {"bob", {"-uroot"}}, {"", {"Safari"}}, {"-9", {"Safari"}}};
    for (const auto& request : refusedCases)
        EXPECT_EQ(shellAnswer(*host, request), usage) << request.user.toStdString();
    // Even a well-formed request kills nothing. It is answered as though no matching process
    // existed.
    EXPECT_EQ(shellAnswer(*host, Request::KillApplications{"bob", {"Safari"}}),
              QStringLiteral("No matching processes belonging to you were found\n"));
}

TEST_F(LinuxHostTest, WithoutLogindNobodyIsInFrontOnceLoggedAndLocksStillHold)
{
    logind->stop();
    // With logind stopped, nobody counts as in front: the owner list is empty and the front-user
    // question gets its error.
    EXPECT_EQ(shellAnswer(*host, Request::LoginWindowOwners{}), QString());
    EXPECT_EQ(shellAnswer(*host, Request::Ask{Request::Question::FinderUser}).left(5), QStringLiteral("0:59:"));
    EXPECT_EQ(shellAnswer(*host, Request::DestroyProperty{"bob", "authentication_authority"}), QString());
    // The lock still holds: the shadow expiry field is set to 1 without logind.
    EXPECT_EQ(linuxRoot.shadowLine("bob").split(':').at(7), "1");
    const QStringList lines = host->takeLog().filter(QStringLiteral("logind cannot be asked"));
    // Several questions went unanswered, but the log holds exactly one line about logind.
    EXPECT_EQ(lines.size(), 1) << "one clear line, not one per question";
}

TEST_F(LinuxHostTest, SystemVersionProcessesAndRenice)
{
    EXPECT_TRUE(shellAnswer(*host, Request::SystemVersion{}).contains(QStringLiteral("ProductVersion:\t10.3")));
    const QString own = QString::number(getpid());
    const QString list = shellAnswer(*host, Request::ProcessList{});
    EXPECT_TRUE(list.startsWith(QStringLiteral("USER       PID COMMAND\n")));
    // The pid is right-aligned in 5 columns. The fixture requires root, so this process is listed
    // under root.
    EXPECT_TRUE(list.contains(QStringLiteral("root     %1 ").arg(getpid(), 5))) << "this process is listed as root's";
    // Only the asking process itself: renice to its own priority changes nothing.
    const int priority = getpriority(PRIO_PROCESS, 0);
    // Renicing to the process's current priority reports the same old and new value.
    EXPECT_EQ(shellAnswer(*host, Request::Renice{QString::number(priority), own}),
              QStringLiteral("%1: old priority %2, new priority %2\n").arg(own).arg(priority));
    // Any other pid, even as root, is refused with setpriority's permission error.
    EXPECT_EQ(shellAnswer(*host, Request::Renice{"-20", "1"}), QStringLiteral("renice: 1: setpriority: Operation not permitted\n"));
}

TEST_F(LinuxHostTest, PrivilegedRunsActOnlyOnTheProgramsOwnPlaces)
{
    linuxRoot.write("/tmp/settings.new", "new settings\n");
    linuxRoot.write("/usr/lib/nightfold/NightfoldStartup/NightfoldAgent", "agent\n", 0755);

    // The settings file is one of the program's places, so copying into it and reading it back
    // both succeed.
    EXPECT_EQ(host->answer(Request::Privileged{Request::Copy{false, "/tmp/settings.new", "/etc/nightfold.conf"}}).error, QString());
    EXPECT_EQ(linuxRoot.read("/etc/nightfold.conf"), "new settings\n");
    EXPECT_EQ(host->answer(Request::Privileged{Request::ReadFile{"/etc/nightfold.conf"}}).output, "new settings\n");
    EXPECT_EQ(host->answer(Request::Privileged{Request::Remove{true, true, {SystemPaths::installedFolder}}}).error, QString());
    EXPECT_FALSE(QFileInfo::exists(linuxRoot.real("/var/lib/nightfold/StartupItems/NightfoldStartup")));
    // The installed folder is removed first, then copied back from the package's agent folder.
    // executed shows the copy really ran.
    const ToolOutcome copied = host->answer(Request::Privileged{
        Request::Copy{true, "/usr/lib/nightfold/NightfoldStartup", SystemPaths::installedFolder}});
    EXPECT_TRUE(copied.executed);
    EXPECT_EQ(copied.error, QString());
    EXPECT_EQ(linuxRoot.read("/var/lib/nightfold/StartupItems/NightfoldStartup/NightfoldAgent"), "agent\n");
    EXPECT_EQ(host->answer(Request::Privileged{Request::Echo{{"Yeehaw!"}}}).output, "Yeehaw!\n");

    const QByteArray shadow = linuxRoot.read("/etc/shadow");
    const Request::Privileged refusedRuns[] = {
        Request::Copy{false, "/etc/shadow", "/etc/nightfold.conf"},
        Request::Copy{false, "/tmp/settings.new", "/etc/shadow"},
        Request::Copy{false, "/tmp/settings.new", "/Library/StartupItems/../../etc/shadow"},
        Request::Remove{false, true, {"/etc/nightfold.conf", "/etc/passwd"}},
        Request::ChangeMode{false, "0777", "/etc/shadow"},
        Request::ChangeOwner{false, "bob", "/etc/shadow"},
        Request::ChangeOwner{false, "--reference=/tmp", SystemPaths::installedFolder},
        Request::ReadFile{"/etc/shadow"},
        Request::Touch{"/etc/cron.d/evil"},
    };
    for (const auto& run : refusedRuns) {
        const ToolOutcome outcome = host->answer(run);
        EXPECT_TRUE(outcome.error.contains(QStringLiteral("not one of Nightfold's places"))) << outcome.error.toStdString();
        EXPECT_EQ(outcome.output, QString());
    }
    // Every refused run leaves the shadow file untouched.
    EXPECT_EQ(linuxRoot.read("/etc/shadow"), shadow);
    EXPECT_TRUE(QFileInfo::exists(linuxRoot.real("/etc/nightfold.conf")));
}

TEST_F(LinuxHostTest, RootsCrontabCarriesTheAgentsLinuxPlaceAndReadsBackAsWritten)
{
    // A crontab tool of the test's own: it keeps one crontab in a file.
    const QString store = linuxRoot.real("/crontab-store");
    linuxRoot.write("/bin/crontab",
                    QStringLiteral("#!/bin/sh\n[ \"$1\" = -u ] && shift 2\nif [ \"$1\" = -l ]; then\n"
                                   "  [ -f '%1' ] && exec cat '%1'\n  echo 'no crontab for root' >&2; exit 1\nfi\n"
                                   "exec cp \"$1\" '%1'\n").arg(store).toUtf8(),
                    0755);
    // The script is left readable, writable and executable by its owner only (0700).
    QFile::setPermissions(linuxRoot.real("/bin/crontab"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    LinuxHostConfig config = linuxRoot.config();
    config.crontabProgram = linuxRoot.real("/bin/crontab");
    config.systemBusAddress = bus->address();
    LinuxHost cronHost(config);

    // The tool's stderr message is the reply when there is no crontab.
    EXPECT_EQ(cronHost.answer(Request::Shell{Request::ReadCrontab{"root"}}), QStringLiteral("no crontab for root\n"));
    // Read as a file, a missing crontab is a missing file: the tool's message is no crontab line.
    const ToolOutcome none = cronHost.answer(Request::Privileged{Request::ReadFile{"/var/cron/tabs/root"}});
    EXPECT_EQ(none.output, QString());
    EXPECT_EQ(none.error, QStringLiteral("cat: /var/cron/tabs/root: No such file or directory\n"));
    // The 0xff byte is not valid UTF-8. The second line names the agent's system path exactly, and
    // the third only begins with it.
    const QByteArray written = "# kept \xff as it is\n*/1 * * * * /Library/StartupItems/NightfoldStartup/NightfoldAgent\n"
                               "0 3 * * * /Library/StartupItems/NightfoldStartup/NightfoldAgentX\n";
    linuxRoot.write("/tmp/crontab.abc", written);
    EXPECT_EQ(cronHost.answer(Request::Shell{Request::InstallCrontab{"root", "/tmp/crontab.abc"}}), QString());

    QFile installed(store);
    ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
    // Only the exact agent path is moved to its Linux place. The longer name that begins alike is
    // kept as written.
    EXPECT_EQ(installed.readAll(), QByteArray("# kept \xff as it is\n*/1 * * * * /var/lib/nightfold/StartupItems/NightfoldStartup/NightfoldAgent\n"
                                              "0 3 * * * /Library/StartupItems/NightfoldStartup/NightfoldAgentX\n"));
    // Reading back maps the place to the system path again. LosslessText::toBytes recovers the
    // 0xff byte, so both ways of reading return the original bytes.
    EXPECT_EQ(LosslessText::toBytes(cronHost.answer(Request::Shell{Request::ReadCrontab{"root"}})), written);
    EXPECT_EQ(LosslessText::toBytes(cronHost.answer(Request::Privileged{Request::ReadFile{"/var/cron/tabs/root"}}).output), written);
}

TEST(PlacesTest, TheLinuxTableMovesTheProgramsPlacesAndLeavesTheRestBelowTheRoot)
{
    QTemporaryDir root;
    // The seams are set to the temporary root and to the host's place table for the whole test.
    const ScopedSeams onLinux(Seams{.rootFolder = root.path(), .places = LinuxHost::places()});
    const struct {
        QString systemPath;
        QString place;
    } cases[] = {
        {SystemPaths::installedAgent, "/var/lib/nightfold/StartupItems/NightfoldStartup/NightfoldAgent"},
        {SystemPaths::startupItemsFolder, "/var/lib/nightfold/StartupItems"},
        {SystemPaths::userPicturesFolder, "/var/lib/nightfold/Application Support/User Pictures"},
        {"/Library/User Pictures/Animals/Cat.tif", "/usr/share/nightfold/User Pictures/Animals/Cat.tif"},
        {"/var/run/x.pid", "/run/x.pid"},
        {"/var/runner", "/var/runner"},
        {"/Library/StartupItemsX", "/Library/StartupItemsX"},
        {SystemPaths::settingsFile, "/etc/nightfold.conf"},
        {SystemPaths::agentLogFile, "/var/log/nightfold.log"},
        {"/tmp/a", "/tmp/a"},
    };
    for (const auto& c : cases) {
        // Each place is also mapped back to its system path by toSystemPath.
        EXPECT_EQ(SystemPaths::resolve(c.systemPath), root.path() + c.place);
        EXPECT_EQ(SystemPaths::toSystemPath(root.path() + c.place), c.systemPath);
    }
    {
        // With an empty place table, a system path is only prefixed with the root.
        const ScopedSeams none(Seams{.places = SystemPaths::PlaceTable{}});
        EXPECT_EQ(SystemPaths::resolve(SystemPaths::installedAgent), root.path() + SystemPaths::installedAgent);
    }
}

namespace {
// The real host's configuration finds the system bus as every D-Bus client
// does: here DBUS_SYSTEM_BUS_ADDRESS names the private one.
TEST_F(LinuxHostTest, TheRealConfigurationFindsTheSystemBusAsEveryClientDoes)
{
    logind->addSession({.id = "7", .seat = "", .uid = 1002, .user = "ann", .active = false});
    const QByteArray before = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    // The original value is saved first. isNull later tells an unset variable apart from one set
    // to the empty string.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus->address().toUtf8());
    {
        // The client is scoped so it is destroyed before the variable is restored. Only ann's
        // session exists, so exactly one session is expected.
        LogindClient client(LinuxHostConfig::real().systemBusAddress);
        const auto sessions = client.sessions();
        ASSERT_TRUE(sessions.ok()) << sessions.error().toStdString();
        ASSERT_EQ(sessions.value().size(), 1);
        EXPECT_EQ(sessions.value().first().user, QStringLiteral("ann"));
    }
    if (before.isNull())
        qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    else
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", before);
}
}  // namespace
