// Whole evenings on a Linux desktop: the real agent pass, one a minute, on
// the Linux host, with account files of the test's own changed by the real
// usermod, and logind and the user's notification daemon mocked on a private
// bus. Nothing here reaches the machine's own accounts, sessions or power.
#include "agent/AgentProcess.h"
#include "base/TextCompare.h"
#include "linux_host/LinuxHost.h"
#include "log/AppDebugLog.h"
#include "log/Console.h"
#include "model/EasyPrefs.h"
#include "model/Globals.h"
#include "model/NightfoldUser.h"
#include "model/PrefKeys.h"
#include "model/Program.h"
#include "model/Schedule.h"
#include "model/SettingsFile.h"
#include "model/UserStatus.h"
#include "platform/AuthorizationShell.h"
#include "platform/Seams.h"
#include "settings_app/app/AppGlobals.h"
#include "settings_app/app/SettingsMethods.h"
#include "sim/clock/TestClock.h"
#include "tests/support/QStringPrinter.h"
#include "tests/support/linux/DbusMock.h"
#include "tests/support/ManagedUsers.h"
#include "tests/support/ScheduleRules.h"
#include "tests/support/linux/LinuxHostSeams.h"
#include "tests/support/linux/PrivateBus.h"
#include "tests/unit/linux/LinuxRootFixture.h"

#include <QDirIterator>
#include <QTime>
#include <memory>
#include <unistd.h>

namespace {
const QString kSettingsApplication = QStringLiteral("/usr/lib/nightfold/Nightfold");
const QString kWarningText = QStringLiteral("Your time on this computer is almost up. Please save your work now.");

// The private bus lets in only uids the machine knows: carol, who is notified,
// has the uid of the machine's "nobody".
constexpr uint kCarol = 65534;

// carol and dave are people; ann administers by sudo; lena's password the
// administrator locked himself.
const QByteArray kPasswd = "root:x:0:0:root:/root:/bin/bash\n"
                           "carol:x:65534:65534:Carol Jones:/home/carol:/bin/bash\n"
                           "dave:x:1002:1002:Dave:/home/dave:/bin/bash\n"
                           "ann:x:1003:1003:Ann Admin:/home/ann:/bin/bash\n"
                           "lena:x:1004:1004:Lena:/home/lena:/bin/bash\n";
const QByteArray kShadow = "root:*:19000:0:99999:7:::\n"
                           "carol:$6$salt$hashofcarol:19000:0:99999:7:::\n"
                           "dave:$6$salt$hashofdave:19000:0:99999:7::21000:\n"
                           "ann:$6$salt$hashofann:19000:0:99999:7:::\n"
                           "lena:!$6$salt$hashoflena:19000:0:99999:7:::\n";
const QByteArray kGroup = "root:x:0:\nsudo:x:27:ann\ncarol:x:65534:\ndave:x:1002:\nann:x:1003:\nlena:x:1004:\n";

LocalDateTime evening(int hour, int minute) { return LocalDateTime::fromParts(2026, 12, 9, hour, minute); }
LocalDateTime morning(int hour, int minute) { return LocalDateTime::fromParts(2026, 12, 10, hour, minute); }

// Use ends at 21:00 and may begin again at 07:00.
const Rules kEvening{.lockAt = QTime(21, 0), .openAt = QTime(7, 0)};

void copyFolder(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + file.mid(from.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::copy(file, target);
    }
}
}  // namespace

class LinuxEvening : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(geteuid(), 0u) << "These tests must run as root: locks are made by the real usermod on a temporary "
                                    "root, and notifications are sent as the account's own uid.";
        linuxRoot.write("/etc/passwd", kPasswd);
        linuxRoot.write("/etc/shadow", kShadow, 0640);
        linuxRoot.write("/etc/group", kGroup);
        linuxRoot.write("/etc/login.defs", "UID_MIN 1000\nUID_MAX 65534\n");
        linuxRoot.write("/etc/gshadow", "root:*::\nsudo:*::ann\ncarol:!::\ndave:!::\nann:!::\nlena:!::\n", 0640);
        copyFolder(QStringLiteral(NIGHTFOLD_STARTUP_DIR), linuxRoot.real("/var/lib/nightfold/StartupItems/NightfoldStartup"));
        linuxRoot.write("/var/lib/nightfold/StartupItems/NightfoldStartup/DozeOff", "#!/bin/sh\n", 0755);
        linuxRoot.write(kSettingsApplication, "#!/bin/sh\n", 0755);
        QDir().mkpath(linuxRoot.real("/tmp"));
        QDir().mkpath(linuxRoot.real("/var/log"));

        bus = std::make_unique<PrivateBus>();
        logind = std::make_unique<DbusMock>(*bus, DbusMock::Service::Logind);
        notifications = std::make_unique<DbusMock>(*bus, DbusMock::Service::Notifications);
        host = makeHost();
        services = std::make_unique<LinuxHostSeams::Services>(*host, unknown);
        seams.emplace(Seams{.commandRunner = [this] { return std::make_unique<LinuxHostSeams::Runner>(*host, unknown); },
                            .authorization = services.get(),
                            .rootFolder = linuxRoot.path(),
                            .programFolder = SystemPaths::installedFolder,
                            .temporaryFolder = QStringLiteral("/tmp"),
                            .places = LinuxHost::places()});
        AppGlobals::resetForNewProcess();
        Console::setSink([](const QByteArray&) {});  // the agent's log file is read instead
    }

    void TearDown() override
    {
        EXPECT_EQ(unknown, QStringList()) << "every line the programs issued has a request";
        seams.reset();
        Console::setSink({});
        App::setDebugLogWriter({});
        AppGlobals::resetForNewProcess();
        services.reset();
        host.reset();
        notifications.reset();
        logind.reset();
        bus.reset();
    }

    std::unique_ptr<LinuxHost> makeHost()
    {
        LinuxHostConfig config = linuxRoot.config();
        config.systemBusAddress = bus->address();
        config.userSessionBus = [this](unsigned) { return bus->address(); };
        config.procFolder = linuxRoot.real("/proc");  // no agent of the machine's is ever stopped
        config.logOutTiming = {.afterTerminateMs = 500, .afterSigtermMs = 500, .afterSigkillMs = 250, .pollMs = 250};
        config.logOutWait = [this](int) { playLogind(); };
        return std::make_unique<LinuxHost>(config);
    }

    // logind ends a user's sessions on TerminateUser, or only on KillUser when it ignores the first.
    void playLogind()
    {
        for (const QVariantList& call : logind->methodCalls(ignoreTerminate ? "KillUser" : "TerminateUser")) {
            const uint uid = call.value(0).toUInt();
            for (const auto& [id, owner] : sessions.asKeyValueRange())
                if (owner == uid && !ended.contains(id)) {
                    logind->removeSession(id);
                    ended << id;
                }
        }
    }

    void addSession(const MockSession& session)
    {
        logind->addSession(session);
        sessions.insert(session.id, session.uid);
    }

    void writeSettings(const QMap<QString, Rules>& rules, const QMap<QString, bool>& preferences = {})
    {
        TestClock clock(evening(20, 30));
        const ScopedSeams clockSeams({.clock = &clock});
        AppGlobals::resetForNewProcess();
        Methods::setProgram(Methods::Program::SettingsApplication);
        Methods::ReadPrefs();
        EasyPrefs::SetPrefFolderItem(PrefKeys::appLocation.name, kSettingsApplication);
        for (auto it = rules.cbegin(); it != rules.cend(); ++it) {
            const auto user = managedUser(it.key());
            applyRules(*user->Weekdays, *it, clock.now().date());
            applyRules(*user->Weekends, *it, clock.now().date());
            user->GetSchedule();
        }
        for (auto it = preferences.cbegin(); it != preferences.cend(); ++it)
            EasyPrefs::SetPrefBoolean(it.key(), *it);
        auto unlock = Authorization::newShell();
        unlock->Assign(0);
        ASSERT_TRUE(unlock->Run(QStringLiteral("/bin/echo"), true, {QStringLiteral("Yeehaw!")}));
        AppGlobals::savedAuthorization = unlock->Retrieve();
        ASSERT_TRUE(Methods::SavePrefs());
        AppGlobals::resetForNewProcess();
        Methods::setProgram(Methods::Program::Agent);
        ASSERT_TRUE(QFileInfo::exists(linuxRoot.real("/etc/nightfold.conf")));
    }

    // One pass a minute as cron runs them, each a new process with a new host;
    // none once the machine was put to sleep or shut down.
    void runMinutes(const LocalDateTime& from, const LocalDateTime& to)
    {
        for (LocalDateTime at = from; at <= to; at = at.addSeconds(60)) {
            if (machineDown())
                return;
            TestClock clock(at);
            const ScopedSeams passSeams({.clock = &clock});
            host = makeHost();
            services = std::make_unique<LinuxHostSeams::Services>(*host, unknown);
            const ScopedSeams authorization({.authorization = services.get()});
            runAgentProcess({});
            for (const QString& line : host->takeLog())
                hostLog << at.timeText() + QLatin1Char(' ') + line;
        }
    }

    bool machineDown() { return !(logind->methodCalls("Suspend").isEmpty() && logind->methodCalls("PowerOff").isEmpty()); }
    // The machine wakes, or starts again with nobody logged in.
    void wakeUp()
    {
        logind->clearCalls();
        if (powerOffMeansNoSessions)
            for (const auto& id : sessions.keys())
                if (!ended.contains(id)) {
                    logind->removeSession(id);
                    ended << id;
                }
    }

    QStringList agentLog() const
    {
        return QString::fromUtf8(linuxRoot.read("/var/log/nightfold.log")).split('\n', Qt::SkipEmptyParts);
    }
    bool locked(const QByteArray& name) const { return linuxRoot.shadowLine(name).split(':').value(7) == "1"; }
    QList<uint> terminated() const
    {
        QList<uint> uids;
        for (const QVariantList& call : logind->methodCalls("TerminateUser"))
            uids << call.value(0).toUInt();
        return uids;
    }

    LinuxRoot linuxRoot;
    std::unique_ptr<PrivateBus> bus;
    std::unique_ptr<DbusMock> logind;
    std::unique_ptr<DbusMock> notifications;
    std::unique_ptr<LinuxHost> host;
    std::unique_ptr<LinuxHostSeams::Services> services;
    std::optional<ScopedSeams> seams;
    QStringList unknown;
    QStringList hostLog;
    QMap<QString, uint> sessions;
    QStringList ended;
    bool ignoreTerminate = false;
    bool powerOffMeansNoSessions = false;
};

class LinuxEveningPower : public LinuxEvening, public ::testing::WithParamInterface<bool> {};

TEST_P(LinuxEveningPower, WarnedCountedDownLockedLoggedOutPoweredDownAndExactlyRestoredInTheMorning)
{
    const bool shutDown = GetParam();
    {
        addSession({.id = "c1", .uid = 120, .user = "gdm", .active = false, .type = "wayland", .sessionClass = "greeter"});
        addSession({.id = "2", .uid = kCarol, .user = "carol"});
        addSession({.id = "3", .seat = "", .uid = kCarol, .user = "carol", .active = false, .type = "tty", .remote = true});
        const QByteArray before = linuxRoot.shadowLine("carol");
        QMap<QString, bool> preferences;
        if (shutDown)
            preferences.insert(PrefKeys::shutdownOnLogOutIfStored.name, true);
        writeSettings({{"carol", kEvening}}, preferences);

        runMinutes(evening(20, 40), evening(20, 59));
        const QList<ReceivedNotification> shown = notifications->notifications();
        ASSERT_EQ(shown.size(), 3);
        EXPECT_EQ(shown.at(0).body, kWarningText);
        EXPECT_EQ(shown.at(1).body, "2 minutes left on this computer.");
        EXPECT_EQ(shown.at(2).body, "1 minute left on this computer.");
        EXPECT_EQ(shown.at(1).replacesId, 0u);
        EXPECT_NE(shown.at(2).replacesId, 0u) << "the countdown replaces its own notification";
        EXPECT_EQ(notifications->notifyCallerUids(), (QList<uint>{kCarol, kCarol, kCarol}));
        EXPECT_FALSE(locked("carol"));

        runMinutes(evening(21, 0), evening(21, 5));
        EXPECT_TRUE(locked("carol"));
        EXPECT_TRUE(linuxRoot.shadowLine("carol").split(':').value(1).startsWith('!'));
        EXPECT_EQ(terminated(), QList<uint>{kCarol});
        EXPECT_EQ(logind->methodCalls(shutDown ? "PowerOff" : "Suspend"), QList<QVariantList>{QVariantList{false}});
        EXPECT_TRUE(logind->methodCalls(shutDown ? "Suspend" : "PowerOff").isEmpty());
        EXPECT_TRUE(logind->methodCalls("ActivateSessionOnSeat").contains(QVariantList{"c1", "seat0"})
                    || logind->methodCalls("ActivateSession").contains(QVariantList{"c1"}))
            << "the next person finds the login screen";

        powerOffMeansNoSessions = shutDown;
        wakeUp();
        runMinutes(morning(6, 30), morning(7, 5));
        EXPECT_EQ(linuxRoot.shadowLine("carol"), before);
        const QStringList log = agentLog();
        EXPECT_EQ(log.filter("Warning displayed for \"carol\"").size(), 1) << log.join('\n').toStdString();
        EXPECT_EQ(log.filter("Locking user \"Carol Jones\"").size(), 1) << log.join('\n').toStdString();
        EXPECT_EQ(log.filter("Restoring user \"Carol Jones\"").size(), 1) << log.join('\n').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(SleepOrShutDown, LinuxEveningPower, ::testing::Bool());

TEST_F(LinuxEvening, AGreeterOrALockedDesktopInFrontCreditsNobody)
{
    // Six minutes a day; twenty minutes pass with carol's desktop locked or the greeter in front.
    addSession({.id = "2", .uid = kCarol, .user = "carol", .lockedHint = true});
    writeSettings({{"carol", Rules{.dailyHours = 0.1}}});
    runMinutes(evening(20, 40), evening(20, 50));
    addSession({.id = "c1", .uid = 120, .user = "gdm", .type = "wayland", .sessionClass = "greeter"});
    runMinutes(evening(20, 51), evening(21, 0));
    EXPECT_FALSE(locked("carol"));
    EXPECT_TRUE(notifications->notifications().isEmpty());
    EXPECT_TRUE(terminated().isEmpty());
}

TEST_F(LinuxEvening, TwoDesktopsAnAdministratorAndAnAccountTheAdministratorLockedHimself)
{
    addSession({.id = "2", .uid = kCarol, .user = "carol"});
    addSession({.id = "4", .uid = 1002, .user = "dave", .active = false});
    addSession({.id = "6", .seat = "", .uid = 1003, .user = "ann", .active = false, .type = "tty", .remote = true});
    const QByteArray shadow = linuxRoot.read("/etc/shadow");
    writeSettings({{"carol", kEvening}, {"dave", kEvening}, {"lena", kEvening}});

    runMinutes(evening(20, 59), evening(21, 1));
    EXPECT_TRUE(locked("carol"));
    EXPECT_TRUE(locked("dave"));
    EXPECT_TRUE(locked("lena"));
    EXPECT_FALSE(locked("ann"));
    EXPECT_FALSE(terminated().contains(1003u));
    EXPECT_EQ(linuxRoot.shadowLine("ann"), shadow.split('\n').value(3));

    wakeUp();
    runMinutes(morning(7, 0), morning(7, 1));
    EXPECT_EQ(linuxRoot.read("/etc/shadow"), shadow) << "every line as before, lena's password still locked";
    EXPECT_TRUE(linuxRoot.shadowLine("lena").split(':').value(1).startsWith('!'));
}

TEST_F(LinuxEvening, EachAccountsTimeLeftIsInRunForItsUidAlone)
{
    addSession({.id = "2", .uid = kCarol, .user = "carol"});
    writeSettings({{"carol", kEvening}});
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
    ignoreTerminate = true;
    addSession({.id = "c1", .uid = 120, .user = "gdm", .active = false, .type = "wayland", .sessionClass = "greeter"});
    addSession({.id = "2", .uid = kCarol, .user = "carol"});
    writeSettings({{"carol", kEvening}});
    runMinutes(evening(21, 0), evening(21, 0));
    EXPECT_EQ(terminated(), QList<uint>{kCarol});
    EXPECT_EQ(logind->methodCalls("KillUser").value(0), (QVariantList{kCarol, 15}));
    EXPECT_TRUE(ended.contains("2"));
    EXPECT_FALSE(hostLog.filter("KillUser").isEmpty() && hostLog.filter("SIGTERM").isEmpty()) << hostLog.join('\n').toStdString();
}

TEST_F(LinuxEvening, ADamagedSettingsFileNeverLocksTheAccountsWithoutRules)
{
    addSession({.id = "2", .uid = kCarol, .user = "carol"});
    addSession({.id = "4", .uid = 1002, .user = "dave", .active = false});
    writeSettings({{"carol", kEvening}});
    const QByteArray shadow = linuxRoot.read("/etc/shadow");
    for (const char* file : {"/etc/nightfold.conf", "/etc/nightfold.conf.spare"})
        if (QFileInfo::exists(linuxRoot.real(file)))
            linuxRoot.write(file, QByteArray("<?xml version=\"1.0\"?><plist><dict><key>users</key><array><dict>") + QByteArray("\xff\x00", 2));
    runMinutes(evening(21, 0), evening(21, 1));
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
    notifications.reset();
    addSession({.id = "2", .uid = kCarol, .user = "carol"});
    writeSettings({{"carol", kEvening}});
    runMinutes(evening(20, 44), evening(21, 0));
    EXPECT_TRUE(locked("carol"));
    EXPECT_EQ(terminated(), QList<uint>{kCarol});
}
}  // namespace
