/*
 * Drives the settings application's Users drawer (UserPicker) on a simulated machine with three
 * managed users. SetUp reads the preferences, gives one account a solid red 48 by 48 picture and
 * shows the main window at a fixed geometry. openDrawer first sets main->currentUser from
 * Globals::Users, where index 0 means none, and then opens the drawer beside the main window. Each
 * test then uses real mouse clicks on the list's viewport. Showing, moving and closing windows
 * arrive as posted events, so settle() follows each of these steps. TearDown deletes the main
 * window, and the drawer goes with it, so no drawer carries over into the next test.
 */
#include "tests/unit/sim/SimMachineFixture.h"

#include "model/EasyPrefs.h"
#include "model/Globals.h"
#include "model/NightfoldUser.h"
#include "model/Program.h"
#include "model/SettingsFile.h"
#include "platform/SystemPaths.h"
#include "settings_app/app/AppGlobals.h"
#include "settings_app/app/SettingsMethods.h"
#include "settings_app/controls/AuthenticateButton.h"
#include "settings_app/controls/UserBox.h"
#include "settings_app/windows/MainWin.h"
#include "settings_app/windows/UserPicker.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QToolTip>
#include <functional>

namespace {
// Handling one batch of posted events can post more, so three rounds are run. The last
// DeferredDelete pass destroys windows left for deleteLater, such as a closed drawer, so that
// existing() can return null.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The settings application on the machine with its main window shown: alice,
// bob and carol are the managed users, bob's login picture is plain red.
class UserPickerTest : public SimMachineFixture {
protected:
    void SetUp() override
    {
        SimMachineFixture::SetUp();
        // The record keeps the machine path; only the file written for the picture goes through
        // SystemPaths::resolve into the simulated root.
        const QString picture = QStringLiteral("/Library/User Pictures/red.png");
        QDir().mkpath(SystemPaths::resolve(QStringLiteral("/Library/User Pictures")));
        QImage red(48, 48, QImage::Format_ARGB32);
        red.fill(Qt::red);
        ASSERT_TRUE(red.save(SystemPaths::resolve(picture)));
        machine.state().findAccount(QStringLiteral("bob"))->record.set(QStringLiteral("picture"), picture);

        Methods::setProgram(Methods::Program::SettingsApplication);
        Methods::ReadPrefs();
        // The users sit at Globals indices 1 to 3, so list row r shows Globals::Users[r + 1].
        ASSERT_EQ(Globals::userCount(), 3);
        AppGlobals::savedAuthorization = machine.authorization().prompt();
        main = MainWin::instance();
        // The geometry is fixed so that the drawer's position (the main frame's right edge plus
        // one) and its size come out the same on every run.
        main->setGeometry(100, 100, 376, 341);
        main->show();
        settle();
    }

    void TearDown() override
    {
        delete MainWin::existing();  // takes the drawer with it
        settle();
        SimMachineFixture::TearDown();
    }

    UserPicker* openDrawer(int currentUser)
    {
        // An index of 0 leaves no current user, the case where nothing is selected.
        main->currentUser = currentUser ? Globals::Users[currentUser] : nullptr;
        UserPicker::instance()->openBesideMainWindow();
        settle();
        return UserPicker::existing();
    }

    // The application started again: what the settings file holds.
    void restart()
    {
        // Saving first means that only what reached the settings file survives resetForNewProcess
        // and the next ReadPrefs. The authorization is assigned again after the reset.
        ASSERT_TRUE(Methods::SavePrefs());
        AppGlobals::resetForNewProcess();
        Methods::ReadPrefs();
        AppGlobals::savedAuthorization = machine.authorization().prompt();
    }

    static int selectedRow(UserBox* box)
    {
        const auto selected = box->selectedItems();
        // -1 stands for "no row selected", which the test tables use.
        return selected.isEmpty() ? -1 : box->row(selected.first());
    }

    static void click(UserBox* box, const QPoint& at) { QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, at); }

    MainWin* main = nullptr;
};

// Each case clears the preferences first. Opening with the second user current selects row 1 and
// writes showUsers as "true". Opening with nobody current selects nothing and leaves the
// preference unwritten, so it reads back as the empty default.
TEST_F(UserPickerTest, OpeningListsEveryUserAndSelectsTheCurrentOne)
{
    struct Case {
        int currentUser;  // index in Globals::Users, 0: none
        int selectedRow;
        const char* showUsers;  // the preference afterwards, "" when untouched
    };
    for (const Case& c : {Case{2, 1, "true"}, Case{0, -1, ""}}) {
        SCOPED_TRACE(c.currentUser);
        EasyPrefs::clear();
        UserPicker* drawer = openDrawer(c.currentUser);
        ASSERT_NE(drawer, nullptr);
        EXPECT_EQ(drawer->windowTitle(), "Users");
        EXPECT_TRUE(AppGlobals::usersWindowOpen);
        ASSERT_EQ(drawer->Box->count(), 3);
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(drawer->Box->item(row)->text(), Globals::Users[row + 1]->RealName);
        EXPECT_EQ(selectedRow(drawer->Box), c.selectedRow);
        EXPECT_EQ(main->currentUser, c.currentUser ? Globals::Users[c.currentUser] : nullptr);
        EXPECT_EQ(EasyPrefs::GetPrefString(PrefKeys::showUsers.name, QString()), c.showUsers);
        drawer->close();
        settle();
        EXPECT_FALSE(AppGlobals::usersWindowOpen);
        EXPECT_EQ(UserPicker::existing(), nullptr);
    }
}

TEST_F(UserPickerTest, ChoosingARowMakesThatUserCurrentAndAClickBelowTheRowsLeavesNone)
{
    UserPicker* drawer = openDrawer(2);
    UserBox* box = drawer->Box;
    // Row 2 is the third user, Globals::Users[3].
    click(box, box->visualItemRect(box->item(2)).center());
    EXPECT_EQ(selectedRow(box), 2);
    EXPECT_EQ(main->currentUser, Globals::Users[3]);

    // A point 20 pixels below the last row's bottom edge hits no item, which clears both the
    // selection and the current user.
    click(box, box->visualItemRect(box->item(2)).bottomLeft() + QPoint(10, 20));
    EXPECT_EQ(selectedRow(box), -1);
    EXPECT_EQ(main->currentUser, nullptr);
    EXPECT_TRUE(main->SettingsPanel->isHidden());
    // The window says what to do instead of going blank.
    EXPECT_TRUE(main->NoUserNote->isVisible());
    EXPECT_EQ(main->NoUserNote->text(), "Select a user in the Users window.");

    click(box, box->visualItemRect(box->item(0)).center());
    EXPECT_EQ(main->currentUser, Globals::Users[1]);
    EXPECT_FALSE(main->NoUserNote->isVisible());
    EXPECT_TRUE(main->SettingsPanel->isVisible());
}

TEST_F(UserPickerTest, LockingWithNobodyChosenShowsSomeoneOnTheStatusPage)
{
    // An empty tick wait and a zero resize duration make the button's and the window's changes
    // happen at once. setTickWait(nullptr) at the end gives later tests their normal waits back.
    AuthenticateButton::setTickWait([] {});
    MainWin::setResizeDuration(0);
    main->AuthenticateButton1->forceStatus(false);
    main->AuthenticateButton1->Change(false);
    UserPicker* drawer = openDrawer(2);
    click(drawer->Box, drawer->Box->visualItemRect(drawer->Box->item(2)).bottomLeft() + QPoint(10, 20));
    ASSERT_EQ(main->currentUser, nullptr);
    // Triggered with nobody current, the second authenticate button moves the panel to page 1 and
    // makes some user current instead of leaving the note on screen.
    main->AuthenticateButton2->ActionMethod();
    EXPECT_EQ(main->SettingsPanel->currentIndex(), 1);
    EXPECT_NE(main->currentUser, nullptr);
    EXPECT_TRUE(main->SettingsPanel->isVisible());
    EXPECT_FALSE(main->NoUserNote->isVisible());
    AuthenticateButton::setTickWait(nullptr);
}

TEST_F(UserPickerTest, ALongNameIsCutWithAnEllipsisAndShownWholeAsATooltip)
{
    const QString longName = QStringLiteral("Maximiliane Alexandra Featherstonehaugh-Wolfeschlegelsteinhausen");
    // The name is changed before the drawer opens, so the list is built with it.
    Globals::Users[3]->RealName = longName;
    UserPicker* drawer = openDrawer(3);
    UserBox* box = drawer->Box;
    EXPECT_FALSE(box->horizontalScrollBar()->isVisible());
    // A maximum of 0 means the list cannot scroll sideways at all, not only that the bar is
    // hidden.
    EXPECT_EQ(box->horizontalScrollBar()->maximum(), 0);

    // Hides any earlier tooltip and sends a ToolTip help event at the row's centre to the
    // viewport, the way a hover would. The text counts only if a tooltip actually appeared.
    const auto tooltipAt = [&](int row) {
        QToolTip::hideText();
        const QPoint at = box->visualItemRect(box->item(row)).center();
        QHelpEvent help(QEvent::ToolTip, at, box->viewport()->mapToGlobal(at));
        QApplication::sendEvent(box->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(tooltipAt(0), "");  // a name that fits needs none
    EXPECT_EQ(tooltipAt(2), longName);

    // No row is wider than the list.
    EXPECT_EQ(box->visualItemRect(box->item(2)).width(), box->viewport()->width());
}

TEST_F(UserPickerTest, RowsAre48PixelsWithThePictureAt5And5AndTheNameFrom60)
{
    UserPicker* drawer = openDrawer(0);
    UserBox* box = drawer->Box;
    const QRect row = box->visualItemRect(box->item(1));  // bob
    EXPECT_EQ(row.height(), 48);
    EXPECT_EQ(box->visualItemRect(box->item(2)).top(), row.top() + 48);

    const QImage drawn = box->viewport()->grab().toImage();
    // Positions are relative to the second user's row, whose top-left corner is the origin.
    const auto at = [&](int x, int y) { return drawn.pixelColor(row.topLeft() + QPoint(x, y)); };
    // bob's 48-pixel picture at 32 x 32, its corners inside, the pixels around it not red.
    for (const QPoint inside : {QPoint(5, 5), QPoint(36, 5), QPoint(5, 36), QPoint(36, 36)})
        EXPECT_EQ(at(inside.x(), inside.y()), QColor(Qt::red)) << inside.x() << "," << inside.y();
    // The picture fills 5 to 36 on each axis, 32 pixels from 5, so each outside point is one pixel
    // past an edge.
    for (const QPoint outside : {QPoint(4, 5), QPoint(5, 4), QPoint(37, 36), QPoint(36, 37)})
        EXPECT_NE(at(outside.x(), outside.y()), QColor(Qt::red)) << outside.x() << "," << outside.y();

    // The name: drawn from 60 on, nothing between the picture and there.
    const QColor background = at(45, 24);
    bool inkBefore = false;
    bool inkAfter = false;
    // The background is sampled at x 45, between the picture's end at 37 and the name's start at
    // 60. Columns 38 to 59 must show no ink on any line of the row, and columns 60 to 79 must show
    // some.
    for (int y = 0; y < 48; ++y) {
        for (int x = 38; x < 60; ++x)
            inkBefore = inkBefore || at(x, y) != background;
        for (int x = 60; x < 80; ++x)
            inkAfter = inkAfter || at(x, y) != background;
    }
    EXPECT_FALSE(inkBefore);
    EXPECT_TRUE(inkAfter);
}

TEST_F(UserPickerTest, ShowUsersIsRememberedAcrossRestartsAndOnlyHideUsersForgetsIt)
{
    // close() stands for the lock, which keeps showUsers, and Kill() for "Hide Users", which
    // clears it.
    struct Case {
        const char* how;
        std::function<void(UserPicker*)> close;
        bool comesBack;
    };
    const Case cases[] = {
        {"locking the main window", [](UserPicker* drawer) { drawer->close(); }, true},
        {"Hide Users", [](UserPicker* drawer) { drawer->Kill(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Starting from false shows that opening the drawer is what sets the preference to true
        // and that the value survives the restart.
        EasyPrefs::SetPrefBoolean(PrefKeys::showUsers.name, false);
        openDrawer(1)->close();  // "Show Users", then the lock
        settle();
        restart();
        EXPECT_TRUE(EasyPrefs::GetPrefBoolean(PrefKeys::showUsers.name, false));

        c.close(openDrawer(1));
        settle();
        EXPECT_FALSE(AppGlobals::usersWindowOpen);
        EXPECT_EQ(UserPicker::existing(), nullptr);
        restart();
        // The default passed is the opposite of the expected value, so a missing key cannot pass.
        EXPECT_EQ(EasyPrefs::GetPrefBoolean(PrefKeys::showUsers.name, !c.comesBack), c.comesBack);
    }
}

TEST_F(UserPickerTest, TheDrawerFollowsTheMainWindow)
{
    UserPicker* drawer = openDrawer(1);
    // The drawer's top-left corner goes one pixel right of the main window's frame, at the same
    // top.
    const auto besideMain = [&] { return QPoint(main->frameGeometry().right() + 1, main->frameGeometry().top()); };
    EXPECT_EQ(drawer->pos(), besideMain());
    EXPECT_EQ(drawer->size(), QSize(212, 306));

    // Each with room on the right of the screen for the drawer.
    const std::function<void()> moves[] = {
        [&] { main->move(150, 200); },
        [&] { main->resize(376, 60); },
        [&] { main->resize(500, 341); },
        [&] { main->setGeometry(40, 50, 376, 341); },
    };
    for (const auto& move : moves) {
        move();
        settle();
        EXPECT_EQ(drawer->pos(), besideMain());
    }
}

// Deleting the main window destroys the drawer and clears usersWindowOpen; the settle lets the
// deferred deletion happen.
TEST_F(UserPickerTest, TheDrawerGoesWithTheMainWindow)
{
    openDrawer(1);
    delete MainWin::existing();
    settle();
    EXPECT_EQ(UserPicker::existing(), nullptr);
    EXPECT_FALSE(AppGlobals::usersWindowOpen);
}
}  // namespace
