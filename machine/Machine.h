#pragma once

#include "machine/MachineRequest.h"

// A machine that carries out the system's requests: the simulated machine
// acting on its model, or the Linux host acting on a Linux desktop. Answers
// are the texts the old tools printed for the request (standard error
// included for shell requests), so the programs read them as they always did.
class Machine {
public:
    virtual ~Machine() = default;
    virtual QString answer(const Request::Shell& request) = 0;
    virtual ToolOutcome answer(const Request::Privileged& request) = 0;
};
