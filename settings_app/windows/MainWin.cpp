/*
 * Builds the main window and handles its pages, padlocks, resizing and closing, while
 * EditorSession decides what is edited and saved. The constructor builds the controls and menu
 * bar, fixes the size, starts the caption timer and calls Open. Open centres the window, loads the
 * current user and selects the status page. SettingsPanel_Change handles each page switch: it
 * resizes, starts or stops the caption timer, and loads the user or schedule. Unlocking shows the
 * editor; locking shows the status page, closes the preferences and drops rights. Closing asks
 * keepOpen first.
 */
#include "settings_app/windows/MainWin.h"

#include "base/TextCompare.h"
#include "log/ErrorAndLoggingGlobals.h"
#include "model/DayTypes.h"
#include "model/EasyPrefs.h"
#include "model/Globals.h"
#include "model/NightfoldUser.h"
#include "model/Schedule.h"
#include "model/Sensing.h"
#include "model/SettingsFile.h"
#include "platform/Clock.h"
#include "settings_app/app/AppGlobals.h"
#include "settings_app/app/SettingsMethods.h"
#include "settings_app/app/StatusCountdown.h"
#include "settings_app/app/UserChoice.h"
#include "settings_app/controls/AuthenticateButton.h"
#include "settings_app/controls/NameCaption.h"
#include "settings_app/controls/PopupArrow.h"
#include "settings_app/controls/TimeField.h"
#include "settings_app/windows/CarbonDeclares.h"
#include "settings_app/windows/ConfirmWin.h"
#include "settings_app/windows/MenuBar1.h"
#include "settings_app/windows/PrefsWin.h"
#include "settings_app/windows/UserPicker.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>

namespace {
// Goes null when the window deletes itself on close, so instance() rebuilds it.
QPointer<MainWin> g_instance;
// Shared by every resize; 0 or less makes resizeToPage set the size at once.
int g_resizeDuration = 150;

// Object names that MenuBar1::item looks up in the bar to connect these two items.
const QString showUsersName = QStringLiteral("UserShowUsers");
const QString clearTodayName = QStringLiteral("UserClearTodaySchedule");
}  // namespace

MainWin* MainWin::instance()
{
    if (!g_instance)
        g_instance = new MainWin();
    return g_instance;
}

MainWin* MainWin::existing() { return g_instance; }

void MainWin::setResizeDuration(int milliseconds) { g_resizeDuration = milliseconds; }

MainWin::MainWin()
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Nightfold[*]"));
    // The menu bar is built before the size is fixed, so its height counts: a 24-pixel bar gives
    // 341 + 24 = 365.
    buildControls();
    buildMenuBar();
    // Fixed: only a page change resizes the window; nobody can resize or maximise it.
    setFixedSize(376, settingsPageHeight + (menuWidget() ? menuWidget()->sizeHint().height() : 0));
    CaptionTimer->start();
    Open();
}

// Without a menu bar (it could not be built) the window still works.
void MainWin::buildMenuBar()
{
    handled("MainWin.Open", [&] {
        QMenuBar* bar = MenuBar1::build(this);
        // With no bar, m_bar stays null and no items are connected.
        if (!bar)
            return;
        setMenuBar(bar);
        m_bar = bar;
        // Each item is connected only if the bar holds it.
        if (QAction* item = MenuBar1::item(bar, showUsersName))
            connect(item, &QAction::triggered, this, [this] { UserShowUsers_Action(); });
        if (QAction* item = MenuBar1::item(bar, clearTodayName))
            connect(item, &QAction::triggered, this, [this] { UserClearTodaySchedule_Action(); });
    });
}

void MainWin::showAndRaise()
{
    // Shows it, puts it on top and gives it focus, in that order.
    show();
    raise();
    activateWindow();
}

void MainWin::Open()
{
    handled("MainWin.Open", [&] {
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->geometry().width() / 2 - width() / 2, screen->geometry().height() / 2 - height() / 2);
        currentUser = Methods::getCurrentUser();
        DisplayUser();
        // EnablerWindow reads this flag to decide whether turning off must close this window.
        AppGlobals::mainWindowOpen = true;
        SettingsPanel->setCurrentIndex(1);
    });
}

void MainWin::Close()
{
    handled("MainWin.Close", [] { AppGlobals::mainWindowOpen = false; });
}

void MainWin::closeEvent(QCloseEvent* event)
{
    // A true answer ignores the event, so the window stays open and the timer keeps running.
    if (CancelClose(false))
        return event->ignore();
    // The timer is stopped before the flag is cleared and the base class closes.
    CaptionTimer->stop();
    Close();
    QMainWindow::closeEvent(event);
}

void MainWin::changeEvent(QEvent* event)
{
    // Only a change into the minimized state calls Minimize.
    if (event->type() == QEvent::WindowStateChange && isMinimized())
        Minimize();
    QMainWindow::changeEvent(event);
}

void MainWin::keyPressEvent(QKeyEvent* event)
{
    static const QHash<int, QChar> arrows = {
        {Qt::Key_Left, QChar(28)}, {Qt::Key_Right, QChar(29)}, {Qt::Key_Up, QChar(30)}, {Qt::Key_Down, QChar(31)}};
    const auto arrow = arrows.constFind(event->key());
    // The event is accepted only when KeyDown handles the arrow; other keys take the default path.
    if (arrow != arrows.constEnd() && KeyDown(*arrow))
        return event->accept();
    QMainWindow::keyPressEvent(event);
}

// ---- Pages and lock buttons ----

void MainWin::SettingsPanel_Change()
{
    // Index 0 is the editor; it needs the tall height and no status refresh.
    if (SettingsPanel->currentIndex() == 0) {
        resizeToPage(settingsPageHeight);
        CaptionTimer->stop();
        // No user yet means fetch and show one; otherwise editing resumes and the schedule is
        // reloaded.
        if (!currentUser) {
            currentUser = Methods::getCurrentUser();
            DisplayUser();
        } else {
            resumeEditing();
            LoadSchedule();
        }
        // The drawer reopens when the preference asks for it and it is not already open.
        if (EasyPrefs::GetPrefBoolean(PrefKeys::showUsers) && !AppGlobals::usersWindowOpen)
            ToggleUserDrawer();
    } else {
        // Nobody chosen in the drawer: the status page shows someone, as unlocking does.
        if (!currentUser) {
            currentUser = Methods::getCurrentUser();
            DisplayUser();
        }
        // getCurrentUser may still have returned nobody.
        if (currentUser)
            SettingsStatic->setName(currentUser->RealName);
        if (UserPicker* drawer = AppGlobals::usersWindowOpen ? UserPicker::existing() : nullptr)
            drawer->close();
        resizeToPage(statusPageHeight);
        // Leaving the editor resets the dirty state before the captions refresh.
        makeDirty(false);
        UpdateCaptions();
        CaptionTimer->start();
    }
    // m_bar may be null if the menu bar could not be built.
    EnableMenuItems(m_bar);
    update();
}

void MainWin::resizeToPage(int pageHeight)
{
    // Keeps the top-left and width; for the status page with a 24-pixel bar, the height is 60 + 24
    // = 84.
    const int barHeight = menuWidget() ? menuWidget()->sizeHint().height() : 0;
    const QRect target(geometry().topLeft(), QSize(width(), pageHeight + barHeight));
    // A running animation deleted on stop clears m_resize; its finished signal is not sent, and
    // the new animation sets its own limits.
    if (m_resize)
        m_resize->stop();
    // Zero or negative durations resize at once.
    if (g_resizeDuration <= 0)
        return setFixedSize(target.size());
    // Room for the animation between the two heights, then fixed again.
    setMinimumHeight(std::min(height(), target.height()));
    setMaximumHeight(std::max(height(), target.height()));
    m_resize = new QPropertyAnimation(this, "geometry", this);
    m_resize->setDuration(g_resizeDuration);
    m_resize->setEndValue(target);
    // Only a completed animation fixes the size again.
    connect(m_resize, &QPropertyAnimation::finished, this, [this, size = target.size()] { setFixedSize(size); });
    m_resize->start(QAbstractAnimation::DeleteWhenStopped);
}

bool MainWin::AuthenticateButton_Authenticate()
{
    // Opened without the rights to read the settings: once Authorize has read
    // them with the rights, the editor shows them.
    const bool unread = Methods::settingsFileUnreadable();
    // A refused authorization leaves the padlock as it was.
    if (!Methods::Authorize())
        return false;
    // The user is redisplayed only when the file went from unreadable to readable.
    if (unread && !Methods::settingsFileUnreadable())
        DisplayUser();
    return true;
}

bool MainWin::AuthenticateButton_CancelChange() { return keepUnlocked(); }

void MainWin::AuthenticateButton_Change(AuthenticateButton* other, bool locked)
{
    // Keeps the other padlock in the same state.
    other->forceStatus(locked);
    // Unlocked shows the editor (0); locked shows the status page (1).
    SettingsPanel->setCurrentIndex(locked ? 1 : 0);
    if (!locked)
        return;
    // Closing the preferences saves them; without the rights they would be lost.
    if (PrefsWin* prefs = PrefsWin::existing())
        prefs->close();
    // Last, so that a failure here cannot leave the editor under a closed padlock.
    Methods::DropRights();
}

bool MainWin::CancelClose(bool)
{
    // Tells keepOpen whether the editor page is showing; the appQuitting argument is not used.
    return handledOr(false, "MainWin.CancelClose", [&] { return keepOpen(SettingsPanel->currentIndex() == 0); });
}
