/*
 * Checks that the main window, both locked and unlocked, the agent status window and the
 * preferences window cannot change size. For each one, the central widget has the size of its
 * page, the minimum and maximum sizes equal the current size, and asking for 300 by 200 more
 * changes nothing. The cases run in order on one application, so the unlocked case's ActionMethod
 * call leaves the main window on its settings page. The final check expects SettingsPanel page 0
 * after all cases.
 */
#include "settings_app/app/AppGlobals.h"
#include "settings_app/windows/EnablerWindow.h"
#include "settings_app/windows/MainWin.h"
#include "settings_app/windows/PrefsWin.h"
#include "settings_app/windows/SettingsApp.h"
#include "tests/gui/AppMachineFixture.h"

#include <QStackedWidget>
#include <QTest>
#include <functional>

namespace {
// The windows have the sizes their layouts were made for: a person can
// neither resize them nor maximise them into empty space.
class WindowSizeTest : public AppMachineFixture {
protected:
    // One round is enough here: no window is closed or deleted.
    static void settle()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
};

TEST_F(WindowSizeTest, TheMainStatusAndPreferencesWindowsKeepTheirSize)
{
    prepareAgent(Agent::Current);
    machine.logIn(QStringLiteral("bob"));
    // A zero duration applies the height change on unlocking at once, before settle() and the size
    // checks.
    MainWin::setResizeDuration(0);
    SettingsApp app;
    app.Open();
    MainWin* main = MainWin::existing();
    ASSERT_NE(main, nullptr);

    struct Case {
        const char* window;
        std::function<QWidget*()> show;
        QSize content;
    };
    const Case cases[] = {
        {"main, locked", [main] { return main; }, QSize(376, MainWin::statusPageHeight)},
        {"main, unlocked",
         [main] {
             main->AuthenticateButton1->ActionMethod();
             return main;
         },
         QSize(376, MainWin::settingsPageHeight)},
        {"agent status",
         [] {
             EnablerWindow::instance()->show();
             return EnablerWindow::instance();
         },
         QSize(EnablerWindow::kWidth, EnablerWindow::kHeight)},
        {"preferences",
         [] {
             PrefsWin::instance()->show();
             return PrefsWin::instance();
         },
         QSize(377, 333)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        // qobject_cast returns null for anything that is not a QMainWindow, which fails the
        // assertion instead of crashing at centralWidget().
        auto* window = qobject_cast<QMainWindow*>(c.show());
        ASSERT_NE(window, nullptr);
        settle();
        ASSERT_TRUE(window->isVisible());
        EXPECT_EQ(window->centralWidget()->size(), c.content);
        const QSize size = window->size();
        // What a window manager reads before it offers resizing or maximising.
        EXPECT_EQ(window->minimumSize(), size);
        EXPECT_EQ(window->maximumSize(), size);
        window->resize(size + QSize(300, 200));
        settle();
        EXPECT_EQ(window->size(), size);
    }
    EXPECT_EQ(main->SettingsPanel->currentIndex(), 0);
}
}  // namespace
