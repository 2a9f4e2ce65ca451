/*
 * Holds which program this process is; the agent until set.
 */
#include "model/Program.h"

namespace {
Methods::Program g_program = Methods::Program::Agent;
}

namespace Methods {
void setProgram(Program p) { g_program = p; }
Program program() { return g_program; }
}  // namespace Methods
