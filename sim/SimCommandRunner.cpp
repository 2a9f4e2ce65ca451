/*
 * Sends each command line to the simulated machine and keeps what it prints.
 */
#include "sim/SimCommandRunner.h"

#include "sim/SimulatedMachine.h"

void SimCommandRunner::Execute(const QString& commandLine) { m_result = m_machine.runShell(commandLine); }
