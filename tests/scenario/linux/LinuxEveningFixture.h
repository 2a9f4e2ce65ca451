/*
 * Sets up a temporary Linux root with its own passwd, shadow, group and startup files, plus a
 * private bus with mocked logind and notification services, then drives the real agent against
 * them. Tests call writeSettings first, which saves preferences as the settings application and
 * then switches the process to the agent. runMinutes then starts one agent process per minute,
 * each with a fresh LinuxHost built on the same bus and root. The remaining helpers read the
 * results back from the temporary root's shadow file, the logind mock's recorded calls and the
 * logs. playLogind stands in for logind's own reaction to logout requests and is called from the
 * host's logout wait.
 */
#pragma once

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

// Written as a stub script in SetUp and stored by writeSettings as the application-location
// preference, so the path must exist under the root.
inline const QString kSettingsApplication = QStringLiteral("/usr/lib/nightfold/Nightfold");
inline const QString kWarningText = QStringLiteral("Your time on this computer is almost up. Please save your work now.");

// The private bus lets in only uids the machine knows: carol, who is notified,
// has the uid of the machine's "nobody".
inline constexpr uint kCarol = 65534;

// carol and dave are people; ann administers by sudo; lena's password the
// administrator locked himself.
inline const QByteArray kPasswd = "root:x:0:0:root:/root:/bin/bash\n"
                           "carol:x:65534:65534:Carol Jones:/home/carol:/bin/bash\n"
                           "dave:x:1002:1002:Dave:/home/dave:/bin/bash\n"
                           "ann:x:1003:1003:Ann Admin:/home/ann:/bin/bash\n"
                           "lena:x:1004:1004:Lena:/home/lena:/bin/bash\n";
// dave's expiry field (index 7) already holds a nonzero value, so locked("dave") stays false until
// the agent sets it to exactly "1".
inline const QByteArray kShadow = "root:*:19000:0:99999:7:::\n"
                           "carol:$6$salt$hashofcarol:19000:0:99999:7:::\n"
                           "dave:$6$salt$hashofdave:19000:0:99999:7::21000:\n"
                           "ann:$6$salt$hashofann:19000:0:99999:7:::\n"
                           "lena:!$6$salt$hashoflena:19000:0:99999:7:::\n";
inline const QByteArray kGroup = "root:x:0:\nsudo:x:27:ann\ncarol:x:65534:\ndave:x:1002:\nann:x:1003:\nlena:x:1004:\n";

// morning is the day after evening, so morning(0, 0) is the first pass of a new day.
inline LocalDateTime evening(int hour, int minute) { return LocalDateTime::fromParts(2026, 12, 9, hour, minute); }
inline LocalDateTime morning(int hour, int minute) { return LocalDateTime::fromParts(2026, 12, 10, hour, minute); }

// Use ends at 21:00 and may begin again at 07:00.
inline const Rules kEvening{.lockAt = QTime(21, 0), .openAt = QTime(7, 0)};

// Copies every file under from, keeping its path relative to from and creating the folders it
// needs; folders with no files are not recreated.
inline void copyFolder(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + file.mid(from.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::copy(file, target);
    }
}

class LinuxEvening : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(geteuid(), 0u) << "These tests must run as root: locks are made by the real usermod on a temporary "
                                    "root, and notifications are sent as the account's own uid.";
        linuxRoot.write("/etc/passwd", kPasswd);
        linuxRoot.write("/etc/shadow", kShadow, 0640);
        linuxRoot.write("/etc/group", kGroup);
        // UID_MAX is set to 65534 so that carol's uid lies inside the regular-user range, at its
        // very top.
        linuxRoot.write("/etc/login.defs", "UID_MIN 1000\nUID_MAX 65534\n");
        linuxRoot.write("/etc/gshadow", "root:*::\nsudo:*::ann\ncarol:!::\ndave:!::\nann:!::\nlena:!::\n", 0640);
        copyFolder(QStringLiteral(NIGHTFOLD_STARTUP_DIR), linuxRoot.real("/var/lib/nightfold/StartupItems/NightfoldStartup"));
        // Written after the copy, so this stub is what the startup folder holds under that name.
        linuxRoot.write("/var/lib/nightfold/StartupItems/NightfoldStartup/DozeOff", "#!/bin/sh\n", 0755);
        linuxRoot.write(kSettingsApplication, "#!/bin/sh\n", 0755);
        QDir().mkpath(linuxRoot.real("/tmp"));
        QDir().mkpath(linuxRoot.real("/var/log"));

        // Creation order matters: both mocks register on the bus, and makeHost reads the bus
        // address.
        bus = std::make_unique<PrivateBus>();
        logind = std::make_unique<DbusMock>(*bus, DbusMock::Service::Logind);
        notifications = std::make_unique<DbusMock>(*bus, DbusMock::Service::Notifications);
        host = makeHost();
        services = std::make_unique<LinuxHostSeams::Services>(*host, unknown);
        // Each command run gets a new Runner; lines that no request matches are appended to
        // unknown, which TearDown requires to stay empty.
        seams.emplace(Seams{.commandRunner = [this] { return std::make_unique<LinuxHostSeams::Runner>(*host, unknown); },
                            .authorization = services.get(),
                            .rootFolder = linuxRoot.path(),
                            .programFolder = SystemPaths::installedFolder,
                            .temporaryFolder = QStringLiteral("/tmp"),
                            .places = LinuxHost::places()});
        // Clears globals left by an earlier test, so that writeSettings and the passes start from
        // a new process state.
        AppGlobals::resetForNewProcess();
        Console::setSink([](const QByteArray&) {});  // the agent's log file is read instead
    }

    void TearDown() override
    {
        EXPECT_EQ(unknown, QStringList()) << "every line the programs issued has a request";
        // Resets in reverse order of creation: the seams refer to services, services to host, and
        // the host and mocks to the bus, so the bus goes last.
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
        // Every user's session bus resolves to the same private bus whatever the uid, so
        // notifications sent for carol reach the mock.
        config.userSessionBus = [this](unsigned) { return bus->address(); };
        config.procFolder = linuxRoot.real("/proc");  // no agent of the machine's is ever stopped
        // Short waits keep a logout within about a second and a half, where real timings would
        // stall every pass.
        config.logOutTiming = {.afterTerminateMs = 500, .afterSigtermMs = 500, .afterSigkillMs = 250, .pollMs = 250};
        // Called while the host waits for a logout, so the mocked sessions end just as logind
        // would end them.
        config.logOutWait = [this](int) { playLogind(); };
        return std::make_unique<LinuxHost>(config);
    }

    // logind ends a user's sessions on TerminateUser, or only on KillUser when it ignores the first.
    void playLogind()
    {
        // With ignoreTerminate set, only KillUser calls end sessions; ended stops a session from
        // being removed twice when several calls name the same uid.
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
        // Records which uid owns the session id, so playLogind and wakeUp can end it later.
        sessions.insert(session.id, session.uid);
    }

    void writeSettings(const QMap<QString, Rules>& rules, const QMap<QString, bool>& preferences = {})
    {
        // The clock is fixed at 20:30, before any pass the tests run, so the saved rules never
        // look as if they were written in the future.
        TestClock clock(evening(20, 30));
        const ScopedSeams clockSeams({.clock = &clock});
        AppGlobals::resetForNewProcess();
        Methods::setProgram(Methods::Program::SettingsApplication);
        Methods::ReadPrefs();
        EasyPrefs::SetPrefFolderItem(PrefKeys::appLocation.name, kSettingsApplication);
        for (auto it = rules.cbegin(); it != rules.cend(); ++it) {
            const auto user = managedUser(it.key());
            // The same rules go to weekdays and weekends, so the weekday on which the passes fall
            // does not matter.
            applyRules(*user->Weekdays, *it, clock.now().date());
            applyRules(*user->Weekends, *it, clock.now().date());
            user->GetSchedule();
        }
        for (auto it = preferences.cbegin(); it != preferences.cend(); ++it)
            EasyPrefs::SetPrefBoolean(it.key(), *it);
        // Runs /bin/echo as uid 0 through the authorization shell and keeps the result as the
        // saved authorization, which SavePrefs then uses to write /etc/nightfold.conf.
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
        // Both ends are included: 20:40 to 20:44 gives five passes, which is "five minutes of six"
        // for a six-minute limit.
        for (LocalDateTime at = from; at <= to; at = at.addSeconds(60)) {
            if (machineDown())
                return;
            TestClock clock(at);
            const ScopedSeams passSeams({.clock = &clock});
            // A new host and new services for each pass, matching a new process each minute; the
            // authorization seam is scoped to this single pass.
            host = makeHost();
            services = std::make_unique<LinuxHostSeams::Services>(*host, unknown);
            const ScopedSeams authorization({.authorization = services.get()});
            runAgentProcess({});
            // Host log lines are prefixed with the pass time, so a failure message shows which
            // minute acted.
            for (const QString& line : host->takeLog())
                hostLog << at.timeText() + QLatin1Char(' ') + line;
        }
    }

    bool machineDown() { return !(logind->methodCalls("Suspend").isEmpty() && logind->methodCalls("PowerOff").isEmpty()); }
    // The machine wakes, or starts again with nobody logged in.
    void wakeUp()
    {
        // Clearing the calls makes machineDown false again, so later runMinutes calls go on.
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
    // True only when the shadow line's expiry field (index 7) reads exactly "1".
    bool locked(const QByteArray& name) const { return linuxRoot.shadowLine(name).split(':').value(7) == "1"; }
    // Gives one entry per TerminateUser call, so a uid that was asked twice appears twice.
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
    // Optional so that TearDown can drop the seams before it drops the objects they point to.
    std::optional<ScopedSeams> seams;
    QStringList unknown;
    QStringList hostLog;
    QMap<QString, uint> sessions;
    // Session ids already removed from the mock, shared by playLogind and wakeUp.
    QStringList ended;
    bool ignoreTerminate = false;
    bool powerOffMeansNoSessions = false;
};

