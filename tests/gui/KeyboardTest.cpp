/*
 * Opens the main window and makes it active, since key clicks and focus reach only the active
 * window. tabFrom records where the focus lands after each Tab. names turns those widgets into
 * class names plus any button text, so a mismatch prints as two readable lists.
 */
#include "tests/gui/MainWinFixture.h"
#include "tests/support/QStringPrinter.h"

#include "settings_app/controls/PopupArrow.h"
#include "settings_app/controls/TimeField.h"

#include <QMenu>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>

// The main window without a mouse: Tab reaches every control in reading
// order, Space presses the padlock and opens the users pop-up.
namespace {
class KeyboardTest : public MainWinFixture {
protected:
    MainWin* openActive()
    {
        MainWin* window = openWindow();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        return window;
    }

    // Where the focus goes, Tab after Tab, starting at first.
    static QList<QWidget*> tabFrom(QWidget* first, qsizetype steps)
    {
        first->setFocus(Qt::TabFocusReason);
        // The first entry is the widget that actually took focus, which differs from first if
        // first refuses it.
        QList<QWidget*> reached{QApplication::focusWidget()};
        // steps counts the start too: three steps record the start and two Tabs.
        for (qsizetype i = 1; i < steps; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            reached << QApplication::focusWidget();
        }
        return reached;
    }

    static QStringList names(const QList<QWidget*>& widgets)
    {
        QStringList out;
        for (const QWidget* widget : widgets) {
            const auto* button = qobject_cast<const QAbstractButton*>(widget);
            // A null entry prints as "nothing", and buttons carry their text so the three radio
            // buttons can be told apart.
            out << QString::fromLatin1(widget ? widget->metaObject()->className() : "nothing")
                       + (button ? QStringLiteral(" ") + button->text() : QString());
        }
        return out;
    }
};

TEST_F(KeyboardTest, TabReachesEveryControlOfTheSettingsPageInReadingOrder)
{
    struct Case {
        int login;  // the selected radio button
        bool timesEnabled;
    };
    // Between times (login 2) enable both time fields, so Tab stops on them; any time (login 1)
    // leaves them disabled and skipped. Only the checked radio button of the group is expected in
    // the chain.
    for (const Case& c : {Case{2, true}, Case{1, false}}) {
        SCOPED_TRACE(c.login);
        writeSettings();
        MainWin* window = openActive();
        unlock(window);
        window->login[c.login]->click();
        QList<QWidget*> expected{window->AuthenticateButton2, window->scheduleChooser[0], window->scheduleChooser[1],
                                 window->scheduleChooser[2], window->login[c.login]};
        if (c.timesEnabled)
            expected << window->UptimeField << window->NightfoldField;
        // The chain closes on the padlock again, proving that Tab wraps around.
        expected << window->LimitSlider << window->AuthenticateButton2;
        EXPECT_EQ(names(tabFrom(window->AuthenticateButton2, expected.size())), names(expected));
        // Deleted so the next case builds a new window.
        delete window;
    }
}

TEST_F(KeyboardTest, TabReachesTheUsersPopUpAndThePadlockOfTheStatusPage)
{
    writeSettings();
    MainWin* window = openActive();
    const QList<QWidget*> expected{window->UserArrow, window->AuthenticateButton1, window->UserArrow};
    EXPECT_EQ(names(tabFrom(window->UserArrow, expected.size())), names(expected));
}

TEST_F(KeyboardTest, SpaceUnlocksAndLocksThePadlockAndOpensTheUsersPopUp)
{
    writeSettings();
    MainWin* window = openActive();
    window->AuthenticateButton1->setFocus(Qt::TabFocusReason);
    QTest::keyClick(window->AuthenticateButton1, Qt::Key_Space);
    EXPECT_TRUE(window->AuthenticateButton1->Authenticated);
    EXPECT_EQ(window->SettingsPanel->currentIndex(), 0);

    window->AuthenticateButton2->setFocus(Qt::TabFocusReason);
    // With no edits made, Space locks at once without asking.
    QTest::keyClick(window->AuthenticateButton2, Qt::Key_Space);
    EXPECT_FALSE(window->AuthenticateButton2->Authenticated);
    EXPECT_EQ(window->SettingsPanel->currentIndex(), 1);

    // Other keys leave it alone.
    window->AuthenticateButton1->setFocus(Qt::TabFocusReason);
    QTest::keyClick(window->AuthenticateButton1, Qt::Key_X);
    EXPECT_FALSE(window->AuthenticateButton1->Authenticated);

    bool opened = false;
    // The answer records whether the pop-up was a menu and closes it, so the key click can return.
    ModalAnswers answers({[&](QWidget* popup) {
        opened = qobject_cast<QMenu*>(popup) != nullptr;
        popup->close();
    }});
    window->UserArrow->setFocus(Qt::TabFocusReason);
    QTest::keyClick(window->UserArrow, Qt::Key_Space);
    EXPECT_TRUE(opened);
}
}  // namespace
