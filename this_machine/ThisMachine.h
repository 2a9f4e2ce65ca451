#pragma once

#include "platform/Seams.h"

#include <QString>
#include <memory>

class Machine;

// The machine the real programs act on, fixed when they are built
// (NIGHTFOLD_MACHINE): the Linux host answering the system's command lines, or
// the old OS's own shell. Tests and nightfold-sim use the simulated machine
// instead and never build this.
class ThisMachine {
public:
    ThisMachine();
    ~ThisMachine();
    ThisMachine(const ThisMachine&) = delete;
    ThisMachine& operator=(const ThisMachine&) = delete;

    // The shell, the root folder and the places of this machine, for the
    // program's ScopedSeams; the machine must outlive them.
    Seams seams() const;
    // The system path a real path of this machine stands for (a program's
    // own folder, for one).
    QString systemPathOf(const QString& realPath) const;
    // Null when the programs talk to the old OS's shell.
    Machine* machine() const { return m_machine.get(); }

private:
    std::unique_ptr<Machine> m_machine;
};
