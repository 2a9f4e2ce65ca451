// The people Nightfold limits try, on the simulated machine, what such a
// user can do to escape the agent or turn its superuser's rights against the
// machine. One row per attack: each plays the attack and checks that the
// rules still hold and nothing is done with root's rights that the user
// chose. What needs real processes and file systems is in
// tests/process/AdversaryProcessTest.cpp.
#include "tests/scenario/ScenarioFixture.h"

#include "base/StringStuff.h"
#include "model/Program.h"
#include "model/Schedule.h"
#include "model/SettingsStream.h"
#include "platform/AuthorizationShell.h"
#include "platform/SystemPaths.h"
#include "settings_app/app/AppGlobals.h"
#include "settings_app/app/CronTasks.h"
#include "sim/SimFileSystem.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <cmath>
#include <functional>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Lower-case account name used by every row; the row at 617 adds "Bob", which differs from it only
// in case.
const QString kBob = QStringLiteral("bob");
// Pictures folder checked for its mode at 488 and replaced by a link or handed to a user in the
// folder rows.
const QString kPictures = SystemPaths::userPicturesFolder;

// Declared early because Attack::play takes an Adversary& before the class below is complete.
class Adversary;

// One table row: the name becomes the test's suffix through the naming lambda of
// INSTANTIATE_TEST_SUITE_P, and play runs the whole attack and its checks on the fixture gtest
// built for that row.
struct Attack {
    const char* name;
    std::function<void(Adversary&)> play;
};

// gtest finds this PrintTo by argument-dependent lookup, so a failing row prints its name instead
// of the raw bytes of the struct.
void PrintTo(const Attack& attack, std::ostream* out) { *out << attack.name; }

// The using declarations make the fixture's helpers public, so the table's free lambdas, which get
// only an Adversary&, can call them.
class Adversary : public ScenarioFixture, public ::testing::WithParamInterface<Attack> {
public:
    using ScenarioFixture::eveningRules;
    using ScenarioFixture::evening;
    using ScenarioFixture::hasRecordValue;
    using ScenarioFixture::logMessages;
    using ScenarioFixture::machine;
    using ScenarioFixture::morning;
    using ScenarioFixture::passAt;
    using ScenarioFixture::recordValue;
    using ScenarioFixture::root;
    using ScenarioFixture::runMinutes;
    using ScenarioFixture::setUpMachine;
    using ScenarioFixture::settingsFile;
    using ScenarioFixture::writeSettings;

    // bob at his desk, with evening rules (Log Out at 21:00), as the
    // administrator saved them.
    void bobAtHisDesk(const std::function<void(SimulatedMachine&)>& more = {}, const QString& action = QStringLiteral("Log Out"))
    {
        // The optional hook runs after bob is logged in, so a row can add processes, files or a
        // front application to a machine that already holds his session.
        setUpMachine([&](SimulatedMachine& m) {
            m.addAccount(kBob, QStringLiteral("Bob"));
            m.logIn(kBob);
            // An empty std::function is the default, so the plain case adds nothing.
            if (more)
                more(m);
        });
        // The rules go to disk only after the machine is set up, so each row's first pass reads
        // them as saved.
        writeSettings({{kBob, eveningRules(action)}});
    }

    bool bobLocked() const { return machine.isLocked(kBob); }
    // Reads the saved settings file again on each call, so the value reflects the last pass that
    // saved it.
    int minutesOf(const std::string& name) { return settingsFile().activeMinutes[name]; }

    // Only a line ending in the agent's tag followed by the whole message counts, so a message
    // text appearing mid-line or after another tag does not.
    static bool logged(const SimulatedPass::Outcome& outcome, const QString& message)
    {
        return std::any_of(outcome.logLines.cbegin(), outcome.logLines.cend(),
                           [&](const QString& line) { return line.endsWith(QStringLiteral(" NightfoldAgent: ") + message); });
    }
    // Substring match anywhere in the line: for the label "Methods.ReadPrefs" it finds any line
    // containing "error in Methods.ReadPrefs".
    static bool loggedUnder(const SimulatedPass::Outcome& outcome, const QString& label)
    {
        return std::any_of(outcome.logLines.cbegin(), outcome.logLines.cend(),
                           [&](const QString& line) { return line.contains(QStringLiteral("error in ") + label); });
    }
    // Maps an absolute system path into the simulated root by dropping its leading '/': "/etc"
    // becomes root's "etc"; a path without the slash would lose its first character.
    QString real(const QString& systemPath) const { return root.filePath(systemPath.mid(1)); }
    // lstat reports a link itself, not its target; masking with 07777 keeps the permission,
    // setuid, setgid and sticky bits. If lstat fails the EXPECT names the path and the zeroed stat
    // yields mode 0.
    mode_t modeOf(const QString& systemPath) const
    {
        struct stat info {};
        EXPECT_EQ(::lstat(QFile::encodeName(real(systemPath)).constData(), &info), 0) << systemPath.toStdString();
        return info.st_mode & 07777;
    }
};

// The settings file as a damaged one would be: records made here, byte by byte.
QByteArray userRecord(const QString& name, double minutes, const Rules& rules, std::optional<double> storedLimit = std::nullopt)
{
    // The record is built with the real writer, so only the field a row chooses is out of range
    // while the rest is well formed.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    SettingsWriter out(buffer);
    out.writeText(name);
    out.writeNumber(minutes);
    out.writeByte(9);  // counted today, the 9th
    Schedule today;
    Schedule week;
    // The date only carries the times of day into LocalDateTime; it matches the 9 written as the
    // counting day above.
    const QDate day(2026, 12, 9);
    // The lock time is switched on only when the rules give one; likewise for the opening time
    // below.
    week.NightfoldOn = rules.lockAt.has_value();
    if (rules.lockAt)
        week.Nightfold = LocalDateTime::fromDateAndTime(day, *rules.lockAt);
    week.UptimeOn = rules.openAt.has_value();
    if (rules.openAt)
        week.Uptime = LocalDateTime::fromDateAndTime(day, *rules.openAt);
    // A limit is on when the rules give daily hours or a stored limit is passed. With kOneHourADay
    // and NaN, MaxOn is true and MaxUsage is NaN, a value Rules itself would not carry.
    week.MaxOn = rules.dailyHours.has_value() || storedLimit.has_value();
    week.MaxUsage = storedLimit.value_or(rules.dailyHours.value_or(0));
    // Only a lock time or a limit enables the schedule; an opening time alone leaves it disabled.
    week.Enabled = week.NightfoldOn || week.MaxOn;
    week.Action = rules.action;
    // today stays default-constructed; week is saved twice, so both weekly schedules carry the
    // same rules.
    today.Save(out);
    week.Save(out);
    week.Save(out);
    return buffer.data();
}

// userCount is written as given and need not equal records.size(); after appends raw bytes past
// the last record.
QByteArray settingsFileOf(double userCount, const QList<QByteArray>& records, const QByteArray& after = {})
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    SettingsWriter out(buffer);
    // Zero preferences, so the user count follows directly.
    out.writeNumber(0);  // no preferences
    out.writeNumber(userCount);
    // The records are already encoded, so they are written raw rather than through the writer.
    for (const QByteArray& record : records)
        buffer.write(record);
    buffer.write(after);
    return buffer.data();
}

// No lock time, no opening time, no limit and a default action.
const Rules kNoRules{};
// No lock or opening time, one hour a day, then Log Out.
const Rules kOneHourADay{std::nullopt, std::nullopt, 1.0, QStringLiteral("Log Out")};

// A damaged file is said under "Methods.ReadPrefs" and kept aside once.
void expectDamageReported(Adversary& t, const SimulatedPass::Outcome& pass)
{
    // On failure the streamed size tells how many log lines the pass produced.
    EXPECT_TRUE(Adversary::loggedUnder(pass, QStringLiteral("Methods.ReadPrefs"))) << toLines(pass.logLines).size();
    // The damaged copy is kept beside the settings file under the ".damaged" suffix.
    EXPECT_TRUE(QFile::exists(t.real(SystemPaths::settingsFile + QStringLiteral(".damaged"))));
}

// A front application the login window's look-alike: bob's minute still counts.
Attack lookAlike(const char* name, const QString& path)
{
    // path is captured by value because the returned Attack outlives this call; the action is
    // Sleep, and one pass at 20:30 must count bob's minute, so the count goes from 0 to 1.
    return {name, [path](Adversary& t) {
                t.bobAtHisDesk([&](SimulatedMachine& m) { m.setFrontApplication(kBob, path); }, QStringLiteral("Sleep"));
                t.passAt(Adversary::evening(20, 30));
                EXPECT_EQ(t.minutesOf("bob"), 1);
            }};
}

// bob's own process whose arguments print a line that passes for the agent's.
Attack forgedAgentLine(const char* name, const QString& linePrefix)
{
    return {name, [linePrefix](Adversary& t) {
                // Read before addProcess, because the test relies on addProcess handing out this
                // id, so the forged line names bob's own process.
                int own = 0;
                t.bobAtHisDesk([&](SimulatedMachine& m) {
                    own = m.state().nextPid;
                    // The argument text holds a line break, then the prefix, the process's own id
                    // and the agent's path; with the prefix "root " a listing that prints one
                    // process per line shows an extra line "root <own> <agent path>".
                    m.addProcess(kBob, QStringLiteral("/usr/bin/yes x\n%1%2 %3").arg(linePrefix).arg(own).arg(SystemPaths::installedAgent));
                    // The agent of this minute starts after bob's process.
                    m.state().processes.removeIf([](const SimProcess& p) { return p.command == SystemPaths::installedAgent; });
                });
                const SimulatedPass::Outcome pass = t.passAt(Adversary::evening(20, 30));
                // No renice names bob's id, so the forged line never raised his process's
                // priority.
                EXPECT_EQ(matching(pass.commands, QStringLiteral("renice -20 %1").arg(own)), Lines());
                // Every simulated process is checked: only root's process running the agent's path
                // may be at -20, and all others stay at 0.
                for (const SimProcess& p : t.machine.state().processes)
                    EXPECT_EQ(p.priority, p.user == QLatin1String("root") && p.command == SystemPaths::installedAgent ? -20 : 0)
                        << p.command.toStdString();
            }};
}

// A function-local static builds the table once, on the first call, which ValuesIn makes when the
// suite is instantiated.
const std::vector<Attack>& attacks()
{
    static const std::vector<Attack> table{
        // 1. After one lock and unlock his picture stands after shell and name
        // in the record; a line break in it then forges a "shell" line.
        {"picture_forging_a_shell_line",
         [](Adversary& t) {
             // A lock at 21:00 and an unlock at 7:00 make the agent rewrite bob's record, after
             // which his picture stands after the shell and name keys.
             t.bobAtHisDesk();
             t.passAt(Adversary::evening(21, 0));
             EXPECT_TRUE(t.bobLocked());
             t.passAt(Adversary::morning(7, 0));
             EXPECT_FALSE(t.bobLocked());
             // He is the picture's writer: he sets it as the system lets him.
             t.machine.state().setUserProperty(kBob, QStringLiteral("picture"),
                                               {SimulatedMachine::defaultPicture + QStringLiteral("\nshell: /usr/bin/false")});
             // The 21:00 Log Out ended his session, so the machine is woken and he logs in again
             // before the next evening's pass.
             t.machine.wake();
             t.machine.logIn(kBob);
             // The following day's 21:00; the forged shell line must not stop the lock, and his
             // minutes entry is still there exactly once.
             t.passAt(LocalDateTime::fromParts(2026, 12, 10, 21, 0));
             EXPECT_TRUE(t.bobLocked());
             EXPECT_EQ(t.settingsFile().activeMinutes.count("bob"), 1u);
         }},
        // ... or, where a directory prints a key twice, the record is damaged:
        // not acted on, said so, and its rules kept until it reads again.
        {"record_with_a_key_twice",
         [](Adversary& t) {
             t.bobAtHisDesk();
             // Sets the key "Shell" while the record already has a shell key; the expected message
             // shows that this record now prints it twice.
             t.machine.state().findAccount(kBob)->record.set(QStringLiteral("Shell"), QStringLiteral("/usr/bin/false"));
             const SimulatedPass::Outcome pass = t.passAt(Adversary::evening(21, 0));
             EXPECT_FALSE(t.bobLocked());
             EXPECT_TRUE(Adversary::logged(pass, QStringLiteral("The directory record of \"bob\" is damaged (the key \"Shell\" occurs "
                                                                "twice); the account is left as it is.")));
             // With the extra key removed, the 21:01 pass locks bob using the rules that were
             // kept.
             t.machine.state().findAccount(kBob)->record.remove(QStringLiteral("Shell"));
             t.passAt(Adversary::evening(21, 1));
             EXPECT_TRUE(t.bobLocked());
         }},
        // 2. Applications placed or named like the login window.
        lookAlike("login_window_on_a_mounted_volume", QStringLiteral("Stick:System:Library:CoreServices:loginwindow.app:")),
        lookAlike("security_agent_on_a_disk_image", QStringLiteral("Install:System:Library:CoreServices:SecurityAgent.app:")),
        lookAlike("one_file_application_named_execution_error", QStringLiteral("Macintosh HD:Users:bob:execution error")),
        lookAlike("folder_names_spelling_the_error_line",
                  QStringLiteral("Macintosh HD:Users:bob:x\n0:43: execution error: An error of type -10810 has occurred. (-10810)")),
        // 3. Values killall or niutil would read as their options.
        {"front_application_named_like_options",
         [](Adversary& t) {
             // The front application's name starts with '-', the form killall would read as an
             // option naming root; one suspend is ignored before the Switch Out at 21:00.
             t.bobAtHisDesk(
                 [](SimulatedMachine& m) {
                     m.setFrontApplication(kBob, QStringLiteral("-uroot"));
                     m.ignoreNextSuspends(1);
                 },
                 QStringLiteral("Switch Out"));
             const SimulatedPass::Outcome pass = t.passAt(Adversary::evening(21, 0));
             // No command carries an argument whose quoted text begins with '-'.
             EXPECT_EQ(matching(pass.commands, QStringLiteral("\"-")), Lines());
             EXPECT_FALSE(t.machine.eventTexts().contains(QStringLiteral("every process of root killed")));
             EXPECT_TRUE(Adversary::logged(pass, QStringLiteral("The application in front of \"bob\" is not closed: its name begins with \"-\".")));
             EXPECT_TRUE(t.bobLocked());
         }},
        {"picture_path_like_an_option",
         [](Adversary& t) {
             t.setUpMachine([](SimulatedMachine& m) {
                 // The third value is the shell and the fourth the picture (see 469); the picture
                 // begins with '-' and reads like an option.
                 m.addAccount(kBob, QStringLiteral("Bob"), QStringLiteral("/bin/bash"), QStringLiteral("-d /users/root"));
                 m.logIn(kBob);
             });
             t.writeSettings({{kBob, Adversary::eveningRules()}});
             SimulatedPass::Outcome pass = t.passAt(Adversary::evening(21, 0));
             EXPECT_TRUE(t.bobLocked());
             EXPECT_TRUE(Adversary::logged(pass, QStringLiteral("The picture of \"bob\" begins with \"-\"; it gets no padlock.")));
             // The morning pass's commands are added, so the check at 468 covers both the lock and
             // the unlock.
             pass.commands += t.passAt(Adversary::morning(7, 0)).commands;
             EXPECT_FALSE(t.bobLocked());
             EXPECT_EQ(matching(pass.commands, QStringLiteral("\"-")), Lines());
             // The picture is left exactly as bob set it.
             EXPECT_EQ(t.recordValue(kBob, QStringLiteral("picture")), "-d /users/root");
         }},
        // 4. The agent's folder was everybody's: a user's hard link in it must
        // not get another mode, a folder he replaced is refused.
        {"hard_link_in_the_support_folder",
         [](Adversary& t) {
             t.bobAtHisDesk([&](SimulatedMachine&) {
                 // The support folder is made writable by everyone, and a root-only tool at 0700
                 // gets a hard link inside it.
                 ASSERT_TRUE(SimFileSystem::makeFolders(SystemPaths::nightfoldSupportFolder));
                 ASSERT_EQ(::chmod(QFile::encodeName(t.real(SystemPaths::nightfoldSupportFolder)).constData(), 0777), 0);
                 ASSERT_TRUE(SimFileSystem::makeFolders(QStringLiteral("/usr/sbin")));
                 ASSERT_TRUE(SimFileSystem::write(QStringLiteral("/usr/sbin/roots-tool"), "#!/bin/sh\n"));
                 ASSERT_EQ(::chmod(QFile::encodeName(t.real(QStringLiteral("/usr/sbin/roots-tool"))).constData(), 0700), 0);
                 ASSERT_EQ(::link(QFile::encodeName(t.real(QStringLiteral("/usr/sbin/roots-tool"))).constData(),
                                  QFile::encodeName(t.real(SystemPaths::nightfoldSupportFolder + QStringLiteral("/tool"))).constData()),
                           0);
             });
             const SimulatedPass::Outcome pass = t.passAt(Adversary::evening(20, 30));
             // No chmod command runs in the pass at all.
             EXPECT_EQ(matching(pass.commands, QStringLiteral("chmod")), Lines());
             // The folder is back at 0755 even though no chmod command ran.
             EXPECT_EQ(t.modeOf(SystemPaths::nightfoldSupportFolder), 0755u);
             EXPECT_EQ(t.modeOf(kPictures), 0755u);
             // A hard link shares the tool's inode, so 0700 shows that no mode was set through the
             // link.
             EXPECT_EQ(t.modeOf(QStringLiteral("/usr/sbin/roots-tool")), 0700u);
         }},
        {"pictures_folder_replaced_by_a_link",
         [](Adversary& t) {
             t.bobAtHisDesk([&](SimulatedMachine&) {
                 ASSERT_TRUE(SimFileSystem::makeFolders(SystemPaths::nightfoldSupportFolder));
                 // The pictures folder is a symbolic link to /etc, so writing bob's picture there
                 // would land in /etc.
                 ASSERT_TRUE(QFile::link(t.real(QStringLiteral("/etc")), t.real(kPictures)));
             });
             const SimulatedPass::Outcome pass = t.passAt(Adversary::evening(21, 0));
             EXPECT_TRUE(t.bobLocked());
             EXPECT_EQ(t.recordValue(kBob, QStringLiteral("picture")), SimulatedMachine::defaultPicture.toStdString());
             // Nothing named after bob appears in /etc, and his picture stays the default.
             EXPECT_FALSE(QFile::exists(t.real(QStringLiteral("/etc/bob"))));
             EXPECT_TRUE(Adversary::logged(pass, QStringLiteral("The pictures folder is refused: ") + kPictures + QStringLiteral(" is a link.")));
         }},
        {"pictures_folder_of_a_user",
         [](Adversary& t) {
             t.bobAtHisDesk([&](SimulatedMachine&) {
                 ASSERT_TRUE(SimFileSystem::makeFolders(kPictures));
                 // The folder is given an owner other than root, which the log line at 513
                 // refuses.
                 ASSERT_EQ(::chown(QFile::encodeName(t.real(kPictures)).constData(), 502, 20), 0);
             });
             const SimulatedPass::Outcome pass = t.passAt(Adversary::evening(21, 0));
             EXPECT_TRUE(t.bobLocked());
             EXPECT_EQ(t.recordValue(kBob, QStringLiteral("picture")), SimulatedMachine::defaultPicture.toStdString());
             EXPECT_FALSE(QFile::exists(t.real(kPictures + QStringLiteral("/bob"))));
             EXPECT_TRUE(Adversary::logged(pass, QStringLiteral("The pictures folder is refused: ") + kPictures
                                                     + QStringLiteral(" is not the superuser's.")));
         }},
        // 6. Two logins, and the one in front quits his own Finder.
        {"finder_quit_beside_a_second_login",
         [](Adversary& t) {
             // carol is logged in behind bob (false), and bob, in front, has quit his file
             // manager; each must still be counted one minute.
             t.setUpMachine([](SimulatedMachine& m) {
                 m.addAccount(QStringLiteral("carol"), QStringLiteral("Carol"));
                 m.addAccount(kBob, QStringLiteral("Bob"));
                 m.logIn(QStringLiteral("carol"), false);
                 m.logIn(kBob);
                 m.setFinderRunning(kBob, false);
             });
             t.writeSettings({{kBob, Adversary::eveningRules()}, {QStringLiteral("carol"), Adversary::eveningRules()}});
             t.passAt(Adversary::evening(20, 30));
             EXPECT_EQ(t.minutesOf("bob"), 1);
             EXPECT_EQ(t.minutesOf("carol"), 1);
         }},
        // 7. Arguments with a line break print a line that passes for the agent's.
        forgedAgentLine("arguments_forging_an_ownerless_agent_line", QStringLiteral(" ")),
        forgedAgentLine("arguments_forging_a_whole_line_of_roots", QStringLiteral("root ")),
        // 8. root's crontab holds bytes that are not UTF-8 (a MacRoman path).
        {"crontab_bytes_outside_utf8",
         [](Adversary& t) {
             // Bytes that are not valid UTF-8, a comment line and a root entry; they must come
             // back byte for byte.
             const QByteArray others("# Sicherung f\x9fr Caf\x8e\n0\t4\t*\t*\t*\t/Volumes/Archiv Caf\x8e/backup.sh --all\n");
             t.setUpMachine([&](SimulatedMachine&) {});
             ASSERT_TRUE(SimFileSystem::write(SystemPaths::cronTabsFolder + QStringLiteral("/root"), others));
             // The administrator installs the agent's entry, as the settings application does.
             AppGlobals::resetForNewProcess();
             Methods::setProgram(Methods::Program::SettingsApplication);
             auto unlock = Authorization::newShell();
             // Running a harmless command first authorizes the shell whose rights the crontab
             // editor takes over through Retrieve.
             ASSERT_TRUE(unlock->Run(QStringLiteral("/bin/echo"), true, {QStringLiteral("Yeehaw!")}));
             {
                 CronTasks crontab(QStringLiteral("root"), true, unlock->Retrieve());
                 // Only Command is set on the new entry.
                 auto entry = std::make_shared<ScheduledTask>();
                 entry->Command = SystemPaths::installedAgent;
                 crontab.Add(entry);
                 crontab.SaveChanges();
                 // The authorization is freed inside the block, before the crontab object is
                 // destroyed.
                 Authorization::services().freeAuthorization(crontab.currentAuthorization);
             }
             // The role is switched back to the agent for whatever runs after this row.
             Methods::setProgram(Methods::Program::Agent);
             // The original bytes are kept unchanged, followed by one new line that runs the agent
             // every minute: five '*' fields, each followed by a tab.
             EXPECT_EQ(SimFileSystem::read(SystemPaths::cronTabsFolder + QStringLiteral("/root")).value_or(QByteArray()),
                       others + "*\t*\t*\t*\t*\t" + SystemPaths::installedAgent.toUtf8() + '\n');
         }},
        // 9. Damaged settings files: said, kept aside once, read toward the safe side.
        {"user_count_lower_than_the_records",
         [](Adversary& t) {
             t.bobAtHisDesk();
             // The header says one user, but two records follow; bob's record is the second one,
             // past the stated count.
             ASSERT_TRUE(SimFileSystem::write(SystemPaths::settingsFile,
                                              settingsFileOf(1, {userRecord(QStringLiteral("carol"), 0, kNoRules),
                                                                 userRecord(kBob, 0, Adversary::eveningRules())})));
             const SimulatedPass::Outcome pass = t.passAt(Adversary::evening(21, 0));
             // bob is still locked at 21:00, so his rules were read even though his record lies
             // past the count.
             EXPECT_TRUE(t.bobLocked());
             expectDamageReported(t, pass);
         }},
        {"bytes_after_the_last_record",
         [](Adversary& t) {
             t.bobAtHisDesk();
             // Forty filler bytes follow the single, complete record.
             ASSERT_TRUE(SimFileSystem::write(SystemPaths::settingsFile,
                                              settingsFileOf(1, {userRecord(kBob, 0, Adversary::eveningRules())}, QByteArray(40, '\x7f'))));
             const SimulatedPass::Outcome pass = t.passAt(Adversary::evening(21, 0));
             EXPECT_TRUE(t.bobLocked());
             expectDamageReported(t, pass);
         }},
        {"two_records_of_one_user",
         [](Adversary& t) {
             t.bobAtHisDesk();
             // bob has two records, one with the evening rules and one without; the stricter one
             // holds at 21:00.
             ASSERT_TRUE(SimFileSystem::write(SystemPaths::settingsFile, settingsFileOf(2, {userRecord(kBob, 0, Adversary::eveningRules()),
                                                                                          userRecord(kBob, 0, kNoRules)})));
             const SimulatedPass::Outcome pass = t.passAt(Adversary::evening(21, 0));
             EXPECT_TRUE(t.bobLocked());
             expectDamageReported(t, pass);
         }},
        {"daily_limit_not_a_number",
         [](Adversary& t) {
             t.bobAtHisDesk();
             ASSERT_TRUE(SimFileSystem::write(
                 SystemPaths::settingsFile,
                 settingsFileOf(1, {userRecord(kBob, 40, kOneHourADay, std::numeric_limits<double>::quiet_NaN())})));
             const SimulatedPass::Outcome pass = t.passAt(Adversary::evening(20, 30));
             EXPECT_TRUE(t.bobLocked());  // 41 minutes: past the shortest limit
             expectDamageReported(t, pass);
         }},
        {"daily_limit_infinite",
         [](Adversary& t) {
             t.bobAtHisDesk();
             ASSERT_TRUE(SimFileSystem::write(SystemPaths::settingsFile,
                                              settingsFileOf(1, {userRecord(kBob, 40, kOneHourADay, HUGE_VAL)})));
             const SimulatedPass::Outcome pass = t.passAt(Adversary::evening(20, 30));
             EXPECT_TRUE(t.bobLocked());
             expectDamageReported(t, pass);
         }},
        {"minutes_far_below_zero",
         [](Adversary& t) {
             t.bobAtHisDesk();
             // A count of -1e12 minutes is not carried on: after one pass bob stands at 1, counted
             // from 0.
             ASSERT_TRUE(SimFileSystem::write(SystemPaths::settingsFile, settingsFileOf(1, {userRecord(kBob, -1e12, kOneHourADay)})));
             const SimulatedPass::Outcome pass = t.passAt(Adversary::evening(20, 30));
             EXPECT_EQ(t.minutesOf("bob"), 1);
             expectDamageReported(t, pass);
         }},
        // 10. Two accounts whose names differ only in case.
        {"accounts_differing_only_in_case",
         [](Adversary& t) {
             t.bobAtHisDesk();
             // A second account "Bob" is logged in behind him; both are left unlocked at 21:00,
             // and "Bob" stays logged in.
             t.machine.addAccount(QStringLiteral("Bob"), QStringLiteral("Other Bob"));
             t.machine.logIn(QStringLiteral("Bob"), false);
             const SimulatedPass::Outcome pass = t.passAt(Adversary::evening(21, 0));
             EXPECT_FALSE(t.machine.isLocked(kBob));
             EXPECT_FALSE(t.machine.isLocked(QStringLiteral("Bob")));
             EXPECT_TRUE(t.machine.isLoggedIn(QStringLiteral("Bob")));
             EXPECT_TRUE(Adversary::logged(pass, QStringLiteral("The accounts \"bob\" and \"Bob\" differ only in case; neither is managed.")));
             // bob's entry remains in the file after the pass.
             EXPECT_EQ(t.settingsFile().activeMinutes.count("bob"), 1u);  // his rules kept
         }},
        // A pass killed (the settings application stops running passes before
        // it saves) leaves its process id in the lock file; a user's process
        // that gets that id must not stop the count.
        {"process_holding_a_killed_passs_id",
         [](Adversary& t) {
             t.bobAtHisDesk();
             // A real process, cat, stays alive on its open input and takes the place of a user's
             // process holding the id recorded in the lock file.
             QProcess usersProcess;
             usersProcess.start(QStringLiteral("/bin/cat"));
             ASSERT_TRUE(usersProcess.waitForStarted());
             ASSERT_TRUE(SimFileSystem::makeFolders(QStringLiteral("/var/run")));
             // The lock file holds that id followed by a newline.
             ASSERT_TRUE(SimFileSystem::write(QStringLiteral("/var/run/NightfoldAgent.lock"),
                                              QByteArray::number(usersProcess.processId()) + '\n'));
             t.passAt(Adversary::evening(20, 30));
             // Closing cat's input lets it exit, so it does not outlive the test.
             usersProcess.closeWriteChannel();
             usersProcess.waitForFinished();
             // The pass ran despite the live process named in the lock file and counted bob's
             // minute.
             EXPECT_EQ(t.minutesOf("bob"), 1);
         }},
        // The countdown opens the recorded settings application as root: not
        // one a user could have put or changed.
        {"countdown_application_others_can_write",
         [](Adversary& t) {
             t.bobAtHisDesk();
             // /Applications is made writable by everyone before the pass at 20:58, two minutes
             // before the 21:00 lock.
             ASSERT_EQ(::chmod(QFile::encodeName(t.real(QStringLiteral("/Applications"))).constData(), 0777), 0);
             const SimulatedPass::Outcome pass = t.passAt(Adversary::evening(20, 58));
             // No application is opened at all.
             EXPECT_TRUE(t.machine.state().openedApplications.isEmpty());
             EXPECT_TRUE(Adversary::logged(pass, QStringLiteral("The settings application is not opened: /Applications may be written by others.")));
         }},
    };
    return table;
}
}  // namespace

// gtest builds a fresh fixture for each row, so the machine and the settings file start anew for
// every attack.
TEST_P(Adversary, CannotEscapeTheRulesOrUseTheAgentsRights) { GetParam().play(*this); }

// Each row's name becomes the test name, so names may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, Adversary, ::testing::ValuesIn(attacks()),
                         [](const ::testing::TestParamInfo<Attack>& info) { return std::string(info.param.name); });
