// "nightfold-sim gui DIR" started where no window can be shown: the machine
// is checked first, then one line says why, status 2, and no Qt abort.
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// status stays -1 when the program did not end in time; out and err are then empty.
struct Finished {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

Finished runSim(const QStringList& arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The display variables are removed, so no window can be shown whatever session runs the
    // tests.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    QProcess sim;
    sim.setProcessEnvironment(environment);
    sim.start(QStringLiteral(NIGHTFOLD_SIM_PROGRAM), arguments);
    if (!sim.waitForFinished(20000)) {
        sim.kill();
        sim.waitForFinished();
        ADD_FAILURE() << "nightfold-sim did not end";
        return {};
    }
    // An abnormal end is shifted by 128, as a shell reports a signal, so a crash cannot pass for
    // status 2.
    if (sim.exitStatus() != QProcess::NormalExit)
        return {128 + sim.exitCode(), sim.readAllStandardOutput(), sim.readAllStandardError()};
    return {sim.exitCode(), sim.readAllStandardOutput(), sim.readAllStandardError()};
}

TEST(SimGuiNoDisplayTest, TheMachineIsCheckedFirstThenTheDisplayInOneLine)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The subfolder m is never created, so the first gui run finds no machine.
    const QString dir = folder.filePath(QStringLiteral("m"));

    const Finished noMachine = runSim({QStringLiteral("gui"), dir});
    EXPECT_EQ(noMachine.status, 2);
    EXPECT_EQ(noMachine.err, QStringLiteral("nightfold-sim: no machine in %1 (make one with: nightfold-sim init %1)\n").arg(dir).toUtf8());
    EXPECT_EQ(noMachine.out, "");

    // init makes the machine, so the second gui run gets past the machine check and stops at the
    // display.
    ASSERT_EQ(runSim({QStringLiteral("init"), dir}).status, 0);
    const Finished noDisplay = runSim({QStringLiteral("gui"), dir});
    EXPECT_EQ(noDisplay.status, 2);
    EXPECT_EQ(noDisplay.err, "nightfold-sim: gui needs a desktop session (no display found); pass and run need none\n");
    EXPECT_EQ(noDisplay.out, "");
}
}  // namespace
