// The machine the real programs are built for. Nothing here reaches the real
// host: only a line no request stands for is issued, and that is refused
// before any machine sees it.
#include "linux_host/LinuxHost.h"
#include "platform/CommandRunner.h"
#include "platform/SystemPaths.h"
#include "tests/support/QStringPrinter.h"
#include "this_machine/ThisMachine.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {
#ifndef NIGHTFOLD_MACHINE_LINUX
TEST(ThisMachineTest, BuiltForTheOldSystemTheProgramsUseItsShell)
{
    const ThisMachine machine;
    EXPECT_EQ(machine.machine(), nullptr);
    EXPECT_FALSE(machine.seams().commandRunner);
}
#else
TEST(ThisMachineTest, TheRealProgramsTalkToTheLinuxHostAndNeverToAShell)
{
    const ThisMachine machine;
    ASSERT_NE(machine.machine(), nullptr);
    const Seams seams = machine.seams();
    ASSERT_TRUE(seams.commandRunner);
    EXPECT_EQ(seams.rootFolder, QStringLiteral("/"));

    ASSERT_TRUE(seams.places.has_value());
    EXPECT_EQ(*seams.places, LinuxHost::places());

    // Shell syntax is no command of the system's: refused, never run.
    const auto runner = seams.commandRunner();
    runner->Execute(QStringLiteral("echo owned > /tmp/nightfold-this-machine-test"));
    EXPECT_EQ(runner->Result(), QStringLiteral("sh: 1: echo: not found\n"));
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/nightfold-this-machine-test")));

    // The agent's own folder on Linux stands for the old system's.
    EXPECT_EQ(machine.systemPathOf(QStringLiteral("/var/lib/nightfold/StartupItems/NightfoldStartup")),
              SystemPaths::startupItemsFolder + QStringLiteral("/NightfoldStartup"));
}
#endif
}  // namespace
