#include "settings_app/windows/UserPicker.h"

#include "base/TextCompare.h"
#include "log/ErrorAndLoggingGlobals.h"
#include "model/EasyPrefs.h"
#include "model/Globals.h"
#include "model/NightfoldUser.h"
#include "settings_app/app/AppGlobals.h"
#include "settings_app/controls/UserBox.h"
#include "settings_app/windows/MainWin.h"

#include <QCloseEvent>
#include <QPointer>
#include <QScreen>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
QPointer<UserPicker> g_instance;
}

UserPicker* UserPicker::instance()
{
    if (!g_instance)
        g_instance = new UserPicker();
    return g_instance;
}

UserPicker* UserPicker::existing() { return g_instance; }

// This platform has no drawers: a tool window that belongs to the main window
// stands in, kept against its right side.
UserPicker::UserPicker() : QWidget(MainWin::existing(), Qt::Tool)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QStringLiteral("Users"));
    resize(212, 306);
    Box = new UserBox(this);
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(Box);
    connect(Box, &UserBox::itemSelectionChanged, this, &UserPicker::Box_Change);
    m_placing.setInterval(100);
    connect(&m_placing, &QTimer::timeout, this, [this] {
        placeBesideMainWindow();
        if (--m_placings <= 0)
            m_placing.stop();
    });
}

UserPicker::~UserPicker()
{
    Box->blockSignals(true);
    // Destroyed with the main window, without closing first.
    if (m_opened && !m_closed)
        Close();
}

void UserPicker::openBesideMainWindow()
{
    if (MainWin* main = MainWin::existing()) {
        main->installEventFilter(this);
        m_mainWindow = main;
    }
    placeBesideMainWindow();
    show();
    raise();
    keepPlacing();
    if (!m_opened) {
        m_opened = true;
        Open();
    }
}

void UserPicker::placeBesideMainWindow()
{
    const MainWin* main = MainWin::existing();
    if (!main)
        return;
    const QRect mainFrame = main->frameGeometry();
    const int width = frameGeometry().width();
    int left = mainFrame.right() + 1;
    if (const QScreen* screen = main->screen()) {
        const QRect area = screen->availableGeometry();
        if (left + width - 1 > area.right() && mainFrame.left() - width >= area.left())
            left = mainFrame.left() - width;
    }
    move(left, mainFrame.top());
}

// A window manager frames a window some time after it is shown, and nothing
// tells the application when: the frames' sizes, which the places above
// depend on, are known only then. The drawer takes its place again a few
// times over the next two seconds.
void UserPicker::keepPlacing()
{
    placeBesideMainWindow();
    m_placings = 20;
    m_placing.start();
}

bool UserPicker::eventFilter(QObject* watched, QEvent* event)
{
    // Only these two: other events still come while the main window is being destroyed.
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && watched == m_mainWindow)
        keepPlacing();
    return QWidget::eventFilter(watched, event);
}

void UserPicker::Open()
{
    handled("userpicker.open", [this] {
        Box->Load(Globals::Users);
        AppGlobals::usersWindowOpen = true;
        const MainWin* main = MainWin::existing();
        if (!main || !main->currentUser)
            return;
        const int row = rowOf(*main->currentUser);
        if (row >= 0)
            Box->setCurrentRow(row);
        EasyPrefs::SetPrefBoolean(PrefKeys::showUsers.name, true);
    });
}

int UserPicker::rowOf(const NightfoldUser& user)
{
    for (int i = 1; i <= Globals::userCount(); ++i) {
        if (TextCompare::same(Globals::Users[i]->Name, user.Name))
            return i - 1;
    }
    return -1;
}

void UserPicker::showCurrentUser()
{
    const MainWin* main = MainWin::existing();
    const int row = main && main->currentUser ? rowOf(*main->currentUser) : -1;
    if (row < 0 || row >= Box->count())
        return;
    // The main window shows that user already.
    const QSignalBlocker quiet(Box);
    Box->setCurrentRow(row);
    Box->scrollToItem(Box->item(row));
}

void UserPicker::Box_Change()
{
    handled("userpicker.change", [this] {
        MainWin* main = MainWin::existing();
        if (!main)
            return;
        const QList<QListWidgetItem*> selected = Box->selectedItems();
        if (selected.isEmpty()) {
            // No current user until one is chosen again.
            main->ShowNobody();
            return;
        }
        const int user = Box->row(selected.first()) + 1;
        if (user > Globals::userCount())
            throw RuntimeError(RuntimeError::Kind::OutOfBounds, QStringLiteral("the users changed since the list was filled"));
        main->currentUser = Globals::Users[user];
        main->DisplayUser();
    });
}

void UserPicker::Kill()
{
    handled("userpicker.kill", [this] {
        EasyPrefs::SetPrefBoolean(PrefKeys::showUsers.name, false);
        close();
    });
}

void UserPicker::Close()
{
    handled("userpicker.close", [] { AppGlobals::usersWindowOpen = false; });
}

void UserPicker::closeEvent(QCloseEvent* event)
{
    if (!m_closed) {
        m_closed = true;
        // The list goes with the window; its last selection is no user's choice.
        Box->blockSignals(true);
        Close();
        if (g_instance == this)
            g_instance = nullptr;
    }
    QWidget::closeEvent(event);
}
