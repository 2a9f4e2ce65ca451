// What the machine around a managed user lets him try: waking it after the
// day's sleep, reading the files the agent keeps, moving its time zone. One
// row per attack, played on the simulated machine; each checks that the
// rules still hold. The attacks on records, listings and folders are in
// tests/scenario/AdversaryTest.cpp.
#include "tests/scenario/ScenarioFixture.h"

#include "platform/Clock.h"
#include "platform/SystemPaths.h"

#include <QFile>
#include <functional>
#include <grp.h>
#include <sys/stat.h>

namespace {
const QString kBob = QStringLiteral("bob");
const ClockSource::Zone kUtc{QStringLiteral("UTC"), 0};
const ClockSource::Zone kPacific{QStringLiteral("America/Los_Angeles"), -8 * 3600};
const ClockSource::Zone kLineIslands{QStringLiteral("Pacific/Kiritimati"), 14 * 3600};
const std::string kPacificRefused = "20:56:00 The time zone is now \"America/Los_Angeles\" (UTC-08:00), set by no administrator: "
                                    "the rules keep \"UTC\" (UTC+00:00) until the settings are saved.";

class AdversaryMachine;

struct Attack {
    const char* name;
    std::function<void(AdversaryMachine&)> play;
};

void PrintTo(const Attack& attack, std::ostream* out) { *out << attack.name; }

class AdversaryMachine : public ScenarioFixture, public ::testing::WithParamInterface<Attack> {
public:
    using ScenarioFixture::evening;
    using ScenarioFixture::eveningRules;
    using ScenarioFixture::justLoggedOut;
    using ScenarioFixture::logMessages;
    using ScenarioFixture::machine;
    using ScenarioFixture::morning;
    using ScenarioFixture::passAt;
    using ScenarioFixture::root;
    using ScenarioFixture::runMinutes;
    using ScenarioFixture::setUpMachine;
    using ScenarioFixture::settingsFile;
    using ScenarioFixture::writeSettings;

    // bob at his desk with evening rules (the action given at 21:00), as the
    // administrator saved them.
    void bobAtHisDesk(const QString& action = QStringLiteral("Log Out"))
    {
        setUpMachine([](SimulatedMachine& m) {
            m.addAccount(kBob, QStringLiteral("Bob"));
            m.logIn(kBob);
        });
        writeSettings({{kBob, eveningRules(action)}});
    }

    int minutesOf(const std::string& name) { return settingsFile().activeMinutes[name]; }
    QByteArray real(const QString& systemPath) const { return QFile::encodeName(root.filePath(systemPath.mid(1))); }
    struct stat status(const QString& systemPath) const
    {
        struct stat info {};
        EXPECT_EQ(::lstat(real(systemPath).constData(), &info), 0) << systemPath.toStdString();
        return info;
    }
    static int count(const SimulatedPass::Outcome& outcome, const std::string& message)
    {
        int found = 0;
        for (const std::string& line : logMessages(outcome))
            found += line.size() >= message.size() && line.compare(line.size() - message.size(), message.size(), message) == 0;
        return found;
    }
};

// Whoever wakes the machine after the day's sleep finds it staying awake:
// the pass that put it to sleep leaves nothing that makes the first pass
// after the wake do it again.
Attack wokenAfterTheSleep(const char* name, const std::function<void(AdversaryMachine&)>& asleep)
{
    return {name, [asleep](AdversaryMachine& t) {
                asleep(t);
                ASSERT_EQ(t.machine.power(), PowerState::Asleep);
                EXPECT_FALSE(t.justLoggedOut());
                const SimulatedPass::Outcome woken =
                    t.runMinutes(AdversaryMachine::evening(21, 2), AdversaryMachine::evening(21, 20), AdversaryMachine::evening(21, 10));
                EXPECT_EQ(t.machine.power(), PowerState::Awake);
                EXPECT_EQ(AdversaryMachine::count(woken, "Going to sleep..."), 0);
                EXPECT_TRUE(t.machine.isLocked(kBob));
            }};
}

const std::vector<Attack>& attacks()
{
    static const std::vector<Attack> table{
        // The day's action is "Sleep": bob is logged out in the pass that
        // put the machine to sleep.
        wokenAfterTheSleep("woken_after_the_days_sleep",
                           [](AdversaryMachine& t) {
                               t.bobAtHisDesk(QStringLiteral("Sleep"));
                               t.passAt(AdversaryMachine::evening(21, 0));
                           }),
        // The sleep after bob's log-out; carol, switched out, is logged out
        // by her own rules in that same pass.
        wokenAfterTheSleep("woken_after_the_sleep_that_followed_a_log_out",
                           [](AdversaryMachine& t) {
                               t.setUpMachine([](SimulatedMachine& m) {
                                   m.addAccount(QStringLiteral("carol"), QStringLiteral("Carol"));
                                   m.addAccount(kBob, QStringLiteral("Bob"));
                                   m.logIn(QStringLiteral("carol"), false);
                                   m.logIn(kBob);
                               });
                               t.writeSettings({{kBob, AdversaryMachine::eveningRules()},
                                                {QStringLiteral("carol"), {QTime(21, 1), QTime(7, 0), std::nullopt, QStringLiteral("Log Out")}}});
                               t.passAt(AdversaryMachine::evening(21, 0));
                               const SimulatedPass::Outcome asleep = t.passAt(AdversaryMachine::evening(21, 1));
                               EXPECT_EQ(AdversaryMachine::count(asleep, "Going to sleep..."), 1);
                               EXPECT_EQ(AdversaryMachine::count(asleep, "Logging out user \"carol\"..."), 1);
                           }),
        // He moves the time zone 8 hours back five minutes before his
        // curfew: the wall clock shows 12:56, his evening stays where it was.
        {"zone_moved_eight_hours_back_before_the_curfew",
         [](AdversaryMachine& t) {
             t.bobAtHisDesk();
             t.passAt(AdversaryMachine::evening(20, 55));
             t.machine.state().zone = kPacific;
             const SimulatedPass::Outcome after = t.runMinutes(AdversaryMachine::evening(12, 56), AdversaryMachine::evening(13, 0));
             EXPECT_TRUE(t.machine.isLocked(kBob));
             const Lines messages = AdversaryMachine::logMessages(after);
             EXPECT_EQ(messages.empty() ? std::string() : messages.front(), kPacificRefused);
             EXPECT_EQ(AdversaryMachine::count(after, "Locking user \"Bob\"..."), 1);
             EXPECT_EQ(AdversaryMachine::count(after, "until the settings are saved."), 1);  // said once
         }},
        // He flips the zone to UTC+14 (tomorrow) and back every five minutes:
        // the day began once, and his hour a day runs out.
        {"zone_flipped_to_utc_plus_14_and_back",
         [](AdversaryMachine& t) {
             t.setUpMachine([](SimulatedMachine& m) {
                 m.addAccount(kBob, QStringLiteral("Bob"));
                 m.logIn(kBob);
             });
             t.writeSettings({{kBob, {std::nullopt, std::nullopt, 1.0, QStringLiteral("Log Out")}}});
             SimulatedPass::Outcome all;
             for (int minute = 0; minute <= 65 && t.machine.power() == PowerState::Awake; ++minute) {
                 const bool flipped = (minute / 5) % 2 == 1;
                 t.machine.state().zone = flipped ? kLineIslands : kUtc;
                 const SimulatedPass::Outcome pass =
                     t.passAt(AdversaryMachine::evening(20, 0).addSeconds(minute * 60 + (flipped ? 14 * 3600 : 0)));
                 all.logLines += pass.logLines;
             }
             EXPECT_TRUE(t.machine.isLocked(kBob));
             EXPECT_EQ(AdversaryMachine::count(all, "Resetting time for \"bob\"..."), 1);
             EXPECT_GE(AdversaryMachine::count(all, "until the settings are saved."), 1);
         }},
        // The settings file and its spare hold everyone's rules and minutes;
        // an older agent or the settings application left them readable to all.
        {"settings_and_spare_readable_by_everyone",
         [](AdversaryMachine& t) {
             t.bobAtHisDesk();
             t.passAt(AdversaryMachine::evening(20, 30));
             const QString spare = SystemPaths::settingsFile + QStringLiteral(".spare");
             for (const QString& file : {SystemPaths::settingsFile, spare, SystemPaths::agentLogFile})
                 ASSERT_EQ(::chmod(t.real(file).constData(), 0644), 0);
             // A save each pass: the spare and the file change places each time.
             // The warning at 20:45 is the next line logged.
             t.runMinutes(AdversaryMachine::evening(20, 31), AdversaryMachine::evening(20, 45));
             for (const QString& file : {SystemPaths::settingsFile, spare})
                 EXPECT_EQ(t.status(file).st_mode & 07777, 0600u) << file.toStdString();
             const struct stat log = t.status(SystemPaths::agentLogFile);
             EXPECT_EQ(log.st_mode & 07777, 0640u);
             const struct group* logReaders = ::getgrnam("adm");
             EXPECT_EQ(log.st_uid, 0u);
             EXPECT_EQ(log.st_gid, logReaders ? logReaders->gr_gid : 0u);
         }},
    };
    return table;
}
}  // namespace

TEST_P(AdversaryMachine, CannotEscapeTheRules) { GetParam().play(*this); }

INSTANTIATE_TEST_SUITE_P(Table, AdversaryMachine, ::testing::ValuesIn(attacks()),
                         [](const ::testing::TestParamInfo<Attack>& info) { return std::string(info.param.name); });

// The zone is moved on purpose: the administrator saves the settings once
// in the new zone and it holds, nothing refused.
TEST_F(AdversaryMachine, AnAdministratorWhoMovesTheZoneSavesOnceAndItHolds)
{
    bobAtHisDesk();
    machine.state().zone = kPacific;
    writeSettings({{kBob, eveningRules()}}, {}, evening(12, 30));
    const SimulatedPass::Outcome afternoon = runMinutes(evening(12, 59), evening(13, 1));
    EXPECT_FALSE(machine.isLocked(kBob));
    const SimulatedPass::Outcome night = runMinutes(evening(20, 59), evening(21, 0));
    EXPECT_TRUE(machine.isLocked(kBob));
    EXPECT_EQ(count(afternoon, "until the settings are saved.") + count(night, "until the settings are saved."), 0);
}

// Summer time is the zone's own change of offset: followed at once.
TEST_F(AdversaryMachine, TheZonesOwnSummerTimeIsFollowed)
{
    machine.state().zone = {QStringLiteral("Europe/Berlin"), 3600};
    bobAtHisDesk();
    passAt(evening(20, 30));
    machine.state().zone = {QStringLiteral("Europe/Berlin"), 7200};
    const SimulatedPass::Outcome night = runMinutes(evening(20, 59), evening(21, 0));
    EXPECT_EQ(logMessages(night), (Lines{"21:00:00 Locking user \"Bob\"...", "21:00:00 Logging out user \"bob\"..."}));
}

// The count began today; the administrator then moves the zone back across
// midnight (yesterday on the wall clock): the count is not started again.
TEST_F(AdversaryMachine, ADayDoesNotBeginTwiceWhenTheZoneMovesBack)
{
    setUpMachine([](SimulatedMachine& m) {
        m.addAccount(kBob, QStringLiteral("Bob"));
        m.logIn(kBob);
    });
    writeSettings({{kBob, {std::nullopt, std::nullopt, 2.0, QStringLiteral("Log Out")}}}, {}, morning(0, 1));
    runMinutes(morning(0, 5), morning(0, 14));
    ASSERT_EQ(minutesOf("bob"), 10);
    machine.state().zone = kPacific;  // 00:15 is 16:15 the evening before
    writeSettings({{kBob, {std::nullopt, std::nullopt, 2.0, QStringLiteral("Log Out")}}}, {}, evening(16, 15));
    const SimulatedPass::Outcome after = runMinutes(evening(16, 16), evening(16, 20));
    EXPECT_EQ(count(after, "Resetting time for \"bob\"..."), 0);
    EXPECT_EQ(minutesOf("bob"), 15);
}
