/*
 * Builds a simulated machine for tests whose agent passes run as separate nightfold-sim processes.
 * SetUp adds three accounts and saves the administrator's rules with SaveSettings. It then resets
 * the in-process globals and writes the machine to the root folder, so passes start from what is
 * on disk. startPass and finishedOutput launch a pass and collect its output, and wasSkipped reads
 * that output. countedMinutesOfBob, settingsFile and logLines read back what the passes left
 * behind. Every time used falls on one Friday evening.
 */
#include "tests/process/SimProcessFixture.h"

#include "model/Globals.h"
#include "model/NightfoldUser.h"
#include "model/Schedule.h"
#include "model/SettingsFile.h"
#include "platform/SystemPaths.h"

namespace {
// Must match, word for word, the text a skipping pass prints; wasSkipped searches only for this
// substring.
const QString kSkipped = QStringLiteral("Another pass is still running; this minute is skipped.");

LocalDateTime onFriday(int hour, int minute) { return LocalDateTime::fromParts(2026, 12, 11, hour, minute); }

// Bob's rules: on from 07:00, off at 22:00, a usage limit of 10, and Log Out as the action;
// Clear() first so nothing read from the file survives.
void allowEveningsUntil22WithTenHours(Schedule& schedule)
{
    schedule.Clear();
    schedule.Enabled = true;
    schedule.NightfoldOn = true;
    schedule.UptimeOn = true;
    schedule.Nightfold = onFriday(22, 0);
    schedule.Uptime = onFriday(7, 0);
    schedule.MaxOn = true;
    schedule.MaxUsage = 10;
    schedule.Action = QStringLiteral("Log Out");
}

// Carol's rules carry no times, only forceLock, with Log Out as the action.
void lockAllDay(Schedule& schedule)
{
    schedule.Clear();
    schedule.Enabled = true;
    schedule.forceLock = true;
    schedule.Action = QStringLiteral("Log Out");
}
}  // namespace

void SimProcessFixture::SetUp()
{
    CoreFixture::SetUp();
    ASSERT_TRUE(machine.prepareFolders());
    machine.addAccount(QStringLiteral("alice"), QStringLiteral("Alice Admin"));
    machine.addAccount(QStringLiteral("bob"), QStringLiteral("Bob Smith"));
    machine.addAccount(QStringLiteral("carol"), QStringLiteral("Carol"));
    machine.addAdmin(QStringLiteral("alice"));
    machine.logIn(QStringLiteral("alice"));
    machine.logIn(QStringLiteral("bob"));
    machine.setFrontApplication(QStringLiteral("bob"), QStringLiteral("Safari"));

    // The administrator's rules, saved the way the settings application leaves them.
    clock.set(onFriday(20, 0));
    {
        // The machine's seams are installed only for this block, while the settings are read and
        // saved.
        const ScopedSeams installed(machine.seams());
        Methods::ReadPrefs();
        // Users is walked from index 1 through userCount inclusive, so index 0 is never visited.
        for (int i = 1; i <= Globals::userCount(); ++i) {
            const auto& user = Globals::Users[i];
            // Weekday and weekend schedules get the same rules, so the outcome does not hang on
            // which one a Friday selects.
            for (Schedule* schedule : {user->Weekdays.get(), user->Weekends.get()}) {
                if (user->Name == QLatin1String("carol"))
                    lockAllDay(*schedule);
                else if (user->Name == QLatin1String("bob"))
                    allowEveningsUntil22WithTenHours(*schedule);
            }
            user->GetSchedule();
        }
        ASSERT_TRUE(Methods::SaveSettings(true));
    }
    // Nothing read in SetUp stays in this process; passes see only the saved machine.
    Globals::resetForNewProcess();
    ASSERT_NO_THROW(machine.save(root.path()));
}

QString SimProcessFixture::eveningMinute(int minute)
{
    // Minutes past 20:00 are split into hour and minute, and left(16) keeps "YYYY-MM-DD HH:MM".
    // Example: 91 gives 21:31, "2026-12-11 21:31".
    return onFriday(20 + minute / 60, minute % 60).toText().left(16);
}

void SimProcessFixture::startPass(QProcess& process, const QString& at) const
{
    // Merged channels put the pass's error text into the same output that wasSkipped searches and
    // finishedOutput returns.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(NIGHTFOLD_SIM_PROGRAM), {QStringLiteral("pass"), root.path(), QStringLiteral("--at"), at});
}

bool SimProcessFixture::wasSkipped(const QString& output) { return output.contains(kSkipped); }

std::optional<QString> SimProcessFixture::finishedOutput(QProcess& process)
{
    // A pass that is still running after sixty seconds, ended abnormally or exited nonzero gives
    // nullopt, so callers can assert on it.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAll());
}

int SimProcessFixture::countedMinutesOfBob()
{
    // Reset first, so nothing from SetUp or an earlier call colours this read.
    Globals::resetForNewProcess();
    {
        const ScopedSeams installed(machine.seams());
        Methods::ReadPrefs();
    }
    // A damaged read is recorded as a failure, but the count is still returned, so both show in
    // the report.
    EXPECT_FALSE(Methods::settingsFileDamaged()) << "the settings file reads as damaged";
    for (int i = 1; i <= Globals::userCount(); ++i) {
        if (Globals::Users[i]->Name == QLatin1String("bob"))
            return Globals::Users[i]->activeMinutes;
    }
    ADD_FAILURE() << "bob has no record";
    return -1;
}

QByteArray SimProcessFixture::settingsFile() const { return readSystemFile(SystemPaths::settingsFile); }

QStringList SimProcessFixture::logLines() const
{
    // Empty lines, including the one after the final newline, are dropped.
    return QString::fromUtf8(readSystemFile(SystemPaths::agentLogFile)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
