// The settings file work of one agent pass (read the directory and the file,
// write the file back) against a fake directory of N standard accounts.
#include "model/EasyPrefs.h"
#include "model/Globals.h"
#include "model/NightfoldUser.h"
#include "model/Schedule.h"
#include "model/SettingsFile.h"
#include "platform/Seams.h"
#include "platform/SystemPaths.h"
#include "sim/clock/TestClock.h"
#include "tests/support/FakeCommandRunner.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <optional>

namespace {
// Record text with the account's name put into the name, realname and home lines.
QString accountRecord(const QString& name)
{
    return QStringLiteral("name: %1\nrealname: %1 Example\nuid: 501\ngid: 20\nshell: /bin/bash\nhome: /Users/%1\n"
                          "picture: /Library/User Pictures/Animals/Cat.tif\nhint: \nauthentication_authority: ;ShadowHash;\n")
        .arg(name);
}

// A machine folder with N accounts and a settings file holding a record for each.
class Machine {
public:
    explicit Machine(int accounts)
    {
        // All commands go to the fake shell and the clock stays fixed at noon for the whole
        // benchmark.
        m_seams.emplace(Seams{.commandRunner = m_shell.factory(), .clock = &m_clock, .rootFolder = m_root.path()});
        QDir().mkpath(SystemPaths::resolve(QStringLiteral("/etc")));
        QString listing;
        // Listing lines are unpadded: "501 user0", "502 user1", and so on.
        for (int i = 0; i < accounts; ++i)
            listing += QStringLiteral("%1 user%2\n").arg(501 + i).arg(i);
        m_shell.answer(QStringLiteral("niutil -list . /users"), listing);
        const QString read = QStringLiteral("niutil -read . /users/");
        // The name is whatever follows the read prefix: reading /users/user7 answers the record
        // for user7.
        m_shell.answer(read, [read](const QString& line) { return accountRecord(line.mid(read.size())); });

        Globals::resetForNewProcess();
        Methods::ReadPrefs();
        // Users are indexed from 1 to userCount.
        for (int i = 1; i <= Globals::userCount(); ++i) {
            auto& user = *Globals::Users[i];
            // activeMinutes cycles through 0 to 299, so the saved file carries varied counts.
            user.activeMinutes = i % 300;
            user.activeDay = 11;
            user.Weekdays->Action = QStringLiteral("Log Out");
            user.Weekdays->Enabled = user.Weekdays->NightfoldOn = user.Weekdays->MaxOn = true;
            user.Weekdays->MaxUsage = 2.5;
            user.Weekends->Action = QStringLiteral("Switch Out");
            user.Weekends->Enabled = user.Weekends->UptimeOn = true;
        }
        EasyPrefs::SetPrefBoolean(PrefKeys::realWeekends.name, true);
        EasyPrefs::SetPrefBoolean(PrefKeys::showWarning.name, true);
        EasyPrefs::SetPrefBoolean(PrefKeys::justLoggedOut.name, false);
        // Saved once here, so each benchmark starts from a settings file holding a record for
        // every account.
        Methods::SaveSettings(true);
    }
    ~Machine()
    {
        // Globals are cleared while the seams still point at the temporary root; the seams go
        // after.
        Globals::resetForNewProcess();
        m_seams.reset();
    }

    // Only the last pass's commands are kept.
    void forgetCommands() { m_shell.commands.clear(); }

private:
    QTemporaryDir m_root;
    TestClock m_clock{LocalDateTime::fromParts(2026, 12, 11, 12, 0, 0)};
    FakeShell m_shell;
    std::optional<ScopedSeams> m_seams;
};

void perUser(benchmark::State& state)
{
    // Iterations times users as an inverted rate reports seconds per user.
    state.counters["per_user"] = benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ReadPrefs(benchmark::State& state)
{
    Machine machine(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Cleared each time so ReadPrefs rebuilds every user from the listing and the file, not
        // from what the last iteration left.
        Globals::resetForNewProcess();
        Methods::ReadPrefs();
        machine.forgetCommands();
    }
    // Checked once after the loop, on the users the last read produced.
    if (Globals::userCount() != state.range(0))
        state.SkipWithError("not every account was read");
    perUser(state);
}

void BM_SaveSettings(benchmark::State& state)
{
    Machine machine(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Every iteration writes the same state the constructor left, so only the write is timed.
        if (!Methods::SaveSettings(true))
            state.SkipWithError("the save failed");
    }
    perUser(state);
}

void BM_ReadPrefsAndSave(benchmark::State& state)
{
    Machine machine(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Read and write together, as one agent pass does them.
        Globals::resetForNewProcess();
        Methods::ReadPrefs();
        if (!Methods::SaveSettings(true))
            state.SkipWithError("the save failed");
        machine.forgetCommands();
    }
    perUser(state);
}
}  // namespace

BENCHMARK(BM_ReadPrefs)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveSettings)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPrefsAndSave)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
