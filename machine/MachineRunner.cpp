/*
 * Bridges the runner interfaces to a Machine: each line or privileged run goes through
 * CommandRecogniser, and only a recognised request reaches the machine.
 */
#include "machine/MachineRunner.h"

#include "machine/CommandRecogniser.h"

void MachineCommandRunner::Execute(const QString& commandLine)
{
    const auto request = CommandRecogniser::shell(commandLine);
    m_result = request ? m_machine.answer(*request) : notFound(commandLine);
}

QString MachineCommandRunner::notFound(const QString& commandLine)
{
    // Example: "foo -x y" gives "sh: 1: foo: not found\n".
    return QStringLiteral("sh: 1: %1: not found\n").arg(commandLine.section(QLatin1Char(' '), 0, 0));
}

ToolOutcome runPrivileged(Machine& machine, const QString& tool, const QStringList& arguments)
{
    const auto request = CommandRecogniser::privileged(tool, arguments);
    if (!request)
        return {false, QString(), QStringLiteral("%1: not found").arg(tool)};
    return machine.answer(*request);
}
