// What only a real window manager shows: run by with_window_manager.sh on a
// virtual X server with openbox, never on the offscreen platform.
#include "settings_app/app/AppGlobals.h"
#include "settings_app/windows/EnablerWindow.h"
#include "settings_app/windows/MainWin.h"
#include "settings_app/windows/SettingsApp.h"
#include "settings_app/windows/UserPicker.h"
#include "tests/gui/AppMachineFixture.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {
// Each test starts with fresh application globals, instant main-window resizing and the account
// logged in on the simulated machine before the application opens.
class WindowManagerTest : public AppMachineFixture {
protected:
    void SetUp() override
    {
        AppMachineFixture::SetUp();
        AppGlobals::resetForNewProcess();
        MainWin::setResizeDuration(0);
        machine.logIn(QStringLiteral("bob"));
    }

    // Lets the window manager answer until done holds, for at most fifteen seconds.
    static bool waitFor(const std::function<bool()>& done)
    {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < 15000)
            QTest::qWait(20);
        // done is checked again after the loop, so the result matches the final state whether or
        // not the fifteen seconds ran out.
        return done();
    }

    // The window manager has put its frame (a title bar) around the window.
    static bool framed(const QWidget* window) { return window->geometry().top() - window->frameGeometry().top() > 0; }

    // And then a little longer, for moves that follow the framing.
    static void letItSettle() { QTest::qWait(300); }

    // The application opened with the agent installed, its main window framed.
    MainWin* openFramedMainWindow(SettingsApp& app)
    {
        prepareAgent(Agent::Current);
        app.Open();
        MainWin* main = MainWin::existing();
        // The caller's ASSERT_NE handles a missing main window. A window that never got a frame is
        // only recorded as a failure, which callers check with HasFailure.
        if (main && !waitFor([&] { return main->isVisible() && framed(main); }))
            ADD_FAILURE() << "no window manager framed the main window";
        return main;
    }
};

TEST_F(WindowManagerTest, AfterTheAgentIsTurnedOnTheDrawerOpensLevelWithTheMainWindow)
{
    SettingsApp app;
    app.Open();
    EnablerWindow* status = EnablerWindow::existing();
    ASSERT_NE(status, nullptr);
    ASSERT_TRUE(waitFor([&] { return status->isVisible(); }));
    // The toggle starts Timer1. Stopping it and calling Timer1_Action directly runs what follows
    // at once instead of waiting for the timer.
    QTest::mouseClick(status->ToggleButton, Qt::LeftButton);
    ASSERT_TRUE(status->Timer1->isActive());
    status->Timer1->stop();
    status->Timer1_Action();

    MainWin* main = MainWin::existing();
    ASSERT_NE(main, nullptr);
    ASSERT_EQ(main->SettingsPanel->currentIndex(), 0);
    ASSERT_TRUE(waitFor([] { return UserPicker::existing() != nullptr; }));
    UserPicker* drawer = UserPicker::existing();
    ASSERT_TRUE(waitFor([&] { return framed(main) && framed(drawer); })) << "no window manager framed the windows";
    letItSettle();
    // The test compares frame geometries because the title bar moves the client area down. The
    // drawer's frame must start one pixel right of the main window's frame.
    EXPECT_EQ(drawer->frameGeometry().top(), main->frameGeometry().top());
    EXPECT_EQ(drawer->frameGeometry().left(), main->frameGeometry().right() + 1);
}

TEST_F(WindowManagerTest, AtTheRightEdgeOfTheScreenTheDrawerOpensOnTheLeft)
{
    SettingsApp app;
    MainWin* main = openFramedMainWindow(app);
    ASSERT_NE(main, nullptr);
    ASSERT_FALSE(HasFailure());
    const QRect screen = main->screen()->availableGeometry();
    // This leaves only 40 pixels between the main window's frame and the right edge, so the test
    // expects the drawer to open on the left instead.
    main->move(screen.right() - main->frameGeometry().width() - 40, screen.top() + 60);
    // Unlocking is what opens the drawer in this test.
    main->AuthenticateButton1->ActionMethod();
    ASSERT_TRUE(waitFor([] { return UserPicker::existing() != nullptr; }));
    UserPicker* drawer = UserPicker::existing();
    ASSERT_TRUE(waitFor([&] { return framed(drawer); }));
    letItSettle();
    EXPECT_EQ(drawer->frameGeometry().right(), main->frameGeometry().left() - 1);
    EXPECT_EQ(drawer->frameGeometry().top(), main->frameGeometry().top());
    // The drawer's whole frame must also stay inside the screen's available area.
    EXPECT_TRUE(screen.contains(drawer->frameGeometry()));
}

TEST_F(WindowManagerTest, TheMainWindowCannotBeMaximised)
{
    SettingsApp app;
    MainWin* main = openFramedMainWindow(app);
    ASSERT_NE(main, nullptr);
    ASSERT_FALSE(HasFailure());
    // The locked and unlocked pages have different fixed heights, so each one is tried. showNormal
    // undoes any maximised state before the next round.
    for (const bool unlocked : {false, true}) {
        SCOPED_TRACE(unlocked ? "unlocked" : "locked");
        if (unlocked)
            main->AuthenticateButton1->ActionMethod();
        letItSettle();
        const QSize size = main->size();
        main->showMaximized();
        letItSettle();
        EXPECT_EQ(main->size(), size);
        main->showNormal();
    }
}
}  // namespace
