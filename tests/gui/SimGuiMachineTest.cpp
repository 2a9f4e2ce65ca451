// "nightfold-sim gui DIR": the application runs as a person logged in at
// the machine, who leaves it as he found it.
#include "platform/CommandRunner.h"
#include "platform/SystemPaths.h"
#include "settings_app/app/SettingsMethods.h"
#include "sim/MachineJson.h"
#include "sim/SimError.h"
#include "sim/StartupItemInstaller.h"
#include "sim/gui/SimGuiMachine.h"
#include "tests/support/CoreFixture.h"

#include <QImageReader>
#include <QProcess>

namespace {
class SimGuiMachineTest : public CoreFixture {
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        ASSERT_TRUE(folder.isValid());
        // As "nightfold-sim init" leaves a machine: the agent installed below it.
        const ScopedSeams machineRoot({.rootFolder = folder.path()});
        SimulatedMachine m;
        ASSERT_NO_THROW(StartupItemInstaller::install(m, QStringLiteral(NIGHTFOLD_STARTUP_DIR)));
        m.addAccount(QStringLiteral("bob"), QStringLiteral("Bob Smith"));
        m.addAccount(QStringLiteral("alice"), QStringLiteral("Alice Admin"));
        m.addAccount(QStringLiteral("carol"), QStringLiteral("Carol"));
        m.addAdmin(QStringLiteral("alice"));
        m.addAdmin(QStringLiteral("carol"));
        m.logIn(QStringLiteral("bob"));
        m.save(folder.path());
    }

    void TearDown() override
    {
        Methods::setApplicationFolder(QString());
        CoreFixture::TearDown();
    }

    static QString whoAmI()
    {
        auto runner = CommandRunner::create();
        runner->Execute(QStringLiteral("who am i"));
        return runner->Result().section(QLatin1Char(' '), 0, 0);
    }

    MachineState saved() const { return MachineJson::load(folder.path()); }
    bool loggedIn(const char* name) const { return saved().findLogin(QLatin1String(name)) != nullptr; }
    QString frontUser() const
    {
        const MachineState state = saved();
        return state.front == FrontKind::User ? state.frontUser : QString();
    }

    QTemporaryDir folder;
};
}  // namespace

TEST_F(SimGuiMachineTest, RunsAsTheFirstAdministratorAndLeavesTheMachineAsItWas)
{
    SimGuiMachine gui(folder.path(), QStringLiteral("/no/nightfold-sim"));
    gui.open();
    EXPECT_EQ(gui.user(), QStringLiteral("alice"));  // root, listed first, logs in to no desktop
    EXPECT_EQ(whoAmI(), QStringLiteral("alice"));
    EXPECT_TRUE(gui.machine().isLoggedIn(QStringLiteral("bob")));
    // The machine's pictures, and none of the application's own.
    for (const QString& picture : SimulatedMachine::stockPictures())
        EXPECT_TRUE(QImageReader::imageFormat(SystemPaths::resolve(picture)) == "tiff"
                    || QImageReader::imageFormat(SystemPaths::resolve(picture)) == "jpeg")
            << picture.toStdString();
    gui.close();

    EXPECT_FALSE(loggedIn("alice"));
    EXPECT_EQ(frontUser(), QStringLiteral("bob"));
    EXPECT_TRUE(saved().events.isEmpty());
}

TEST_F(SimGuiMachineTest, RunsAsTheAccountNamedAndRefusesOneTheMachineLacks)
{
    const QString rootBefore = SystemPaths::root();
    for (const char* name : {"carol", "bob"}) {
        SCOPED_TRACE(name);
        SimGuiMachine gui(folder.path(), QStringLiteral("/no/nightfold-sim"));
        gui.open(QLatin1String(name));
        EXPECT_EQ(whoAmI(), QLatin1String(name));
        gui.close();
        EXPECT_TRUE(loggedIn("bob"));  // bob's own login stays
        EXPECT_FALSE(loggedIn("carol"));
        EXPECT_EQ(frontUser(), QStringLiteral("bob"));
    }
    SimGuiMachine gui(folder.path(), QStringLiteral("/no/nightfold-sim"));
    EXPECT_THROW(gui.open(QStringLiteral("zed")), SimError);
    EXPECT_EQ(SystemPaths::root(), rootBefore);
}

TEST_F(SimGuiMachineTest, WithoutAnAdministratorToBeNobodyIsLoggedIn)
{
    MachineState state = saved();
    state.adminGroup.set(QStringLiteral("users"), QStringLiteral("root"));
    MachineJson::save(state, folder.path());
    SimGuiMachine gui(folder.path(), QStringLiteral("/no/nightfold-sim"));
    gui.open();
    EXPECT_EQ(gui.user(), QString());
    EXPECT_EQ(whoAmI(), QStringLiteral("bob"));  // the machine as it is: bob at his desktop
    gui.close();
}

// A machine copied as a whole opens on an agent that is current: the copy
// dates its files anew, or keeps them, to a fraction of a second.
TEST_F(SimGuiMachineTest, ACopiedMachineOpensOnACurrentAgent)
{
    {
        SimGuiMachine gui(folder.path(), QStringLiteral("/no/nightfold-sim"));
        gui.open();  // lays the agent's folder beside the application
        gui.close();
    }
    QTemporaryDir copies;
    ASSERT_TRUE(copies.isValid());
    for (const char* option : {"-r", "-a"}) {
        SCOPED_TRACE(option);
        const QString copy = copies.filePath(QStringLiteral("copy") + QLatin1String(option));
        ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QLatin1String(option), folder.path(), copy}), 0);
        SimGuiMachine gui(copy, QStringLiteral("/no/nightfold-sim"));
        gui.open();
        EXPECT_TRUE(Methods::isAgentInstalled());
        EXPECT_FALSE(Methods::agentNeedsUpdating());
        gui.close();
    }
}
