/*
 * Runs an evening-limit scenario on a simulated Linux host and checks its outcome through the
 * fixture's notification, logind and shadow-file fakes. Each test adds sessions, writes per-user
 * rules with `writeSettings`, then steps the clock with `runMinutes` over evening and morning
 * ranges. Tests that check the morning call `wakeUp()` between the evening run and the morning
 * run. Accounts are locked by marking their shadow password field. Users are logged out through
 * logind, and the host then suspends or powers off. The next morning must restore every shadow
 * line byte for byte.
 */
#include "model/UserStatus.h"
#include "tests/scenario/linux/LinuxEveningFixture.h"

// Runs once with the shutdown preference off (expect Suspend) and once with it on (expect
// PowerOff).
class LinuxEveningPower : public LinuxEvening, public ::testing::WithParamInterface<bool> {};

TEST_P(LinuxEveningPower, WarnedCountedDownLockedLoggedOutPoweredDownAndExactlyRestoredInTheMorning)
{
    const bool shutDown = GetParam();
    {
        // An inactive greeter session exists so that, once carol is logged out, there is a session
        // to switch the seat back to.
        addSession({.id = "c1", .uid = 120, .user = "gdm", .active = false, .type = "wayland", .sessionClass = "greeter"});
        addSession({.id = "2", .uid = kCarol, .user = "carol"});
        // A second, seatless remote tty session for the same uid still yields one entry in
        // `terminated()`, which holds uids, not sessions.
        addSession({.id = "3", .seat = "", .uid = kCarol, .user = "carol", .active = false, .type = "tty", .remote = true});
        // Taken before anything runs so the morning restore can be compared against the exact
        // original line.
        const QByteArray before = linuxRoot.shadowLine("carol");
        QMap<QString, bool> preferences;
        if (shutDown)
            preferences.insert(PrefKeys::shutdownOnLogOutIfStored.name, true);
        writeSettings({{"carol", kEvening}}, preferences);

        // Three notifications come out of this range: the warning, then the countdown at 2 and 1
        // minutes, before the 21:00 limit.
        runMinutes(evening(20, 40), evening(20, 59));
        const QList<ReceivedNotification> shown = notifications->notifications();
        ASSERT_EQ(shown.size(), 3);
        EXPECT_EQ(shown.at(0).body, kWarningText);
        EXPECT_EQ(shown.at(1).body, "2 minutes left on this computer.");
        EXPECT_EQ(shown.at(2).body, "1 minute left on this computer.");
        // The first countdown notice is a new one (replacesId 0). The second carries a non-zero
        // id, so it takes the first one's place on screen.
        EXPECT_EQ(shown.at(1).replacesId, 0u);
        EXPECT_NE(shown.at(2).replacesId, 0u) << "the countdown replaces its own notification";
        // Every notify call is made as carol's uid, so each notification reaches her own session's
        // daemon.
        EXPECT_EQ(notifications->notifyCallerUids(), (QList<uint>{kCarol, kCarol, kCarol}));
        EXPECT_FALSE(locked("carol"));

        runMinutes(evening(21, 0), evening(21, 5));
        EXPECT_TRUE(locked("carol"));
        // In shadow's colon-separated format, field 1 is the password hash, and a leading '!'
        // disables password login.
        EXPECT_TRUE(linuxRoot.shadowLine("carol").split(':').value(1).startsWith('!'));
        EXPECT_EQ(terminated(), QList<uint>{kCarol});
        // The single argument false is logind's "interactive" flag, so no authorization prompt is
        // requested.
        EXPECT_EQ(logind->methodCalls(shutDown ? "PowerOff" : "Suspend"), QList<QVariantList>{QVariantList{false}});
        EXPECT_TRUE(logind->methodCalls(shutDown ? "Suspend" : "PowerOff").isEmpty());
        // Either of logind's two activation calls may bring up the greeter; both are accepted.
        EXPECT_TRUE(logind->methodCalls("ActivateSessionOnSeat").contains(QVariantList{"c1", "seat0"})
                    || logind->methodCalls("ActivateSession").contains(QVariantList{"c1"}))
            << "the next person finds the login screen";

        // Set from the parameter before waking, so the morning pass runs under the matching
        // power-off or suspend condition.
        powerOffMeansNoSessions = shutDown;
        wakeUp();
        runMinutes(morning(6, 30), morning(7, 5));
        EXPECT_EQ(linuxRoot.shadowLine("carol"), before);
        const QStringList log = agentLog();
        // Each of warning, lock and restore is logged exactly once across evening and morning, so
        // nothing is repeated on later minutes.
        EXPECT_EQ(log.filter("Warning displayed for \"carol\"").size(), 1) << log.join('\n').toStdString();
        EXPECT_EQ(log.filter("Locking user \"Carol Jones\"").size(), 1) << log.join('\n').toStdString();
        EXPECT_EQ(log.filter("Restoring user \"Carol Jones\"").size(), 1) << log.join('\n').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(SleepOrShutDown, LinuxEveningPower, ::testing::Bool());

TEST_F(LinuxEvening, TheGreeterInFrontCreditsNobody)
{
    // Six minutes a day; twenty minutes pass with the greeter in front of carol's desktop.
    addSession({.id = "2", .uid = kCarol, .user = "carol"});
    // The greeter is added active after carol's session, so it is the one in front for the whole
    // range.
    addSession({.id = "c1", .uid = 120, .user = "gdm", .type = "wayland", .sessionClass = "greeter"});
    writeSettings({{"carol", Rules{.dailyHours = 0.1}}});
    runMinutes(evening(20, 40), evening(21, 0));
    // With only six minutes allowed, any credited time would have produced a lock or a warning;
    // none appears.
    EXPECT_FALSE(locked("carol"));
    EXPECT_TRUE(notifications->notifications().isEmpty());
    EXPECT_TRUE(terminated().isEmpty());
}

TEST_F(LinuxEvening, TwoDesktopsAnAdministratorAndAnAccountTheAdministratorLockedHimself)
{
    addSession({.id = "2", .uid = kCarol, .user = "carol"});
    // dave has rules and an inactive local session. lena has rules but no session. ann is seatless
    // and remote and has no rules.
    addSession({.id = "4", .uid = 1002, .user = "dave", .active = false});
    addSession({.id = "6", .seat = "", .uid = 1003, .user = "ann", .active = false, .type = "tty", .remote = true});
    const QByteArray shadow = linuxRoot.read("/etc/shadow");
    writeSettings({{"carol", kEvening}, {"dave", kEvening}, {"lena", kEvening}});

    runMinutes(evening(20, 59), evening(21, 1));
    EXPECT_TRUE(locked("carol"));
    EXPECT_TRUE(locked("dave"));
    EXPECT_TRUE(locked("lena"));
    // ann is not in the settings, so neither her session nor her shadow entry may be touched.
    EXPECT_FALSE(locked("ann"));
    EXPECT_FALSE(terminated().contains(1003u));
    // The fixture's /etc/shadow holds ann's entry as its fourth line.
    EXPECT_EQ(linuxRoot.shadowLine("ann"), shadow.split('\n').value(3));

    wakeUp();
    runMinutes(morning(7, 0), morning(7, 1));
    // lena's hash already began with '!' before the evening. Restoring must leave it locked rather
    // than unlock what the administrator locked.
    EXPECT_EQ(linuxRoot.read("/etc/shadow"), shadow) << "every line as before, lena's password still locked";
    EXPECT_TRUE(linuxRoot.shadowLine("lena").split(':').value(1).startsWith('!'));
}

TEST_F(LinuxEvening, EachAccountsTimeLeftIsInRunForItsUidAlone)
{
    addSession({.id = "2", .uid = kCarol, .user = "carol"});
    writeSettings({{"carol", kEvening}});
    // A single minute is enough for every uid's status file to be written.
    runMinutes(evening(20, 40), evening(20, 40));
    struct Expected {
        uint uid;
        TimeLeft::State state;
        QString until;
    };
    const Expected expected[] = {
        {kCarol, TimeLeft::State::Counting, "21:00"},
        {1002, TimeLeft::State::NoLimit, QString()},  // dave has no rules
        {1003, TimeLeft::State::Administrator, QString()},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.uid);
        // One file per uid under /run, owned by root, so each account reads only its own state.
        const QString path = QStringLiteral("/run/nightfold/status/") + QString::number(e.uid);
        const std::optional<UserStatus> status = UserStatus::parse(linuxRoot.read(path));
        ASSERT_TRUE(status);
        EXPECT_EQ(status->uid, e.uid);
        EXPECT_EQ(status->state, e.state);
        EXPECT_EQ(status->until, e.until);
        EXPECT_EQ(QFileInfo(linuxRoot.real(path)).ownerId(), 0u);
    }
}

TEST_F(LinuxEvening, NightfoldTurnedOffRestoresEveryAccountExactly)
{
    addSession({.id = "2", .uid = kCarol, .user = "carol"});
    addSession({.id = "4", .uid = 1002, .user = "dave", .active = false});
    const QByteArray shadow = linuxRoot.read("/etc/shadow");
    writeSettings({{"carol", kEvening}, {"dave", kEvening}, {"lena", kEvening}});
    runMinutes(evening(21, 0), evening(21, 0));
    ASSERT_TRUE(locked("carol"));
    ASSERT_TRUE(locked("dave"));

    // The administrator turns Nightfold off: the settings file goes.
    ASSERT_TRUE(QFile::remove(linuxRoot.real("/etc/nightfold.conf")));
    wakeUp();
    runMinutes(evening(21, 10), evening(21, 10));
    EXPECT_EQ(linuxRoot.read("/etc/shadow"), shadow);
}

TEST_F(LinuxEvening, ALogOutLogindIgnoresEscalatesToKillUserAndEndsAtTheGreeter)
{
    // The fixture's logind ignores TerminateUser, forcing the escalation path.
    ignoreTerminate = true;
    addSession({.id = "c1", .uid = 120, .user = "gdm", .active = false, .type = "wayland", .sessionClass = "greeter"});
    addSession({.id = "2", .uid = kCarol, .user = "carol"});
    writeSettings({{"carol", kEvening}});
    runMinutes(evening(21, 0), evening(21, 0));
    EXPECT_EQ(terminated(), QList<uint>{kCarol});
    // The arguments are carol's uid and signal 15, which is SIGTERM.
    EXPECT_EQ(logind->methodCalls("KillUser").value(0), (QVariantList{kCarol, 15}));
    EXPECT_TRUE(ended.contains("2"));
    // The host log must record the escalation by either name.
    EXPECT_FALSE(hostLog.filter("KillUser").isEmpty() && hostLog.filter("SIGTERM").isEmpty()) << hostLog.join('\n').toStdString();
}

TEST_F(LinuxEvening, ADamagedSettingsFileNeverLocksTheAccountsWithoutRules)
{
    addSession({.id = "2", .uid = kCarol, .user = "carol"});
    addSession({.id = "4", .uid = 1002, .user = "dave", .active = false});
    writeSettings({{"carol", kEvening}});
    const QByteArray shadow = linuxRoot.read("/etc/shadow");
    // Both the main file and its spare are damaged, so no intact copy remains to fall back on.
    for (const char* file : {"/etc/nightfold.conf", "/etc/nightfold.conf.spare"})
        if (QFileInfo::exists(linuxRoot.real(file)))
            linuxRoot.write(file, QByteArray("<?xml version=\"1.0\"?><plist><dict><key>users</key><array><dict>") + QByteArray("\xff\x00", 2));
    runMinutes(evening(21, 0), evening(21, 1));
    // Only accounts without rules are checked line by line. carol's line may change either way.
    for (const QByteArray& line : shadow.split('\n')) {
        const QByteArray name = line.split(':').value(0);
        if (name == "dave" || name == "ann" || name == "lena") {
            EXPECT_EQ(linuxRoot.shadowLine(name), line) << name.constData();
        }
    }
    EXPECT_FALSE(terminated().contains(1002u));
}

namespace {
// Nothing in the user's session can buy time: with her notification daemon
// gone (killed, or never there) only the warnings are lost.
TEST_F(LinuxEvening, WithoutTheUsersNotificationsOnlyTheWarningIsLost)
{
    // Drops the notification fake, so notify calls have no daemon to reach.
    notifications.reset();
    addSession({.id = "2", .uid = kCarol, .user = "carol"});
    writeSettings({{"carol", kEvening}});
    runMinutes(evening(20, 44), evening(21, 0));
    EXPECT_TRUE(locked("carol"));
    // The lock and logout still happen on time even though no warning could be shown.
    EXPECT_EQ(terminated(), QList<uint>{kCarol});
}
}  // namespace
