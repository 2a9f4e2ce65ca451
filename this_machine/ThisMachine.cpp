/*
 * Holds the machine the real programs act on: a LinuxHost when built with NIGHTFOLD_MACHINE_LINUX,
 * otherwise none. Without it, paths pass through unchanged and the seams carry only the root
 * folder.
 */
#include "this_machine/ThisMachine.h"

#include "machine/MachineRunner.h"
#include "platform/SystemPaths.h"

#ifdef NIGHTFOLD_MACHINE_LINUX
#include "linux_host/LinuxHost.h"
#endif

ThisMachine::ThisMachine()
{
#ifdef NIGHTFOLD_MACHINE_LINUX
    m_machine = std::make_unique<LinuxHost>(LinuxHostConfig::real());
#endif
}

ThisMachine::~ThisMachine() = default;

QString ThisMachine::systemPathOf(const QString& realPath) const
{
#ifdef NIGHTFOLD_MACHINE_LINUX
    return SystemPaths::systemPathOfPlace(realPath, LinuxHost::places());
#else
    return realPath;
#endif
}

Seams ThisMachine::seams() const
{
    Seams seams{.rootFolder = QStringLiteral("/")};
    if (Machine* machine = m_machine.get()) {
        // The runner factory keeps a raw pointer to the machine and makes a new runner on each
        // call, so it must not be called after this ThisMachine is gone.
        seams.commandRunner = [machine] { return std::make_unique<MachineCommandRunner>(*machine); };
#ifdef NIGHTFOLD_MACHINE_LINUX
        seams.places = LinuxHost::places();
#endif
    }
    return seams;
}
