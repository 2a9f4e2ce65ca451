/*
 * Drives the window that installs or removes the agent, on the simulated machine of
 * AppMachineFixture with a new SettingsApp for each test. open() shows the window that
 * EnablerWindow::instance() returns, and each test then reads the window's label, button and
 * Timer1. A click on the button asks for a password and does the install or removal at once, then
 * starts the single-shot Timer1. Timer1_Action finishes the change: it sets
 * AppGlobals::agentInstalled and either replaces the window with the main window or shows the new
 * status. The tests call Timer1_Action themselves instead of waiting out its interval.
 */
#include "settings_app/app/AppGlobals.h"
#include "settings_app/windows/EnablerWindow.h"
#include "settings_app/windows/MainWin.h"
#include "settings_app/windows/SettingsApp.h"
#include "tests/gui/AppMachineFixture.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {
const QString kReady = QStringLiteral(
    "The Nightfold Agent is ready to enforce your rules for all users, even after you quit the Nightfold Application.");
const QString kNotEnabled =
    QStringLiteral("The Nightfold Agent is not enabled. Click the button below to install it and begin using Nightfold.");
const QString kDisabled = QStringLiteral(
    "Nightfold is now disabled. You can uninstall completely by throwing the Nightfold application in the trash.");
const QString kOutdated = QStringLiteral(
    "The Nightfold Agent is outdated and needs to be upgraded. Click the button to install the new agent.");

class EnablerWindowTest : public AppMachineFixture {
protected:
    void SetUp() override
    {
        AppMachineFixture::SetUp();
        // The application is built after the base fixture has prepared the machine, so it starts
        // on folders and accounts that already exist.
        app = std::make_unique<SettingsApp>();
    }
    void TearDown() override
    {
        AppMachineFixture::TearDown();
        app.reset();
    }

    // The window as it opens (its status shown, the button enabled).
    EnablerWindow* open()
    {
        EnablerWindow* window = EnablerWindow::instance();
        window->show();
        return window;
    }

    std::unique_ptr<SettingsApp> app;
};

TEST_F(EnablerWindowTest, OpensCentredWithItsLayout)
{
    EnablerWindow* window = open();
    EXPECT_EQ(window->windowTitle(), "Nightfold Status");
    EXPECT_EQ(window->centralWidget()->size(), QSize(297, 134));
    EXPECT_EQ(window->StaticText1->geometry(), QRect(17, 14, 262, 55));
    EXPECT_EQ(window->ToggleButton->geometry(), QRect(61, 87, 181, 20));
    EXPECT_TRUE(window->Timer1->isSingleShot());
    EXPECT_EQ(window->Timer1->interval(), 3000);
    EXPECT_FALSE(window->Timer1->isActive());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Centred by integer halves: on a 1920 by 1080 screen, a window 297 wide and 134 high sits at
    // (960 - 148, 540 - 67) = (812, 473).
    EXPECT_EQ(window->pos(), QPoint(screen.width() / 2 - window->width() / 2, screen.height() / 2 - window->height() / 2));
    // A second call to instance() returns the window already open rather than a new one.
    EXPECT_EQ(EnablerWindow::instance(), window);
}

TEST_F(EnablerWindowTest, ShowsTheAgentsStatus)
{
    struct Case {
        const char* name;
        Agent agent;
        bool opening;
        QString caption;
        QString text;
    };
    // Only a current agent gives the turn-off caption. A missing agent reads as not enabled when
    // the window opens but as disabled after a turn-off, while an outdated one reads the same both
    // ways.
    const Case cases[] = {
        {"missing, opening", Agent::Missing, true, "Turn On Nightfold", kNotEnabled},
        {"missing, after turning off", Agent::Missing, false, "Turn On Nightfold", kDisabled},
        {"outdated, opening", Agent::Outdated, true, "Turn On Nightfold", kOutdated},
        {"outdated, after turning on", Agent::Outdated, false, "Turn On Nightfold", kOutdated},
        {"current, opening", Agent::Current, true, "Turn Off Nightfold", kReady},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The installed folder is wiped first so that an agent left by the case before cannot
        // decide this case's status.
        QDir(SystemPaths::resolve(SystemPaths::installedFolder)).removeRecursively();
        prepareAgent(c.agent);
        EnablerWindow* window = open();
        // Disabled beforehand so the check below proves showCurrentStatus enables the button
        // again.
        window->ToggleButton->setEnabled(false);
        window->showCurrentStatus(c.opening);
        EXPECT_EQ(window->ToggleButton->text(), c.caption);
        EXPECT_EQ(window->StaticText1->text(), c.text);
        EXPECT_TRUE(window->ToggleButton->isEnabled());
        EXPECT_TRUE(window->isVisible());
    }
}

TEST_F(EnablerWindowTest, TurningOnInstallsThenOpensTheSettingsInPlaceOfItself)
{
    // Guarded by QPointer because the window deletes itself later; a raw pointer could not show
    // that at the final check.
    QPointer<EnablerWindow> window = open();
    QTest::mouseClick(window->ToggleButton, Qt::LeftButton);

    EXPECT_EQ(machine.promptCount(), 1);
    EXPECT_TRUE(Methods::isAgentInstalled());
    EXPECT_EQ(agentRuns, 1);
    EXPECT_FALSE(window->ToggleButton->isEnabled());
    EXPECT_EQ(window->StaticText1->text(), "Installing Nightfold and turning on...");
    EXPECT_TRUE(window->Timer1->isActive());
    // The global flag waits for Timer1, although the click has already installed the agent.
    EXPECT_FALSE(AppGlobals::agentInstalled);

    // Stopping the timer and calling its action by hand replaces the three-second wait.
    window->Timer1->stop();
    window->Timer1_Action();
    EXPECT_TRUE(AppGlobals::agentInstalled);
    EXPECT_FALSE(window->isVisible());
    ASSERT_NE(MainWin::existing(), nullptr);
    EXPECT_TRUE(MainWin::existing()->isVisible());
    // The window's deletion is deferred, so pending deletions are delivered before the guard is
    // read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

TEST_F(EnablerWindowTest, TurningOffRemovesTheAgentAndClosesTheMainWindow)
{
    prepareAgent(Agent::Current);
    AppGlobals::agentInstalled = true;
    MainWin::instance()->showAndRaise();
    AppGlobals::mainWindowOpen = true;
    EnablerWindow* window = open();
    EXPECT_EQ(window->ToggleButton->text(), "Turn Off Nightfold");

    QTest::mouseClick(window->ToggleButton, Qt::LeftButton);
    EXPECT_EQ(window->StaticText1->text(), "Turning off Nightfold and uninstalling...");
    // As with installing, the removal happens at the click; the timer only reports it.
    EXPECT_FALSE(Methods::isAgentInstalled());

    window->Timer1_Action();
    EXPECT_FALSE(AppGlobals::agentInstalled);
    EXPECT_EQ(window->StaticText1->text(), kDisabled);
    EXPECT_EQ(window->ToggleButton->text(), "Turn On Nightfold");
    EXPECT_TRUE(window->ToggleButton->isEnabled());
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(MainWin::existing() && MainWin::existing()->isVisible());
}

TEST_F(EnablerWindowTest, ACancelledPasswordRequestChangesNothing)
{
    machine.setPromptAnswer(PromptAnswer::Cancel);
    EnablerWindow* window = open();
    const QString before = window->StaticText1->text();

    QTest::mouseClick(window->ToggleButton, Qt::LeftButton);

    EXPECT_EQ(machine.promptCount(), 1);
    // A cancelled prompt stops before any privileged command runs.
    EXPECT_TRUE(machine.privilegedRuns().isEmpty());
    EXPECT_TRUE(window->ToggleButton->isEnabled());
    EXPECT_EQ(window->StaticText1->text(), before);
    EXPECT_FALSE(window->Timer1->isActive());
    EXPECT_FALSE(Methods::isAgentInstalled());
}

TEST_F(EnablerWindowTest, WithoutTheShippedFolderTheWindowReportsTheAgentDisabled)
{
    // Without the startup folder the application ships, the click has nothing to install, and
    // after the timer the window reports the agent disabled with the button ready again.
    QDir(applicationFolder + "/NightfoldStartup").removeRecursively();
    EnablerWindow* window = open();
    QTest::mouseClick(window->ToggleButton, Qt::LeftButton);
    window->Timer1_Action();
    EXPECT_EQ(window->StaticText1->text(), kDisabled);
    EXPECT_EQ(window->ToggleButton->text(), "Turn On Nightfold");
    EXPECT_TRUE(window->ToggleButton->isEnabled());
}
}  // namespace
