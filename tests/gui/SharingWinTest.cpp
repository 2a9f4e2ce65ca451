/*
 * Tests the sharing window on the simulated machine, running as the settings application with its
 * preferences read and an authorization from the machine's prompt saved in SetUp. TearDown makes
 * StoreSharing forget its state and clears the saved authorization before the fixture's own
 * teardown. A fresh SharingWin is built for each check so it shows the state at that moment.
 * apply() hands the window's choices to StoreSharing, and Methods::SavePrefs writes them and
 * leaves StoreSharing::lastProblem describing what the store received.
 */
#include "tests/unit/sim/SimMachineFixture.h"

#include "model/EasyPrefs.h"
#include "model/Globals.h"
#include "model/Program.h"
#include "model/SettingsFile.h"
#include "settings_app/app/AppGlobals.h"
#include "settings_app/app/SettingsMethods.h"
#include "settings_app/app/StoreSharing.h"
#include "settings_app/windows/SharingWin.h"
#include "share/MachineCredentials.h"
#include "share/SharePrefs.h"
#include "share/SharedPass.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

// The sharing window: on and off, the store's line without its password, and
// what the agent last found.
class SharingWinTest : public SimMachineFixture {
protected:
    void SetUp() override
    {
        SimMachineFixture::SetUp();
        Methods::setProgram(Methods::Program::SettingsApplication);
        Methods::ReadPrefs();
        // The saved authorization lets the saves in the tests write system files.
        AppGlobals::savedAuthorization = machine.authorization().prompt();
    }
    void TearDown() override
    {
        StoreSharing::forget();
        AppGlobals::savedAuthorization = 0;
        SimMachineFixture::TearDown();
    }
};

TEST_F(SharingWinTest, ShowsWhetherTheAgentFoundTheStore)
{
    EXPECT_TRUE(SharingWin().AgentStatic->text().contains(QStringLiteral("counts alone")));
    // install returns an error text, and an empty one means the credentials were installed.
    ASSERT_EQ(MachineCredentials::install(QStringLiteral("host=db user=nightfold_m_a password=p")).toStdString(), "");
    EXPECT_TRUE(SharingWin().AgentStatic->text().contains(QStringLiteral("not reached the store yet")));
    // The state file is written with storeAway true and then false, and only the true case shows
    // the away text.
    for (const bool away : {true, false}) {
        ShareState state;
        state.storeAway = away;
        writeSystemFile(SharedPass::stateFile, state.toJson());
        EXPECT_EQ(SharingWin().AgentStatic->text().contains(QStringLiteral("The store is away")), away);
    }
}

TEST_F(SharingWinTest, TurnsSharingOnAndOffAndNeverKeepsThePassword)
{
    {
        // The window lives in its own scope and is destroyed before the checks, showing that the
        // choices live on in StoreSharing rather than in the window.
        SharingWin window;
        EXPECT_FALSE(window.ShareBox->isChecked());
        window.ShareBox->setChecked(true);
        window.LineField->setText(QStringLiteral("host=127.0.0.1 port=1 dbname=nf user=teacher password=secret"));
        StoreSharing::setPassword(QStringLiteral("secret"));  // as if typed when asked
        window.apply();
    }
    EXPECT_TRUE(StoreSharing::enabled());
    for (const char* kept : {"host=127.0.0.1", "port=1", "dbname=nf", "user=teacher"})
        EXPECT_TRUE(StoreSharing::adminLine().contains(QLatin1String(kept))) << kept;
    // The admin line keeps every part except the password.
    EXPECT_FALSE(StoreSharing::adminLine().contains(QStringLiteral("secret")));

    // A save writes the file; the store (nobody at port 1) is said to be behind.
    EXPECT_TRUE(Methods::SavePrefs());
    EXPECT_TRUE(StoreSharing::lastProblem().contains(QStringLiteral("cannot reach"))) << StoreSharing::lastProblem().toStdString();
    EXPECT_FALSE(readSystemFile(QStringLiteral("/etc/nightfold.conf")).contains("secret"));
    EXPECT_TRUE(readSystemFile(QStringLiteral("/etc/nightfold.conf")).contains("teacher"));

    // Locked again: the password is gone, and a save says the store did not get it.
    Methods::DropRights();
    // Dropping rights forgets the password; a new prompt gives rights back for the save, but
    // without the password lastProblem says the settings stay on this computer.
    EXPECT_FALSE(StoreSharing::hasPassword());
    AppGlobals::savedAuthorization = machine.authorization().prompt();
    EXPECT_TRUE(Methods::SavePrefs());
    EXPECT_TRUE(StoreSharing::lastProblem().contains(QStringLiteral("this computer only")));

    SharingWin window;
    EXPECT_TRUE(window.ShareBox->isChecked());
    window.ShareBox->setChecked(false);
    window.apply();
    EXPECT_FALSE(StoreSharing::enabled());
    EXPECT_TRUE(Methods::SavePrefs());
    // With sharing off, a save reports no problem at all.
    EXPECT_EQ(StoreSharing::lastProblem().toStdString(), "");
}
