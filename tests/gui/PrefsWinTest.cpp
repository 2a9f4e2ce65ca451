/*
 * Tests for the preferences window of the settings application, run on a simulated machine. Each
 * test opens the window through its single instance, changes the After menu and the boxes, and
 * closes it. It then reads the stored preferences, often after restart() reloads them from the
 * settings file the way a new process would. Whether closing writes anything depends on
 * AppGlobals::savedAuthorization: with rights held the close saves, and at zero nothing is stored.
 * TearDown clears the rights before closing any leftover window and flushes deferred deletes, so
 * no test sees the previous test's window.
 */
#include "tests/unit/sim/SimMachineFixture.h"

#include "model/EasyPrefs.h"
#include "model/Globals.h"
#include "model/NightfoldUser.h"
#include "model/Program.h"
#include "model/Schedule.h"
#include "model/SettingsFile.h"
#include "platform/SystemPaths.h"
#include "settings_app/app/AppGlobals.h"
#include "settings_app/app/SettingsMethods.h"
#include "settings_app/controls/AuthenticateButton.h"
#include "settings_app/windows/MainWin.h"
#include "settings_app/windows/PrefsWin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QStackedWidget>

namespace {
// The settings application on the machine, an administrator's rights held,
// the settings read: alice, bob and carol are the managed users.
class PrefsWinTest : public SimMachineFixture {
protected:
    void SetUp() override
    {
        SimMachineFixture::SetUp();
        Methods::setProgram(Methods::Program::SettingsApplication);
        Methods::ReadPrefs();
        // Everything below relies on three managed users: each has three schedules, giving the
        // nine actions that the tests compare against.
        ASSERT_EQ(Globals::userCount(), 3);
        // Holds rights by accepting a prompt, so closing the window saves; tests that must not
        // save set this back to zero themselves.
        AppGlobals::savedAuthorization = machine.authorization().prompt();
    }

    void TearDown() override
    {
        if (PrefsWin* prefs = PrefsWin::existing()) {
            AppGlobals::savedAuthorization = 0;  // closing would save
            prefs->close();
        }
        // Runs the window's pending deletion now, so PrefsWin::existing() is null when the next
        // test starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SimMachineFixture::TearDown();
    }

    static PrefsWin* openPrefs()
    {
        // Creates the window, or returns the one already open; the first test checks that a second
        // call gives the same window.
        PrefsWin* prefs = PrefsWin::instance();
        prefs->show();
        return prefs;
    }

    static void closePrefs(PrefsWin* prefs)
    {
        prefs->close();
        // Flushing the deferred delete makes closing complete, so the next openPrefs() builds a
        // new window from the stored preferences.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The application started again: what the settings file holds.
    void restart()
    {
        // Carries the held rights across the reset, so a window opened after the restart still
        // saves when it closes.
        const qint64 rights = AppGlobals::savedAuthorization;
        AppGlobals::resetForNewProcess();
        Methods::ReadPrefs();
        AppGlobals::savedAuthorization = rights;
    }

    static QStringList everyAction()
    {
        QStringList actions;
        // Users are indexed from 1 to userCount(); each contributes Today, Weekdays and Weekends
        // in that order, and a missing schedule shows as "(none)".
        for (int i = 1; i <= Globals::userCount(); ++i)
            for (const auto& schedule : {Globals::Users[i]->Today, Globals::Users[i]->Weekdays, Globals::Users[i]->Weekends})
                actions << (schedule ? schedule->Action : QStringLiteral("(none)"));
        return actions;
    }

    static void setEveryAction(const QString& action)
    {
        // Unlike everyAction(), this dereferences every schedule, so each user must have all
        // three.
        for (int i = 1; i <= Globals::userCount(); ++i)
            for (const auto& schedule : {Globals::Users[i]->Today, Globals::Users[i]->Weekdays, Globals::Users[i]->Weekends})
                schedule->Action = action;
    }
};

TEST_F(PrefsWinTest, AFreshStoreShowsEveryBoxCheckedAndSleep)
{
    PrefsWin* prefs = openPrefs();
    EXPECT_TRUE(prefs->isVisible());
    EXPECT_EQ(prefs->windowTitle(), "Preferences");
    EXPECT_EQ(PrefsWin::instance(), prefs);  // a second "Preferences..." finds the same window
    // A fresh store shows Sleep, with every box checked and the switching box usable.
    EXPECT_EQ(prefs->AfterMenu->currentText(), "Sleep");
    EXPECT_TRUE(prefs->warnBox->isChecked());
    EXPECT_TRUE(prefs->countBox->isChecked());
    EXPECT_TRUE(prefs->WeekendBox->isChecked());
    EXPECT_TRUE(prefs->SwitchBox->isChecked());
    EXPECT_TRUE(prefs->SwitchBox->isEnabled());
}

TEST_F(PrefsWinTest, AfterMenuShowsSleepBeforeShutDownAndReadsTheKeysInAnyCase)
{
    struct Case {
        const char* sleep;     // stored value of PrefKeys::sleepOnLogOut, nullptr: absent
        const char* shutdown;  // stored value of PrefKeys::shutdownOnLogOut
        const char* shown;
    };
    // The sleep key wins unless it reads "false", and an absent key counts as true: {nullptr,
    // "false"} shows Sleep. With sleep "false", the shutdown key decides, so {"false", "false"}
    // shows "Leave Mac on". Writing the shutdown key upper-cased checks that its lookup ignores
    // case.
    const Case cases[] = {
        {"true", "true", "Sleep"},          {"true", nullptr, "Sleep"},    {nullptr, "false", "Sleep"},
        {"false", nullptr, "Shut down"},    {"false", "true", "Shut down"}, {"false", "false", "Leave Mac on"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sleep ? c.sleep : "-") + "/" + (c.shutdown ? c.shutdown : "-"));
        // Each case starts from an empty store, so keys from the previous case cannot leak into
        // it.
        EasyPrefs::clear();
        // Stored the way the window writes them and the agent reads them.
        if (c.sleep)
            EasyPrefs::SetPrefString(PrefKeys::sleepOnLogOut.name, QLatin1String(c.sleep));
        if (c.shutdown)
            EasyPrefs::SetPrefString(PrefKeys::shutdownOnLogOut.name.toUpper(), QLatin1String(c.shutdown));
        PrefsWin* prefs = openPrefs();
        EXPECT_EQ(prefs->AfterMenu->currentText(), c.shown);
        // Zero rights keep this close from writing the case's values back; the rights are taken
        // again before the next case.
        AppGlobals::savedAuthorization = 0;  // close without saving
        closePrefs(prefs);
        AppGlobals::savedAuthorization = machine.authorization().prompt();
    }
}

TEST_F(PrefsWinTest, ClosingSavesEveryChoiceAndTheSwitchingActionOfEverySchedule)
{
    struct Case {
        bool switching;
        const char* action;
    };
    for (const Case& c : {Case{true, "Switch Out"}, Case{false, "Log Out"}}) {
        SCOPED_TRACE(c.action);
        // Starts every schedule on the opposite action, so the expected result can only come from
        // the close rewriting all nine: switching gives "Switch Out", otherwise "Log Out".
        setEveryAction(c.switching ? QStringLiteral("Log Out") : QStringLiteral("Switch Out"));
        PrefsWin* prefs = openPrefs();
        prefs->AfterMenu->setCurrentIndex(PrefsWin::LeaveMacOn);
        prefs->warnBox->setChecked(false);
        prefs->countBox->setChecked(true);
        prefs->WeekendBox->setChecked(false);
        prefs->SwitchBox->setChecked(c.switching);
        closePrefs(prefs);

        restart();
        // Each default is the opposite of the expected value, so a missing key fails the check
        // instead of passing.
        EXPECT_FALSE(EasyPrefs::GetPrefBoolean(PrefKeys::sleepOnLogOut.name, true));
        EXPECT_FALSE(EasyPrefs::GetPrefBoolean(PrefKeys::shutdownOnLogOut.name, true));
        EXPECT_FALSE(EasyPrefs::GetPrefBoolean(PrefKeys::showWarning.name, true));
        EXPECT_TRUE(EasyPrefs::GetPrefBoolean(PrefKeys::displayCountdown.name, false));
        EXPECT_FALSE(EasyPrefs::GetPrefBoolean(PrefKeys::realWeekends.name, true));
        EXPECT_EQ(EasyPrefs::GetPrefBoolean(PrefKeys::useSwitching.name, !c.switching), c.switching);
        EXPECT_EQ(everyAction(), QStringList(9, QLatin1String(c.action)));

        prefs = openPrefs();
        // Reopening after the restart shows the window reading back what it saved.
        EXPECT_EQ(prefs->AfterMenu->currentText(), "Leave Mac on");
        EXPECT_EQ(prefs->SwitchBox->isChecked(), c.switching);
        closePrefs(prefs);
    }
}

TEST_F(PrefsWinTest, WithoutTheSwitchingToolTheBoxIsOffAndEveryoneIsLoggedOut)
{
    // Without the switching tool, a stored true is overridden: the box is shown unchecked and
    // disabled, and closing stores false and sets every schedule to log out.
    machine.setCGSessionPresent(false);
    EasyPrefs::SetPrefBoolean(PrefKeys::useSwitching.name, true);
    setEveryAction(QStringLiteral("Switch Out"));
    PrefsWin* prefs = openPrefs();
    EXPECT_FALSE(prefs->SwitchBox->isChecked());
    EXPECT_FALSE(prefs->SwitchBox->isEnabled());
    EXPECT_FALSE(prefs->switchStatic->isEnabled());
    closePrefs(prefs);
    EXPECT_FALSE(EasyPrefs::GetPrefBoolean(PrefKeys::useSwitching.name, true));
    EXPECT_EQ(everyAction(), QStringList(9, QStringLiteral("Log Out")));
}

TEST_F(PrefsWinTest, RightsGivenUpBeforeClosingSaveNothing)
{
    for (const bool rightsHeld : {true, false}) {
        SCOPED_TRACE(rightsHeld ? "rights held" : "rights given up");
        // Removing the settings file and reloading ensures that the file exists afterwards only if
        // this close wrote it.
        QFile::remove(SystemPaths::resolve(SystemPaths::settingsFile));
        AppGlobals::resetForNewProcess();
        Methods::ReadPrefs();
        AppGlobals::savedAuthorization = machine.authorization().prompt();
        setEveryAction(QStringLiteral("Log Out"));
        PrefsWin* prefs = openPrefs();
        prefs->warnBox->setChecked(false);
        if (!rightsHeld)
            AppGlobals::savedAuthorization = 0;  // the main window was locked meanwhile
        closePrefs(prefs);
        EXPECT_EQ(systemFileExists(SystemPaths::settingsFile), rightsHeld);
        EXPECT_EQ(EasyPrefs::GetPrefBoolean(PrefKeys::showWarning.name, true), !rightsHeld);
        // With rights held, the close applies the switching box (checked in a fresh store), so the
        // schedules move from "Log Out" to "Switch Out".
        EXPECT_EQ(everyAction().contains(QStringLiteral("Switch Out")), rightsHeld);
    }
}

TEST_F(PrefsWinTest, WithoutRightsOpeningAsksAndARefusalClosesTheWindowAtOnce)
{
    AppGlobals::savedAuthorization = 0;
    machine.setPromptAnswer(PromptAnswer::Cancel);
    // A refused prompt first confirms that no rights are held before the loop starts.
    EXPECT_FALSE(Methods::Authorize());
    ASSERT_EQ(AppGlobals::savedAuthorization, 0);
    for (const PromptAnswer answer : {PromptAnswer::Cancel, PromptAnswer::Accept}) {
        const bool accepted = answer == PromptAnswer::Accept;
        SCOPED_TRACE(accepted ? "accepted" : "cancelled");
        machine.setPromptAnswer(answer);
        const int promptsBefore = machine.promptCount();
        const int prefsBefore = EasyPrefs::count();
        PrefsWin* prefs = openPrefs();
        // Opening without rights prompts exactly once. A refusal leaves no window, no stored
        // preferences and no settings file.
        EXPECT_EQ(machine.promptCount(), promptsBefore + 1);
        EXPECT_EQ(PrefsWin::existing() != nullptr, accepted);
        EXPECT_EQ(AppGlobals::savedAuthorization != 0, accepted);
        if (accepted) {
            EXPECT_TRUE(prefs->isVisible());
            closePrefs(prefs);
        } else {
            EXPECT_EQ(EasyPrefs::count(), prefsBefore);
            EXPECT_FALSE(systemFileExists(SystemPaths::settingsFile));
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Locking the main window gives the rights up: the open preferences are
// saved first, as closing them would, and the window goes with the rights.
TEST_F(PrefsWinTest, LockingTheMainWindowSavesTheOpenPreferences)
{
    // A no-op tick wait and a zero resize duration let the lock finish within the call, with no
    // timers to wait for.
    AuthenticateButton::setTickWait([] {});
    MainWin::setResizeDuration(0);
    MainWin* main = MainWin::instance();
    main->show();
    main->AuthenticateButton1->forceStatus(false);
    main->AuthenticateButton1->Change(false);
    PrefsWin* prefs = openPrefs();
    prefs->warnBox->setChecked(false);
    prefs->AfterMenu->setCurrentIndex(PrefsWin::ShutDown);

    // Locking through the second button saves the open preferences, drops the rights, switches the
    // settings panel to page 1 and closes the window.
    main->AuthenticateButton2->ActionMethod();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(main->SettingsPanel->currentIndex(), 1);
    EXPECT_EQ(AppGlobals::savedAuthorization, 0);
    EXPECT_EQ(PrefsWin::existing(), nullptr);
    restart();
    EXPECT_FALSE(EasyPrefs::GetPrefBoolean(PrefKeys::showWarning.name, true));
    EXPECT_TRUE(EasyPrefs::GetPrefBoolean(PrefKeys::shutdownOnLogOut.name, false));

    delete main;
    // Restores the default tick wait so later tests keep the normal timing.
    AuthenticateButton::setTickWait(nullptr);
}
}  // namespace
