/*
 * Moves between users, through the arrow keys, the users pop-up menu and the drawer, and sets the
 * state of the window's own menu items. Each move sets currentUser and calls DisplayUser, which
 * carries pending edits and reloads the editor. EnableMenuItems runs from MenuBar1::update and
 * from DisplayUser, and enables items only while the settings page (index 0) shows.
 */
#include "settings_app/windows/MainWin.h"

#include "base/TextCompare.h"
#include "log/ErrorAndLoggingGlobals.h"
#include "model/Globals.h"
#include "model/NightfoldUser.h"
#include "settings_app/app/AppGlobals.h"
#include "settings_app/app/UserChoice.h"
#include "settings_app/controls/PopupArrow.h"
#include "settings_app/windows/MenuBar1.h"
#include "settings_app/windows/UserPicker.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QStackedWidget>

// Moving between users (the drawer, the arrow keys, the pop-up menu) and the
// window's own menu items.

namespace {
// Object names that match the item names MenuBar1 gives its actions.
const QString showUsersName = QStringLiteral("UserShowUsers");
const QString clearTodayName = QStringLiteral("UserClearTodaySchedule");
}  // namespace

// ---- Drawer, menus, keys and the users pop-up ----

void MainWin::ToggleUserDrawer()
{
    handled("MainWin.ToggleUserDrawer", [&] {
        // The state is read before toggling, so the item's text names the opposite of the old
        // state.
        const bool open = AppGlobals::usersWindowOpen;
        if (open)
            UserPicker::instance()->Kill();
        else
            UserPicker::instance()->openBesideMainWindow();
        if (QAction* item = m_bar ? MenuBar1::item(m_bar, showUsersName) : nullptr)
            item->setText(open ? QStringLiteral("Show Users") : QStringLiteral("Hide Users"));
    });
}

void MainWin::Minimize()
{
    handled("MainWin.Minimize", [&] {
        if (AppGlobals::usersWindowOpen)
            ToggleUserDrawer();
    });
}

void MainWin::EnableMenuItems(QMenuBar* bar)
{
    handled("MainWin.EnableMenuItems", [&] {
        if (!bar)
            return;
        // Index 0 is the settings page added first in buildControls.
        const bool settingsPage = SettingsPanel->currentIndex() == 0;
        if (QAction* item = MenuBar1::item(bar, showUsersName)) {
            item->setEnabled(settingsPage);
            // The drawer also closes by other ways than this item.
            item->setText(AppGlobals::usersWindowOpen ? QStringLiteral("Hide Users") : QStringLiteral("Show Users"));
        }
        if (QAction* item = MenuBar1::item(bar, clearTodayName))
            item->setEnabled(settingsPage && canClearToday());
    });
}

bool MainWin::UserShowUsers_Action()
{
    return handledOr(false, "MainWin.ShowUsers", [&] {
        ToggleUserDrawer();
        return true;
    });
}

bool MainWin::UserClearTodaySchedule_Action()
{
    return handledOr(false, "MainWin.ClearSchedule", [&] {
        // The user is reloaded before being marked dirty, so the cleared schedule shows.
        clearToday();
        DisplayUser();
        makeDirty(true);
        return true;
    });
}

bool MainWin::KeyDown(QChar key)
{
    return handledOr(false, "MainWin.KeyDown", [&] {
        // No current user, or a key that moves nowhere, gives nullopt and leaves the key
        // unhandled.
        const auto step = currentUser ? UserChoice::byArrowKey(key, currentUser->Name) : std::nullopt;
        if (!step)
            return false;
        currentUser = Globals::Users[step->index];
        DisplayUser();
        return step->handled;
    });
}

bool MainWin::UserArrow_MouseDown(int, int)
{
    QMenu menu;
    // Users are numbered from 1, so menu entry k maps to Users[k + 1]; for example, the third
    // entry (k = 2) is Users[3].
    for (int i = 1; i <= Globals::userCount(); ++i) {
        const auto& user = Globals::Users[i];
        QAction* item = menu.addAction(user->RealName);
        item->setCheckable(true);
        item->setChecked(currentUser && TextCompare::same(user->Name, currentUser->Name));
    }
    // exec runs a nested event loop during which the window can be destroyed. The QPointer shows
    // whether it still exists afterwards.
    const QPointer<MainWin> alive(this);
    QAction* chosen = menu.exec(UserArrow->mapToGlobal(QPoint(UserArrow->width() / 2, UserArrow->height())));
    // Dismissing the menu gives a null chosen action, which the check below tests before using k.
    const int k = static_cast<int>(menu.actions().indexOf(chosen));
    if (alive && chosen && k + 1 <= Globals::userCount()) {
        currentUser = Globals::Users[k + 1];
        DisplayUser();
    }
    return false;
}
