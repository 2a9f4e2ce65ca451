/*
 * Gives each scenario a simulated machine rooted in a temporary folder, with the seams pointed at
 * that folder from SetUp until TearDown. A scenario calls setUpMachine first, then writeSettings,
 * then passAt or runMinutes: setUpMachine builds accounts at a fixed clock and installs the
 * startup item, and writeSettings acts as the settings application saving rules under an
 * authorization before switching the program back to the agent. The reading helpers decode the
 * settings file under the root folder and the machine's account records, and the log helpers
 * reduce pass outcomes to time-stamped text. AppGlobals is reset at set-up, around each settings
 * save and at tear-down.
 */
#include "tests/scenario/ScenarioFixture.h"

#include "base/TextCompare.h"
#include "log/AppDebugLog.h"
#include "log/Console.h"
#include "log/RuntimeError.h"
#include "model/EasyPrefs.h"
#include "model/Globals.h"
#include "model/NightfoldUser.h"
#include "model/Program.h"
#include "model/Schedule.h"
#include "model/SettingsFile.h"
#include "model/SettingsLayout.h"
#include "platform/AuthorizationShell.h"
#include "platform/Seams.h"
#include "platform/SystemPaths.h"
#include "settings_app/app/AppGlobals.h"
#include "settings_app/app/SettingsMethods.h"
#include "sim/SimFileSystem.h"
#include "sim/StartupItemInstaller.h"
#include "sim/clock/TestClock.h"
#include "tests/support/ManagedUsers.h"

#include <QFile>

// The settings application is written here and recorded as its own location in the preferences.
const QString ScenarioFixture::settingsApplication = QStringLiteral("/Applications/Nightfold.app");

Lines toLines(const QStringList& texts)
{
    Lines lines;
    for (const QString& text : texts)
        lines.push_back(text.toStdString());
    return lines;
}

// The search is case-sensitive and keeps the order of texts.
Lines matching(const QStringList& texts, const QString& part)
{
    Lines found;
    for (const QString& text : texts) {
        if (text.contains(part))
            found.push_back(text.toStdString());
    }
    return found;
}

namespace {
// Each list is appended in order, so several passes read as one outcome in time order.
void append(SimulatedPass::Outcome& all, const SimulatedPass::Outcome& one)
{
    all.logLines += one.logLines;
    all.events += one.events;
    all.timeline += one.timeline;
    all.commands += one.commands;
}
}  // namespace

void ScenarioFixture::SetUp()
{
    ASSERT_TRUE(root.isValid());
    // Reset before the seams are installed so the agent's globals start fresh in every test.
    AppGlobals::resetForNewProcess();
    Seams seams = machine.seams();
    seams.rootFolder = root.path();
    seams.programFolder = SystemPaths::installedFolder;
    seams.temporaryFolder = QStringLiteral("/tmp");
    // The ScopedSeams stays in effect until TearDown resets the optional, which happens before the
    // sinks and globals are cleared.
    m_seams.emplace(seams);
}

void ScenarioFixture::TearDown()
{
    // Checked while the seams are still installed; any line the machine would have expanded or
    // split shows up here and fails the test.
    EXPECT_EQ(toLines(machine.unknownCommands()), Lines());
    m_seams.reset();
    Console::setSink({});
    App::setDebugLogWriter({});
    AppGlobals::resetForNewProcess();
}

void ScenarioFixture::setUpMachine(const std::function<void(SimulatedMachine&)>& build, const QString& osVersion)
{
    // 20:00 on the Wednesday, before the default settings save at 20:30 and every pass time these
    // scenarios use; the clock seam lasts only until this function returns.
    TestClock clock(evening(20, 0));
    const ScopedSeams clockSeams({.clock = &clock});
    machine.setOsVersion(osVersion);
    build(machine);
    ASSERT_NO_THROW(StartupItemInstaller::install(machine, QStringLiteral(NIGHTFOLD_STARTUP_DIR)));
    // The settings application, where it notes it lives at each start.
    ASSERT_TRUE(SimFileSystem::makeFolders(QStringLiteral("/Applications")));
    ASSERT_TRUE(SimFileSystem::write(settingsApplication, "settings application\n"));
}

void ScenarioFixture::writeSettings(const QMap<QString, Rules>& rules, const QMap<QString, bool>& preferences, const LocalDateTime& at)
{
    TestClock clock(at);
    // The clock takes the machine's zone so at is read as the machine's local time.
    clock.setZone(machine.state().zone);
    const ScopedSeams clockSeams({.clock = &clock});
    AppGlobals::resetForNewProcess();
    Methods::setProgram(Methods::Program::SettingsApplication);
    // Loads whatever preferences are already saved, so rules are added to them rather than
    // replacing the file from nothing.
    Methods::ReadPrefs();
    EasyPrefs::SetPrefFolderItem(PrefKeys::appLocation.name, settingsApplication);
    for (auto it = rules.cbegin(); it != rules.cend(); ++it) {
        const auto user = managedUser(it.key());
        // Weekday and weekend schedules get the same rules, both keyed to at's date.
        applyRules(*user->Weekdays, *it, at.date());
        applyRules(*user->Weekends, *it, at.date());
        user->GetSchedule();
    }
    for (auto it = preferences.cbegin(); it != preferences.cend(); ++it)
        EasyPrefs::SetPrefBoolean(it.key(), *it);

    // The padlock was opened with an administrator's password; the save uses it.
    auto unlock = Authorization::newShell();
    unlock->Assign(0);
    // The echo does nothing of its own; running it with administrator rights is what obtains the
    // authorization retrieved next.
    EXPECT_TRUE(unlock->Run(QStringLiteral("/bin/echo"), true, {QStringLiteral("Yeehaw!")}));
    AppGlobals::savedAuthorization = unlock->Retrieve();
    EXPECT_TRUE(Methods::SavePrefs());
    // Freed once the save has used it.
    Authorization::services().freeAuthorization(AppGlobals::savedAuthorization);
    AppGlobals::resetForNewProcess();
    // Switched back so the next pass runs as the agent with none of the settings application's
    // state left.
    Methods::setProgram(Methods::Program::Agent);
}

// Runs one pass whatever the machine's power state; runMinutes is the one that skips passes while
// the machine is not awake.
SimulatedPass::Outcome ScenarioFixture::passAt(const LocalDateTime& at) { return pass.run(at); }

SimulatedPass::Outcome ScenarioFixture::runMinutes(const LocalDateTime& from, const LocalDateTime& to,
                                                   const std::optional<LocalDateTime>& wakeAt)
{
    SimulatedPass::Outcome all;
    // Both ends are included: 20:59 to 21:01 gives three passes. wakeAt only takes effect when it
    // falls on this minute grid, and it is checked before machineAwake so the pass at that minute
    // runs.
    for (LocalDateTime at = from; at <= to; at = at.addSeconds(60)) {
        if (wakeAt && at == *wakeAt)
            machine.wake();
        if (pass.machineAwake())
            append(all, pass.run(at));
    }
    return all;
}

SettingsFileContents ScenarioFixture::settingsFile() const
{
    SettingsFileContents contents;
    // The settings file path is absolute; dropping its leading slash joins it under the root
    // folder.
    QFile file(root.filePath(SystemPaths::settingsFile.mid(1)));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "no settings file";
        return contents;
    }
    SettingsReader reader(file.readAll());
    SettingsLayout::Contents stored;
    try {
        SettingsLayout::readContents(reader, stored);
    } catch (const DamagedFileError& error) {
        // The failure is recorded, but whatever was read before the damage is still returned.
        ADD_FAILURE() << "damaged settings file: " << error.what();
    }
    // Nothing may be left after the layout is read.
    EXPECT_EQ(reader.bytesLeft(), 0);
    for (const SettingsLayout::Preference& entry : stored.preferences)
        contents.preferences[entry.name.toStdString()] = entry.value.toStdString();
    for (const SettingsLayout::UserRecord& user : stored.users)
        contents.activeMinutes[user.Name.toStdString()] = user.activeMinutes;
    return contents;
}

bool ScenarioFixture::justLoggedOut() const
{
    for (const auto& [name, value] : settingsFile().preferences) {
        // Returns on the first matching key; with no such key the answer is false.
        if (TextCompare::same(QString::fromStdString(name), PrefKeys::justLoggedOut.name))
            return TextCompare::same(QString::fromStdString(value), QStringLiteral("true"));
    }
    return false;
}

std::string ScenarioFixture::recordValue(const QString& name, const QString& key) const
{
    const AccountRecord* record = machine.account(name);
    // An unknown account gives an empty string, the same as an empty value.
    return record ? record->value(key).toStdString() : std::string();
}

bool ScenarioFixture::hasRecordValue(const QString& name, const QString& key) const
{
    const AccountRecord* record = machine.account(name);
    return record && record->has(key);
}

Lines ScenarioFixture::logMessages(const SimulatedPass::Outcome& outcome)
{
    static const QString mark = QStringLiteral(" NightfoldAgent: ");
    QStringList messages;
    for (const QString& line : outcome.logLines) {
        const qsizetype at = line.indexOf(mark);
        // The eight characters just before the mark are the time: a line ending in "21:00:00
        // NightfoldAgent: Locking user ..." becomes "21:00:00 Locking user ...". Lines without the
        // mark are kept whole.
        messages.append(at < 0 ? line : line.mid(at - 8, 8) + QLatin1Char(' ') + line.mid(at + mark.size()));
    }
    return toLines(messages);
}

Lines ScenarioFixture::eventLines(const SimulatedPass::Outcome& outcome)
{
    Lines lines;
    for (const MachineEvent& event : outcome.events)
        lines.push_back((event.at.timeText() + QLatin1Char(' ') + event.text).toStdString());
    return lines;
}
