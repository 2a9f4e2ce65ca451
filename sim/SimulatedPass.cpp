/*
 * Runs one agent pass on a simulated machine under temporary seams: a test clock at the given
 * moment in the machine's zone, the machine's runners, its root folder and the installed program
 * folder. It notes the log file's size and the counts of events and commands beforehand, so the
 * outcome holds only what the pass added. A console sink merges the agent's log lines with the
 * machine's events into one timeline as they happen.
 */
#include "sim/SimulatedPass.h"

#include "agent/AgentProcess.h"
#include "log/Console.h"
#include "platform/Clock.h"
#include "platform/Seams.h"
#include "platform/SystemPaths.h"
#include "sim/SimulatedMachine.h"
#include "sim/clock/TestClock.h"

#include <QFile>

namespace {
qint64 logSize()
{
    // A missing log file has size 0, so every line written later is taken.
    return QFile(SystemPaths::resolve(SystemPaths::agentLogFile)).size();
}

QStringList logLinesFrom(qint64 offset)
{
    QFile log(SystemPaths::resolve(SystemPaths::agentLogFile));
    // A log that cannot be opened or seeked gives no lines; blank lines are dropped.
    if (!log.open(QIODevice::ReadOnly) || !log.seek(offset))
        return {};
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
}  // namespace

bool SimulatedPass::machineAwake() const { return m_machine.power() == PowerState::Awake; }

SimulatedPass::Outcome SimulatedPass::run(const LocalDateTime& at)
{
    TestClock clock(at);
    clock.setZone(m_machine.state().zone);
    Seams seams = m_machine.seams();
    seams.clock = &clock;
    seams.rootFolder = m_root;
    seams.programFolder = SystemPaths::installedFolder;
    // The seams hold only in this scope, so the ones before the pass are back when run returns.
    const ScopedSeams passSeams(seams);
    // cron starts a new agent process: it sees itself in the process list.
    m_machine.startAgentProcess();

    // Measured after the seams are in force, so the path resolves below this pass's root.
    const qint64 logOffset = logSize();
    const qsizetype eventsBefore = m_machine.events().size();
    const qsizetype commandsBefore = m_machine.commandLog().size();
    Outcome outcome;
    qsizetype eventsSeen = eventsBefore;
    // Copies each event not yet taken and advances eventsSeen, so each event enters the timeline
    // once.
    const auto takeNewEvents = [&] {
        for (; eventsSeen < m_machine.events().size(); ++eventsSeen) {
            const MachineEvent& event = m_machine.events()[eventsSeen];
            outcome.timeline.append({event.at, false, event.text});
        }
    };
    // The agent's console copy of each log line tells when it was written,
    // between the machine's events; the console itself stays quiet.
    const QString agentMark = QStringLiteral(" NightfoldAgent: ");
    // Before each agent line, pending machine events are taken first, keeping the order they
    // happened in; lines without the mark are ignored.
    Console::setSink([&](const QByteArray& bytes) {
        const QString line = QString::fromUtf8(bytes);
        const qsizetype mark = line.indexOf(agentMark);
        if (mark < 0)
            return;
        takeNewEvents();
        outcome.timeline.append({Clock::now(), true, line.mid(mark + agentMark.size())});
    });

    runAgentProcess({});
    // Events that came after the agent's last console line.
    takeNewEvents();

    outcome.logLines = logLinesFrom(logOffset);
    outcome.events = m_machine.events().mid(eventsBefore);
    for (qsizetype i = commandsBefore; i < m_machine.commandLog().size(); ++i)
        outcome.commands << m_machine.commandLog()[i].text();

    Console::setSink({});
    return outcome;
}
