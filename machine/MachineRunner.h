#pragma once

#include "machine/Machine.h"
#include "platform/CommandRunner.h"

#include <QString>
#include <QStringList>

// The shell facility over a machine: every line is recognised and answered by
// the machine, never handed to a shell. A line no request stands for gets the
// answer sh gives for a missing command, and nothing runs.
class MachineCommandRunner : public CommandRunner {
public:
    explicit MachineCommandRunner(Machine& machine) : m_machine(machine) {}
    void Execute(const QString& commandLine) override;
    QString Result() const override { return m_result; }

    // sh's answer for a line it cannot run: "sh: 1: WORD: not found", WORD the line's first word.
    static QString notFound(const QString& commandLine);

private:
    Machine& m_machine;
    QString m_result;
};

// A privileged run on a machine: recognised and answered; a run no request
// stands for is not executed ("TOOL: not found").
ToolOutcome runPrivileged(Machine& machine, const QString& tool, const QStringList& arguments);
