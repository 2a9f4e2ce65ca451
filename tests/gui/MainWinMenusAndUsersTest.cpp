/*
 * Each test has the core write a settings file through writeSettings, opens the main window and
 * usually unlocks its padlock with the fixture's unlock. A ModalAnswers object answers the dialogs
 * and pop-up menus that block the window; it takes its answers in order, and a test can check that
 * all of them were used. Results are read from the window's controls, from the AppGlobals flags
 * that track open windows, and from the settings file as stored.
 */
#include "tests/gui/MainWinFixture.h"

#include "settings_app/app/AppGlobals.h"
#include "settings_app/controls/PopupArrow.h"
#include "settings_app/controls/TimeField.h"
#include "settings_app/controls/UserBox.h"
#include "settings_app/windows/ConfirmWin.h"
#include "settings_app/windows/MenuBar1.h"

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

// The window's menus, the users pop-up and arrow keys, and the users drawer.
using MainWinTest = MainWinFixture;

TEST_F(MainWinTest, MenuItemsFollowThePageAndTheCustomDay)
{
    // A custom today with a forced lock gives the clear item something to remove.
    writeSettings([] { Rules{.forceLock = true, .custom = true}.applyTo(*user("bob")->Today); });
    MainWin* window = openWindow();
    auto* bar = qobject_cast<QMenuBar*>(window->menuWidget());
    ASSERT_NE(bar, nullptr);
    QAction* showUsers = MenuBar1::item(bar, "UserShowUsers");
    QAction* clearToday = MenuBar1::item(bar, "UserClearTodaySchedule");
    ASSERT_TRUE(showUsers && clearToday);

    // While locked both items are off. Unlocking turns them on, and once today's custom schedule
    // is cleared its item goes off again.
    window->EnableMenuItems(bar);
    EXPECT_FALSE(showUsers->isEnabled());
    EXPECT_FALSE(clearToday->isEnabled());
    unlock(window);
    window->EnableMenuItems(bar);
    EXPECT_TRUE(showUsers->isEnabled());
    EXPECT_TRUE(clearToday->isEnabled());
    window->UserClearTodaySchedule_Action();
    window->EnableMenuItems(bar);
    EXPECT_FALSE(clearToday->isEnabled());
}

TEST_F(MainWinTest, ArrowKeysChooseTheNeighbouringUser)
{
    writeSettings();
    ASSERT_EQ(Globals::userCount(), 3);
    MainWin* window = openWindow();
    struct Case {
        Qt::Key key;
        int from;
        int to;
        bool handled;
    };
    // Users is indexed from 1. Left and Down step back, Right and Up step forward. Past either end
    // the choice wraps (Left from 1 lands on 3, Right from 3 on 1), but the key is then left
    // unaccepted.
    const Case cases[] = {
        {Qt::Key_Left, 2, 1, true}, {Qt::Key_Down, 3, 2, true}, {Qt::Key_Left, 1, 3, false},
        {Qt::Key_Right, 1, 2, true}, {Qt::Key_Up, 2, 3, true}, {Qt::Key_Right, 3, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " from " << c.from);
        window->currentUser = Globals::Users[c.from];
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
        QApplication::sendEvent(window, &press);
        EXPECT_EQ(window->currentUser, Globals::Users[c.to]);
        EXPECT_EQ(press.isAccepted(), c.handled);
        EXPECT_EQ(window->SettingsStatic->text(), Globals::Users[c.to]->RealName);
    }
    // With nobody shown, KeyDown has no neighbour to choose: it returns false and leaves the user
    // null.
    window->currentUser = nullptr;
    EXPECT_FALSE(window->KeyDown(QChar(28)));
    EXPECT_EQ(window->currentUser, nullptr);
}

TEST_F(MainWinTest, TheUsersPopUpMenuChecksTheCurrentUserAndChooses)
{
    writeSettings();
    MainWin* window = openWindow();
    QStringList texts;
    QString checked;
    ModalAnswers answers({[&](QWidget* popup) {
        auto* menu = qobject_cast<QMenu*>(popup);
        ASSERT_NE(menu, nullptr);
        for (QAction* item : menu->actions()) {
            texts << item->text();
            if (item->isChecked())
                checked = item->text();
        }
        // Menu actions count from 0 and Users from 1, so the second item is Users[2].
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions().at(1)).center());
    }});
    // The click blocks while the menu is open; the answer above runs during that time and closes
    // the menu with its own click.
    QTest::mouseClick(window->UserArrow, Qt::LeftButton);
    EXPECT_EQ(answers.unanswered(), 0);

    QStringList expected;
    for (int i = 1; i <= Globals::userCount(); ++i)
        expected << Globals::Users[i]->RealName;
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(checked, "Bob Smith");
    EXPECT_EQ(window->currentUser, Globals::Users[2]);
    EXPECT_EQ(window->UserCaption->text(), Globals::Users[2]->RealName);
}

TEST_F(MainWinTest, UnlockingOpensTheDrawerOnlyWhenRemembered)
{
    for (const bool showUsers : {false, true}) {
        SCOPED_TRACE(showUsers);
        // The remembered showUsers preference decides whether unlocking brings up the drawer.
        writeSettings([&] { EasyPrefs::SetPrefBoolean(PrefKeys::showUsers.name, showUsers); });
        MainWin* window = openWindow();
        unlock(window);
        // Asking for the drawer creates it.
        EXPECT_EQ(UserPicker::existing() != nullptr, showUsers);
        delete window;
        delete UserPicker::existing();
        // The flag is cleared by hand so the next case starts with the drawer marked closed.
        AppGlobals::usersWindowOpen = false;
    }
}

TEST_F(MainWinTest, MinimisingClosesTheDrawerForGood)
{
    writeSettings([] { EasyPrefs::SetPrefBoolean(PrefKeys::showUsers.name, true); });
    MainWin* window = openWindow();
    unlock(window);
    ASSERT_TRUE(AppGlobals::usersWindowOpen);
    window->showMinimized();
    window->Minimize();  // the offscreen platform may not minimise
    EXPECT_FALSE(AppGlobals::usersWindowOpen);
    // Minimising also writes the preference off, which is why locking and unlocking below leave
    // the drawer shut.
    EXPECT_FALSE(EasyPrefs::GetPrefBoolean(PrefKeys::showUsers.name, true));
    window->showNormal();
    lock(window);
    unlock(window);
    EXPECT_FALSE(AppGlobals::usersWindowOpen);
}

TEST_F(MainWinTest, ClosingWithEditsAsksFirst)
{
    writeSettings();
    MainWin* window = openWindow();
    unlock(window);
    // Choosing between times is an edit, so closing must now ask.
    window->login[2]->click();
    {
        ModalAnswers answers({pressButton("Cancel")});
        // Cancel keeps the window: close() returns false and the open flag stays set.
        EXPECT_FALSE(window->close());
    }
    EXPECT_TRUE(AppGlobals::mainWindowOpen);
    ModalAnswers answers({pressButton("Save")});
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(AppGlobals::mainWindowOpen);
    // The between choice saved on closing lands in the stored weekday schedule.
    EXPECT_TRUE(stored("bob").Weekdays.NightfoldOn);
}

// The day's schedule is renewed from the weekday or weekend one whenever the
// user is shown again or the status page ticks; an edit on "Today" must not
// go to the copy that was replaced.
TEST_F(MainWinTest, EditsOfTodayOutliveTheRenewalOfTheDaySchedule)
{
    struct Case {
        const char* name;
        std::function<void(MainWin*)> editToday;
    };
    const Case cases[] = {
        {"the user shown again (the drawer opening)",
         [](MainWin* window) {
             // Forbids logins on today, then shows the user again, which renews the day's schedule
             // object.
             window->login[0]->click();
             show(window, "bob");
         }},
        {"locked and unlocked again while the status page ticked",
         [](MainWin* window) {
             // Locking with no edits asks nothing, and the tick renews the day schedule before the
             // edit is made.
             lock(window);
             window->CaptionTimer_Action();
             unlock(window);
             window->login[0]->click();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeSettings();
        MainWin* window = openWindow();
        unlock(window);
        // Selects the Today schedule so the edits that follow apply to it.
        window->scheduleChooser[0]->click();
        c.editToday(window);
        ModalAnswers answers({pressButton("Save")});
        lock(window);
        EXPECT_EQ(answers.unanswered(), 0);
        const auto& today = stored("bob").Today;
        // Both the custom flag and the forced lock must reach the file, proving the edit went to
        // the schedule the user now holds.
        EXPECT_TRUE(today.Modified);
        EXPECT_TRUE(today.forceLock);
        delete window;
    }
}

// Quitting asks the main window before any other window closes: cancelling
// there leaves the drawer open beside it.
TEST_F(MainWinTest, QuittingAsksTheMainWindowFirstAndCancellingKeepsTheDrawer)
{
    struct Case {
        const char* answer;
        bool quits;
    };
    // Cancel stops the quit and keeps both windows; Don't Save lets the quit go through.
    for (const Case& c : {Case{"Cancel", false}, Case{"Don't Save", true}}) {
        SCOPED_TRACE(c.answer);
        writeSettings([] { EasyPrefs::SetPrefBoolean(PrefKeys::showUsers.name, true); });
        const QPointer<MainWin> window = openWindow();
        unlock(window);
        ASSERT_TRUE(AppGlobals::usersWindowOpen);
        const QPointer<UserPicker> drawer = UserPicker::existing();
        // An edit, so that quitting has to ask the main window.
        window->login[0]->click();
        auto* bar = qobject_cast<QMenuBar*>(window->menuWidget());
        ASSERT_NE(bar, nullptr);
        QAction* quit = MenuBar1::item(bar, "FileQuit");
        ASSERT_NE(quit, nullptr);

        ModalAnswers answers({pressButton(c.answer)});
        // Quitting needs the running event loop; the loop ends whether or not the quit went through.
        QTimer::singleShot(0, [quit] {
            quit->trigger();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            QCoreApplication::exit(0);
        });
        QApplication::exec();
        // Deferred deletions are delivered so the guards read null for windows the quit removed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(answers.unanswered(), 0);
        EXPECT_EQ(window.isNull(), c.quits);
        // After a quit the drawer is gone or at least hidden.
        EXPECT_EQ(drawer.isNull() || !drawer->isVisible(), c.quits);
        EXPECT_EQ(AppGlobals::usersWindowOpen, !c.quits);
        delete window;
        delete UserPicker::existing();
    }
}

TEST_F(MainWinTest, TheDrawerShowsTheUserTheArrowKeysChose)
{
    writeSettings([] { EasyPrefs::SetPrefBoolean(PrefKeys::showUsers.name, true); });
    MainWin* window = openWindow();
    unlock(window);
    UserPicker* drawer = UserPicker::existing();
    ASSERT_NE(drawer, nullptr);
    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Right}) {
        QTest::keyClick(window, key);
        int row = -1;
        // Drawer rows count from 0 and Users from 1, hence i - 1.
        for (int i = 1; i <= Globals::userCount(); ++i)
            if (Globals::Users[i] == window->currentUser)
                row = i - 1;
        ASSERT_GE(row, 0);
        EXPECT_EQ(drawer->Box->currentRow(), row);
        ASSERT_EQ(drawer->Box->selectedItems().size(), 1);
        EXPECT_EQ(drawer->Box->selectedItems().first()->text(), window->currentUser->RealName);
    }
}

// Where the screen ends on the right, the drawer opens against the left side.
TEST_F(MainWinTest, TheDrawerOpensOnTheSideWithRoomForIt)
{
    writeSettings();
    MainWin* window = openWindow();
    unlock(window);
    const QRect screen = window->screen()->availableGeometry();
    struct Case {
        const char* where;
        int left;
        bool onTheRight;
    };
    const Case cases[] = {
        {"in the middle", screen.left() + 100, true},
        {"at the right edge", screen.right() - window->frameGeometry().width() - 50, false},
        {"back in the middle", screen.left() + 100, true},
    };
    // Opens the drawer directly, without the showUsers preference.
    window->ToggleUserDrawer();
    UserPicker* drawer = UserPicker::existing();
    ASSERT_NE(drawer, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        window->move(c.left, screen.top() + 40);
        // Lets the move be handled so the drawer can follow the window.
        QCoreApplication::processEvents();
        const QRect main = window->frameGeometry();
        const QRect beside = drawer->frameGeometry();
        EXPECT_EQ(beside.top(), main.top());
        if (c.onTheRight)
            EXPECT_EQ(beside.left(), main.right() + 1);
        else
            EXPECT_EQ(beside.right(), main.left() - 1);
        EXPECT_TRUE(screen.contains(beside)) << beside.left() << "," << beside.right();
    }
}
