/*
 * Covers locking and unlocking the main window, loading a user's schedule into its controls and
 * saving the controls back to the settings file. shownSchedule and selectedLogin report which
 * schedule toggle and which login radio button is down, and fieldText formats a time field, so the
 * checks compare plain numbers and text. Edits stay in the users' schedules in memory until a lock
 * or a close is answered. Save writes the file, Cancel keeps the window unlocked with the edits,
 * and Don't Save drops them.
 */
#include "tests/gui/MainWinFixture.h"

#include "settings_app/app/AppGlobals.h"
#include "settings_app/controls/PopupArrow.h"
#include "settings_app/controls/TimeField.h"
#include "settings_app/windows/ConfirmWin.h"
#include "settings_app/windows/MenuBar1.h"

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

namespace {
// Returns the index of the checked schedule toggle (0 Today, 1 Weekdays, 2 Weekends, as the checks
// on currentSchedule pair them), or -1 if none is checked, and fails the test if two are down.
int shownSchedule(const MainWin* window)
{
    int down = -1;
    for (int i = 0; i < 3; ++i) {
        if (window->scheduleChooser[i]->isChecked()) {
            EXPECT_EQ(down, -1) << "two toggles down";
            down = i;
        }
    }
    return down;
}

// Returns the index of the first checked login radio button, or -1 if none is checked. The cases
// below pair 0 with a forced lock, 1 with any time and 2 with between times.
int selectedLogin(const MainWin* window)
{
    for (int i = 0; i < 3; ++i) {
        if (window->login[i]->isChecked())
            return i;
    }
    return -1;
}

// The window's own height, without a menu bar it may carry.
int contentHeight(const MainWin* window) { return window->centralWidget()->height(); }

// Hours are unpadded and minutes padded to two digits: 7 and 5 give "7:05", 21 and 0 give "21:00".
QString fieldText(const TimeField* field) { return QStringLiteral("%1:%2").arg(field->hour()).arg(field->minute(), 2, 10, QLatin1Char('0')); }
}  // namespace

using MainWinTest = MainWinFixture;

TEST_F(MainWinTest, OpensLockedOnTheStatusPageOfTheUserAtTheDesktop)
{
    writeSettings();
    MainWin* window = openWindow();
    EXPECT_TRUE(AppGlobals::mainWindowOpen);
    EXPECT_EQ(window->currentUser, user("bob"));
    // Page 1 is the status page, shown while locked; the caption timer runs only there.
    EXPECT_EQ(window->SettingsPanel->currentIndex(), 1);
    EXPECT_EQ(contentHeight(window), MainWin::statusPageHeight);
    EXPECT_TRUE(window->CaptionTimer->isActive());
    EXPECT_FALSE(window->isDirty);
    EXPECT_FALSE(window->AuthenticateButton1->Authenticated);
    EXPECT_FALSE(window->AuthenticateButton2->Authenticated);
    EXPECT_EQ(window->UserCaption->text(), "Bob Smith");

    // Unlocking turns to the settings page (index 0), grows the window to that page's height and
    // stops the caption timer.
    unlock(window);
    EXPECT_EQ(window->SettingsPanel->currentIndex(), 0);
    EXPECT_EQ(contentHeight(window), MainWin::settingsPageHeight);
    EXPECT_FALSE(window->CaptionTimer->isActive());
    EXPECT_TRUE(window->AuthenticateButton2->Authenticated);
    EXPECT_FALSE(window->isWindowModified());

    window->close();
    EXPECT_FALSE(AppGlobals::mainWindowOpen);
}

TEST_F(MainWinTest, ARefusedAuthorizationKeepsTheWindowLocked)
{
    writeSettings();
    MainWin* window = openWindow();
    // The password prompt is refused, so the padlock's action must leave everything locked.
    machine.setPromptAnswer(PromptAnswer::Cancel);
    window->AuthenticateButton1->ActionMethod();
    EXPECT_FALSE(window->AuthenticateButton1->Authenticated);
    EXPECT_EQ(window->SettingsPanel->currentIndex(), 1);
    EXPECT_EQ(contentHeight(window), MainWin::statusPageHeight);
}

TEST_F(MainWinTest, OpensOnTheScheduleInForceToday)
{
    struct Case {
        const char* name;
        LocalDateTime day;
        bool custom;
        int toggle;
    };
    // A weekday opens on the weekday toggle and a weekend day on the weekend one, while a custom
    // day opens on Today whatever the day is.
    const Case cases[] = {
        {"Friday", LocalDateTime::fromParts(2026, 12, 11, 12, 0), false, 1},
        {"Saturday", LocalDateTime::fromParts(2026, 12, 12, 12, 0), false, 2},
        {"Sunday with custom settings", LocalDateTime::fromParts(2026, 12, 13, 12, 0), true, 0},
        {"Friday with custom settings", LocalDateTime::fromParts(2026, 12, 11, 12, 0), true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The clock is set before the file is written, because applyTo dates today's schedule from
        // Clock::now.
        clock.set(c.day);
        writeSettings([&] { Rules{.forceLock = true, .custom = c.custom}.applyTo(*user("bob")->Today); });
        MainWin* window = openWindow();
        unlock(window);
        EXPECT_EQ(shownSchedule(window), c.toggle);
        // A pointer comparison: the window edits the user's own schedule object, not a copy.
        EXPECT_EQ(window->currentSchedule, c.toggle == 0 ? user("bob")->Today : c.toggle == 1 ? user("bob")->Weekdays : user("bob")->Weekends);
        delete window;
    }
}

TEST_F(MainWinTest, AnAdministratorIsShownReadOnly)
{
    writeSettings([] { Rules{.forceLock = true}.applyTo(*user("alice")->Weekdays); });
    MainWin* window = openWindow();
    unlock(window);
    show(window, "alice");

    for (QWidget* control : std::initializer_list<QWidget*>{window->login[0], window->login[2], window->NightfoldField, window->UptimeField,
                                                            window->TimeConnector, window->sliderfeedback, window->LimitSlider,
                                                            window->RestrictionsStatic, window->scheduleChooser[0],
                                                            window->scheduleChooser[1], window->scheduleChooser[2]})
        EXPECT_FALSE(control->isEnabled()) << control->metaObject()->className() << " " << control->objectName().toStdString();
    EXPECT_EQ(window->RestrictionsStatic->text(), "Admin user: No restrictions");
    // Her stored rules are not shown: the defaults are.
    EXPECT_EQ(selectedLogin(window), 1);
    // The slider counts half hours (the loading cases map 1.5 hours to 3), so 48 is 24 hours, the
    // unlimited default.
    EXPECT_EQ(window->LimitSlider->value(), 48);
    EXPECT_FALSE(window->isDirty);

    show(window, "carol");
    EXPECT_TRUE(window->login[0]->isEnabled());
    EXPECT_TRUE(window->LimitSlider->isEnabled());
    EXPECT_TRUE(window->scheduleChooser[0]->isEnabled());

    // Saving while she is shown keeps her stored rules.
    window->login[2]->click();
    show(window, "alice");
    ModalAnswers answers({pressButton("Save")});
    lock(window);
    EXPECT_EQ(answers.unanswered(), 0);
    EXPECT_TRUE(stored("carol").Weekdays.NightfoldOn);
    // Her stored forced lock outlives the save, both in the file and in memory.
    EXPECT_TRUE(stored("alice").Weekdays.forceLock);
    EXPECT_TRUE(user("alice")->Weekdays->forceLock);
}

// Run by an account that is no managed user (nobody's desktop in front, or
// root's): nobody to show. The editor stays shut, no error is reported, and
// locking writes nothing; choosing a user opens the editor on him.
TEST_F(MainWinTest, WithNobodyToShowTheEditorStaysShut)
{
    writeSettings();
    // With the login window in front, no account is at the desktop.
    machine.showLoginWindow();  // "who am i" names nobody
    const QByteArray before = settingsFile();
    MainWin* window = openWindow();
    unlock(window);
    EXPECT_EQ(window->currentUser, nullptr);
    const std::initializer_list<QWidget*> editor{window->login[0], window->login[1], window->login[2], window->NightfoldField,
                                                 window->UptimeField, window->LimitSlider, window->scheduleChooser[0],
                                                 window->scheduleChooser[1], window->scheduleChooser[2]};
    for (QWidget* control : editor)
        EXPECT_FALSE(control->isEnabled()) << control->metaObject()->className();
    // A click on the disabled radio button does nothing, so nothing becomes dirty.
    window->login[0]->click();
    EXPECT_FALSE(window->isDirty);
    {
        // An empty answer list fails the test on any dialog, proving that locking asks nothing.
        ModalAnswers none({});
        lock(window);
    }
    EXPECT_EQ(settingsFile(), before);
    for (const QString& line : debugLog + consoleLines)
        EXPECT_FALSE(line.contains(QStringLiteral("error"))) << line.toStdString();

    // Choosing a user enables the editor, and an edit now marks the window dirty.
    unlock(window);
    show(window, "carol");
    for (QWidget* control : std::initializer_list<QWidget*>{window->login[0], window->login[1], window->login[2], window->scheduleChooser[1]})
        EXPECT_TRUE(control->isEnabled()) << control->metaObject()->className();
    window->login[0]->click();
    EXPECT_TRUE(window->isDirty);
}

TEST_F(MainWinTest, LoadsAScheduleIntoTheControls)
{
    struct Case {
        const char* name;
        Rules rules;
        int login;
        int slider;
        QString caption;
        QString from;
        QString until;
    };
    const QString unlimited = QStringLiteral("Daily limit: Unlimited");
    // Between times outrank a forced lock. A limit of 0 or less reads as unlimited (slider 48). A
    // limit switched off still sets the slider and the caption, with one decimal ("3.0 hours").
    // Times that are off show 0:00 and 23:59.
    const Case cases[] = {
        {"no rules", {}, 1, 48, unlimited, "0:00", "23:59"},
        {"between wins over don't allow", {.forceLock = true, .from = QTime(7, 30), .until = QTime(21, 0)}, 2, 48, unlimited, "7:30", "21:00"},
        {"don't allow", {.forceLock = true}, 0, 48, unlimited, "0:00", "23:59"},
        {"limit 1.5 hours", {.limit = 1.5, .limitOn = true}, 1, 3, "Daily limit: 1.5 hours", "0:00", "23:59"},
        {"limit half an hour", {.limit = 0.5, .limitOn = true}, 1, 1, "Daily limit: 0.5 hours", "0:00", "23:59"},
        {"limit 3 hours, switched off", {.limit = 3}, 1, 6, "Daily limit: 3.0 hours", "0:00", "23:59"},
        {"limit 0", {.limit = 0, .limitOn = true}, 1, 48, unlimited, "0:00", "23:59"},
        {"negative limit", {.limit = -2, .limitOn = true}, 1, 48, unlimited, "0:00", "23:59"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeSettings([&] { c.rules.applyTo(*user("bob")->Weekdays); });
        MainWin* window = openWindow();
        unlock(window);
        EXPECT_EQ(selectedLogin(window), c.login);
        EXPECT_EQ(window->LimitSlider->value(), c.slider);
        EXPECT_EQ(window->sliderfeedback->text(), c.caption);
        // The limit slider is off only when logins are forbidden, and the until field is on only
        // for between times.
        EXPECT_EQ(window->LimitSlider->isEnabled(), c.login != 0);
        EXPECT_EQ(window->NightfoldField->isEnabled(), c.login == 2);
        EXPECT_EQ(fieldText(window->UptimeField), c.from);
        EXPECT_EQ(fieldText(window->NightfoldField), c.until);
        EXPECT_FALSE(window->isDirty);
        EXPECT_FALSE(window->scheduleChanged);
        delete window;
    }
}

TEST_F(MainWinTest, SavingStoresWhatTheControlsSay)
{
    struct Case {
        const char* name;
        int login;
        int slider;
        bool useSwitching;
        bool enabled, forceLock, between, maxOn;
        double maxUsage;
        QString action;
    };
    // Slider 6 under a forced lock stores 3 hours with MaxOn off. Slider 48 stores 24 with no
    // limit and the schedule not enabled. Slider 3 stores 1.5 with MaxOn. The switching preference
    // makes the action "Switch Out".
    const Case cases[] = {
        {"don't allow stores no limit", 0, 6, false, true, true, false, false, 3, "Log Out"},
        {"any time without a limit", 1, 48, false, false, false, false, false, 24, "Log Out"},
        {"any time with 1.5 hours", 1, 3, false, true, false, false, true, 1.5, "Log Out"},
        {"between, switching users", 2, 48, true, true, false, true, false, 24, "Switch Out"},
    };
    writeSettings();
    // One window serves every case; the lock at the end of each case returns it to the status
    // page, so each case unlocks again.
    MainWin* window = openWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The preference is read at save time, so setting it here is enough.
        EasyPrefs::SetPrefBoolean(PrefKeys::useSwitching.name, c.useSwitching);
        unlock(window);
        window->LimitSlider->setValue(c.slider);
        window->login[c.login]->click();
        // Both times are set in every case but are checked in the file only for between times.
        window->UptimeField->setHourMinute(7, 15);
        window->NightfoldField->setHourMinute(20, 45);
        ModalAnswers answers({pressButton("Save")});
        lock(window);
        EXPECT_EQ(answers.unanswered(), 0);
        EXPECT_EQ(window->SettingsPanel->currentIndex(), 1);

        const auto& s = stored("bob").Weekdays;
        EXPECT_EQ(s.Enabled, c.enabled);
        EXPECT_EQ(s.forceLock, c.forceLock);
        EXPECT_EQ(s.NightfoldOn, c.between);
        EXPECT_EQ(s.UptimeOn, c.between);
        EXPECT_EQ(s.MaxOn, c.maxOn);
        EXPECT_EQ(s.MaxUsage, c.maxUsage);
        EXPECT_EQ(s.Action, c.action);
        EXPECT_FALSE(s.Modified);
        if (c.between) {
            EXPECT_EQ(s.Uptime.timeText(), "07:15:00");
            EXPECT_EQ(s.Nightfold.timeText(), "20:45:00");
        }
    }
}

TEST_F(MainWinTest, SwitchingSchedulesKeepsEditsInMemoryUntilASave)
{
    writeSettings();
    const QByteArray before = settingsFile();
    MainWin* window = openWindow();
    unlock(window);
    ASSERT_EQ(shownSchedule(window), 1);

    window->login[0]->click();
    // Switching to weekends keeps the forced lock on the weekday schedule in memory, the weekend
    // page shows its own any-time login, and the file stays untouched.
    window->scheduleChooser[2]->click();
    EXPECT_EQ(shownSchedule(window), 2);
    EXPECT_EQ(selectedLogin(window), 1);
    EXPECT_TRUE(user("bob")->Weekdays->forceLock);
    EXPECT_FALSE(user("bob")->Weekends->forceLock);
    EXPECT_TRUE(window->isDirty);
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_EQ(settingsFile(), before);

    // Back on weekdays, the unsaved edit shows again.
    window->scheduleChooser[1]->click();
    EXPECT_EQ(selectedLogin(window), 0);
    EXPECT_TRUE(window->isDirty);
}

// The parameter is a ConfirmWin answer; the button array and the suite names below both take 0 as
// Cancel, 1 as Don't Save and 2 as Save.
class LockWithEditsTest : public MainWinFixture, public ::testing::WithParamInterface<int> {};

TEST_P(LockWithEditsTest, AsksAndDoesWhatTheAnswerSays)
{
    const int answer = GetParam();
    writeSettings();
    const QByteArray before = settingsFile();
    MainWin* window = openWindow();
    unlock(window);
    window->login[0]->click();

    const QString buttons[] = {"Cancel", "Don't Save", "Save"};
    ModalAnswers answers({pressButton(buttons[answer])});
    lock(window);
    EXPECT_EQ(answers.unanswered(), 0);

    // Only Cancel keeps the window unlocked on the settings page with its edits and its modified
    // mark.
    const bool stays = answer == ConfirmWin::Cancel;
    EXPECT_EQ(window->SettingsPanel->currentIndex(), stays ? 0 : 1);
    EXPECT_EQ(window->AuthenticateButton1->Authenticated, stays);
    EXPECT_EQ(window->AuthenticateButton2->Authenticated, stays);
    EXPECT_EQ(window->isDirty, stays);
    EXPECT_EQ(window->isWindowModified(), stays);
    // Don't Save also undoes the edit in memory, and only Save changes the file.
    EXPECT_EQ(user("bob")->Weekdays->forceLock, answer == ConfirmWin::Save);
    EXPECT_EQ(settingsFile() != before, answer == ConfirmWin::Save);
    EXPECT_EQ(stored("bob").Weekdays.forceLock, answer == ConfirmWin::Save);
    if (stays) {
        EXPECT_EQ(selectedLogin(window), 0);
    }

    if (answer == ConfirmWin::DontSave) {
        // The dropped edit does not come back with the next change of user.
        show(window, "carol");
        show(window, "bob");
        EXPECT_FALSE(user("bob")->Weekdays->forceLock);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, LockWithEditsTest, ::testing::Values(ConfirmWin::Cancel, ConfirmWin::DontSave, ConfirmWin::Save),
                         [](const auto& info) { return std::string(info.param == 0 ? "Cancel" : info.param == 1 ? "DontSave" : "Save"); });

TEST_F(MainWinTest, LockingWithoutEditsAsksNothing)
{
    writeSettings();
    MainWin* window = openWindow();
    unlock(window);
    ModalAnswers none({});
    lock(window);
    EXPECT_EQ(window->SettingsPanel->currentIndex(), 1);
    EXPECT_EQ(contentHeight(window), MainWin::statusPageHeight);
    EXPECT_TRUE(window->CaptionTimer->isActive());
}

TEST_F(MainWinTest, AFailedSaveIsToldAndTheWindowStaysModified)
{
    writeSettings();
    const QByteArray before = settingsFile();
    MainWin* window = openWindow();
    unlock(window);
    window->login[0]->click();
    // The refused prompt makes the save fail.
    machine.setPromptAnswer(PromptAnswer::Cancel);

    QString alert;
    {
        // Answered in order: Save in the confirmation, then OK in the alert that reports the
        // failure.
        ModalAnswers answers({pressButton("Save"), acknowledgeAlert(&alert)});
        lock(window);
        EXPECT_EQ(answers.unanswered(), 0);
    }
    EXPECT_TRUE(alert.contains("could not be saved")) << alert.toStdString();
    // A failed save keeps the window unlocked with its edits, and the status text does not keep
    // saying that changes are being applied.
    EXPECT_EQ(window->SettingsPanel->currentIndex(), 0);
    EXPECT_TRUE(window->AuthenticateButton2->Authenticated);
    EXPECT_TRUE(window->isDirty);
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_NE(window->RestrictionsStatic->text(), "Applying changes...");
    EXPECT_EQ(settingsFile(), before);

    // Closing: the same refusal keeps the window open with the edits.
    {
        ModalAnswers answers({pressButton("Save"), acknowledgeAlert()});
        // close() returns false, so the window stays open.
        EXPECT_FALSE(window->close());
        EXPECT_EQ(answers.unanswered(), 0);
    }
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(AppGlobals::mainWindowOpen);

    // Once the system accepts, the save goes through.
    machine.setPromptAnswer(PromptAnswer::Accept);
    // With the prompt accepted, the same Save now writes the file and locks.
    ModalAnswers answers({pressButton("Save")});
    lock(window);
    EXPECT_EQ(window->SettingsPanel->currentIndex(), 1);
    EXPECT_TRUE(stored("bob").Weekdays.forceLock);
}

TEST_F(MainWinTest, AnOverrideFromYesterdayIsNotRevivedByASave)
{
    // The two times fall on either side of midnight, so an override made last night is stale this
    // morning.
    const LocalDateTime lastNight = LocalDateTime::fromParts(2026, 12, 10, 22, 0);
    const LocalDateTime thisMorning = LocalDateTime::fromParts(2026, 12, 11, 9, 0);
    struct Case {
        const char* name;
        std::function<void(MainWin*)> overnight;  // starts unlocked on bob's custom day
    };
    const Case cases[] = {
        {"left unlocked overnight", [&](MainWin*) { clock.set(thisMorning); }},
        {"custom day edited and saved last night, the user changed this morning",
         [&](MainWin* window) {
             window->login[1]->click();
             ModalAnswers answers({pressButton("Save")});
             lock(window);
             clock.set(thisMorning);
             // KeyDown moves to another user, as the case's name says, before the window is
             // unlocked again.
             window->KeyDown(QChar(29));
             unlock(window);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before writing so that the custom today is dated last night.
        clock.set(lastNight);
        writeSettings([] { Rules{.forceLock = true, .custom = true}.applyTo(*user("bob")->Today); });
        MainWin* window = openWindow();
        unlock(window);
        ASSERT_EQ(shownSchedule(window), 0);

        c.overnight(window);
        // Edits and saves another user the next morning; that save must not write yesterday's
        // override back as today's.
        show(window, "carol");
        window->login[0]->click();
        ModalAnswers answers({pressButton("Save")});
        lock(window);

        EXPECT_TRUE(stored("carol").Weekdays.forceLock);
        EXPECT_FALSE(stored("bob").Today.Modified);
        EXPECT_FALSE(user("bob")->Today->Modified);
        delete window;
    }
}

TEST_F(MainWinTest, RemovingTodaysCustomSettingsShowsTheDaysSchedule)
{
    writeSettings([] {
        Rules{.forceLock = true, .custom = true}.applyTo(*user("bob")->Today);
        Rules{.limit = 2, .limitOn = true}.applyTo(*user("bob")->Weekdays);
    });
    MainWin* window = openWindow();
    unlock(window);
    ASSERT_EQ(shownSchedule(window), 0);
    // The custom day is edited and then cleared, and clearing drops the edit with it.
    window->login[1]->click();  // an edit of the custom day, dropped with it

    EXPECT_TRUE(window->UserClearTodaySchedule_Action());
    EXPECT_EQ(shownSchedule(window), 1);
    // The weekday limit of 2 hours, counted in half hours.
    EXPECT_EQ(window->LimitSlider->value(), 4);
    EXPECT_FALSE(user("bob")->Today->Modified);
    // Clearing is itself an unsaved change until the save below.
    EXPECT_TRUE(window->isDirty);

    ModalAnswers answers({pressButton("Save")});
    lock(window);
    EXPECT_FALSE(stored("bob").Today.Modified);
}
