// One agent pass on the simulated machine with N managed users, every one
// with evening rules, nobody logged in. The time reported is the pass's own:
// what the machine spends answering its commands is measured apart and left
// out. Counters: commands per pass (and how many beyond one per user), the
// pass's own wall and CPU time per user, the machine's time per pass.
#include "agent/AgentProcess.h"
#include "log/Console.h"
#include "model/Globals.h"
#include "model/NightfoldUser.h"
#include "model/Program.h"
#include "model/Schedule.h"
#include "model/SettingsFile.h"
#include "platform/Seams.h"
#include "platform/SystemPaths.h"
#include "sim/SimCommandRunner.h"
#include "sim/SimulatedMachine.h"
#include "sim/StartupItemInstaller.h"
#include "sim/clock/TestClock.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <optional>

namespace {
// Every machine is set up, and its first pass run, at this noon; the evening rules fire at 21:00,
// so no rule fires during a pass.
const LocalDateTime kNoon = LocalDateTime::fromParts(2026, 12, 9, 12, 0);

// Wall and CPU time of this thread, in seconds.
struct Moment {
    double wall = 0;
    double cpu = 0;

    // Both clocks are read together; the CPU clock counts this thread only, so work on other
    // threads is not included.
    static Moment now()
    {
        timespec cpu{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        const auto wall = std::chrono::steady_clock::now().time_since_epoch();
        return {std::chrono::duration<double>(wall).count(), double(cpu.tv_sec) + double(cpu.tv_nsec) / 1e9};
    }
    Moment operator-(const Moment& other) const { return {wall - other.wall, cpu - other.cpu}; }
    Moment& operator+=(const Moment& other)
    {
        wall += other.wall;
        cpu += other.cpu;
        return *this;
    }
};

// The machine's shell, timed.
class TimedRunner : public CommandRunner {
public:
    // Every command the agent runs adds its wall and CPU time to the shared m_machineTime, which
    // runPass zeroes before each pass.
    TimedRunner(SimulatedMachine& machine, Moment& machineTime) : m_runner(machine), m_machineTime(machineTime) {}
    void Execute(const QString& commandLine) override
    {
        const Moment start = Moment::now();
        m_runner.Execute(commandLine);
        m_machineTime += Moment::now() - start;
    }
    QString Result() const override { return m_runner.Result(); }

private:
    SimCommandRunner m_runner;
    Moment& m_machineTime;
};

class MachineWithUsers {
public:
    explicit MachineWithUsers(int users)
    {
        // Each command runner the agent asks for is a TimedRunner on this object's machine and
        // time, so m_seams must go before m_machine; the destructor resets it first.
        m_seams.emplace(Seams{.commandRunner = [this] { return std::make_unique<TimedRunner>(m_machine, m_machineTime); },
                              .rootFolder = m_root.path(),
                              .programFolder = SystemPaths::installedFolder});
        Console::setSink([](const QByteArray&) {});
        {
            // Accounts, startup item and rules are made under the machine's own seams with a clock
            // at noon, then those seams end before any pass.
            TestClock clock(kNoon);
            Seams setUp = m_machine.seams();
            setUp.clock = &clock;
            const ScopedSeams setUpSeams(setUp);
            for (int i = 0; i < users; ++i)
                m_machine.addAccount(QStringLiteral("user%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("User %1").arg(i));
            StartupItemInstaller::install(m_machine, QStringLiteral(NIGHTFOLD_STARTUP_DIR));
            writeEveningRules();
        }
        runPass(kNoon);  // the day's first pass: every count is reset and saved
    }

    ~MachineWithUsers()
    {
        m_seams.reset();
        Console::setSink({});
        Globals::resetForNewProcess();
    }

    // The pass's own time.
    Moment runPass(const LocalDateTime& at)
    {
        m_machine.clearLogs();
        // Zeroed here so that after the pass it holds only this pass's command time.
        m_machineTime = {};
        TestClock clock(at);
        const ScopedSeams clockSeams({.clock = &clock});
        const Moment start = Moment::now();
        runAgentProcess({});
        // Wall and CPU both lose the machine's share: a 12 ms pass with 9 ms spent in commands
        // reports 3 ms.
        return Moment::now() - start - m_machineTime;
    }

    const Moment& machineTime() const { return m_machineTime; }
    const SimulatedMachine& machine() const { return m_machine; }

private:
    void writeEveningRules()
    {
        // Globals are cleared before reading the settings as the agent and cleared again after
        // saving, so each pass reads the saved rules from the file afresh.
        Globals::resetForNewProcess();
        Methods::setProgram(Methods::Program::Agent);
        Methods::ReadPrefs();
        // Users are indexed from 1 to userCount; both the weekday and the weekend schedule get the
        // same rule.
        for (int i = 1; i <= Globals::userCount(); ++i) {
            for (const auto& schedule : {Globals::Users[i]->Weekdays, Globals::Users[i]->Weekends}) {
                schedule->Enabled = schedule->NightfoldOn = schedule->UptimeOn = true;
                schedule->Nightfold = LocalDateTime::fromParts(2026, 12, 9, 21, 0);
                schedule->Uptime = LocalDateTime::fromParts(2026, 12, 9, 7, 0);
                schedule->Action = QStringLiteral("Log Out");
            }
        }
        Methods::SaveSettings(true);
        Globals::resetForNewProcess();
    }

    QTemporaryDir m_root;
    SimulatedMachine m_machine;
    Moment m_machineTime;
    std::optional<ScopedSeams> m_seams;
};

void measurePasses(benchmark::State& state, bool firstOfTheDay)
{
    const int users = static_cast<int>(state.range(0));
    MachineWithUsers machine(users);
    Moment own;
    Moment inMachine;
    qsizetype commands = 0;
    LocalDateTime at = kNoon;
    for (auto _ : state) {
        // Moving a day ahead each time makes every pass the first of its day; otherwise every pass
        // runs at the same noon.
        if (firstOfTheDay)
            at = at.addSeconds(86400);
        const Moment pass = machine.runPass(at);
        // With UseManualTime on the registrations, the reported time is the pass's own wall time,
        // not the loop's.
        state.SetIterationTime(pass.wall);
        own += pass;
        inMachine += machine.machineTime();
        // runPass clears the logs first, so this is the count of the last pass alone.
        commands = machine.machine().commandLog().size();
    }
    if (!machine.machine().unknownCommands().isEmpty())
        state.SkipWithError("the machine got a command it does not know");
    const double passes = double(state.iterations());
    state.counters["commands"] = double(commands);
    state.counters["commands_beyond_users"] = double(commands - users);
    // E.g. 0.5 s of own wall time over 10 passes with 100 users gives 500 µs per user.
    state.counters["own_us_per_user"] = own.wall / passes / users * 1e6;
    state.counters["own_cpu_us_per_user"] = own.cpu / passes / users * 1e6;
    state.counters["machine_ms_per_pass"] = inMachine.wall / passes * 1e3;
}

void AgentPass(benchmark::State& state) { measurePasses(state, false); }

// Every pass the day's first: each user's count is reset, and each reset saves the file.
void AgentPassFirstOfTheDay(benchmark::State& state) { measurePasses(state, true); }
}  // namespace

BENCHMARK(AgentPass)->Arg(10)->Arg(100)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(AgentPassFirstOfTheDay)->Arg(10)->Arg(100)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);
