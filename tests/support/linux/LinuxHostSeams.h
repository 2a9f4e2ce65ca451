#pragma once

// The seams of a program on the Linux host, as the real programs have them,
// with every line and privileged run no request stands for collected, so a
// scenario can insist there were none.
#include "machine/CommandRecogniser.h"
#include "machine/Machine.h"
#include "machine/MachineRunner.h"
#include "platform/AuthorizationShell.h"
#include "platform/CommandRunner.h"

#include <QStringList>
#include <memory>

namespace LinuxHostSeams {

class Runner : public CommandRunner {
public:
    Runner(Machine& machine, QStringList& unknown) : m_runner(machine), m_unknown(unknown) {}
    void Execute(const QString& commandLine) override
    {
        if (!CommandRecogniser::shell(commandLine))
            m_unknown << commandLine;
        m_runner.Execute(commandLine);
    }
    QString Result() const override { return m_runner.Result(); }

private:
    MachineCommandRunner m_runner;
    QStringList& m_unknown;
};

// Every run is authorized: the agent runs as root.
class Services : public AuthorizationServices {
public:
    Services(Machine& machine, QStringList& unknown) : m_machine(machine), m_unknown(unknown) {}
    std::unique_ptr<AuthorizationShell> newShell() override { return std::make_unique<OwningAuthorizationShell>(*this); }
    qint64 create() override { return 1; }
    bool isHeld(qint64 reference) const override { return reference == 1; }
    bool run(qint64, const QString& tool, const QStringList& args, QString& output) override
    {
        if (!CommandRecogniser::privileged(tool, args))
            m_unknown << tool + QLatin1Char(' ') + args.join(QLatin1Char(' '));
        const ToolOutcome outcome = runPrivileged(m_machine, tool, args);
        output = outcome.output;
        return outcome.executed;
    }

private:
    Machine& m_machine;
    QStringList& m_unknown;
};

}  // namespace LinuxHostSeams
