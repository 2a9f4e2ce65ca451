#pragma once

#include "machine/MachineRequest.h"
#include "sim/MachineState.h"

#include <QMap>
#include <QString>
#include <functional>

// Carries out the privileged runs on the simulated machine, as the tools
// would as the superuser. Like the real runner, only standard output comes
// back; what a tool would print on standard error is kept apart for the log.
class PrivilegedTools {
public:
    // runAgent runs one agent pass; false when the installed agent is missing.
    PrivilegedTools(MachineState& state, std::function<bool()> runAgent) : m_state(state), m_runAgent(std::move(runAgent)) {}

    ToolOutcome answer(const Request::Privileged& request);

private:
    ToolOutcome carryOut(const Request::Echo& request);
    ToolOutcome carryOut(const Request::Copy& request);
    ToolOutcome carryOut(const Request::Remove& request);
    ToolOutcome carryOut(const Request::ChangeOwner& request);
    ToolOutcome carryOut(const Request::ChangeMode& request);
    ToolOutcome carryOut(const Request::StopAgents&);
    ToolOutcome carryOut(const Request::ReadFile& request);
    ToolOutcome carryOut(const Request::Touch& request);
    ToolOutcome carryOut(const Request::RunAgent&);
    // chown/chmod are only noted, never applied to real files.
    static ToolOutcome recordAttribute(QMap<QString, QString>& attributes, const QString& tool, const QString& value, const QString& path);

    MachineState& m_state;
    std::function<bool()> m_runAgent;
};
