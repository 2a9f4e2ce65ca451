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
QPointer<MainWin> g_instance;
int g_resizeDuration = 150;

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
        if (!bar)
            return;
        setMenuBar(bar);
        m_bar = bar;
        if (QAction* item = MenuBar1::item(bar, showUsersName))
            connect(item, &QAction::triggered, this, [this] { UserShowUsers_Action(); });
        if (QAction* item = MenuBar1::item(bar, clearTodayName))
            connect(item, &QAction::triggered, this, [this] { UserClearTodaySchedule_Action(); });
    });
}

void MainWin::showAndRaise()
{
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
    if (CancelClose(false))
        return event->ignore();
    CaptionTimer->stop();
    Close();
    QMainWindow::closeEvent(event);
}

void MainWin::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange && isMinimized())
        Minimize();
    QMainWindow::changeEvent(event);
}

void MainWin::keyPressEvent(QKeyEvent* event)
{
    static const QHash<int, QChar> arrows = {
        {Qt::Key_Left, QChar(28)}, {Qt::Key_Right, QChar(29)}, {Qt::Key_Up, QChar(30)}, {Qt::Key_Down, QChar(31)}};
    const auto arrow = arrows.constFind(event->key());
    if (arrow != arrows.constEnd() && KeyDown(*arrow))
        return event->accept();
    QMainWindow::keyPressEvent(event);
}

// ---- Showing a user and a schedule ----

void MainWin::DisplayUser()
{
    handled("MainWin.DisplayUser", [&] {
        // Before anything renews the user's day schedule, which the editor may hold.
        carryEdits();
        // Nobody to show (the account running this is not a managed one): the
        // editor stays shut, so that no rules are made for nobody.
        if (!currentUser) {
            currentSchedule.reset();
            Ready = false;
            for (QWidget* control : std::initializer_list<QWidget*>{login[0], login[1], login[2], NightfoldField, UptimeField,
                                                                   TimeConnector, sliderfeedback, LimitSlider, scheduleChooser[0],
                                                                   scheduleChooser[1], scheduleChooser[2]})
                control->setEnabled(false);
            RestrictionsStatic->clear();
            activityStatic->clear();
            EnableMenuItems(m_bar);
            return;
        }
        login[1]->setEnabled(true);
        NightfoldUser& user = requireUser();
        NoUserNote->hide();
        SettingsStatic->setName(user.RealName);
        const QPixmap picture = QPixmap::fromImage(user.ScaledPicture());
        UserCanvas->setPixmap(picture);
        SecondCanvas->setPixmap(picture);
        UpdateCaptions();
        RestrictionsStatic->setText(user.isAdmin ? StatusCountdown::adminText() : user.Restrictions());
        RestrictionsStatic->setEnabled(!user.isAdmin);
        activityStatic->setText(user.Activity());
        SwitchSchedule(ScheduleEditor::firstDay(user));
        for (QPushButton* toggle : scheduleChooser)
            toggle->setEnabled(!user.isAdmin);
        EnableMenuItems(m_bar);
        // Chosen by the arrow keys or the pop-up menu: the drawer shows it too.
        if (UserPicker* drawer = AppGlobals::usersWindowOpen ? UserPicker::existing() : nullptr)
            drawer->showCurrentUser();
    });
}

void MainWin::ShowNobody()
{
    SettingsPanel->hide();
    currentUser = nullptr;
    NoUserNote->show();
}

void MainWin::SwitchSchedule(int index)
{
    handled("MainWin.SwitchSchedule", [&] {
        carryEdits();
        for (int i = 0; i < 3; ++i)
            scheduleChooser[i]->setChecked(i == index);
        takeSchedule(index);
        LoadSchedule();
    });
}

void MainWin::LoadSchedule()
{
    handled("MainWin.LoadSchedule", [&] {
        const NightfoldUser& user = requireUser();
        SettingsStatic->setName(user.RealName);
        SettingsPanel->hide();
        const bool wasDirty = isDirty;
        Ready = false;
        showInEditor(EditorValues());
        if (!currentSchedule)
            return;
        if (!user.isAdmin) {
            showInEditor(ScheduleEditor::shown(*currentSchedule));
            login[0]->setEnabled(true);
            login[2]->setEnabled(true);
        } else {
            // The defaults, read-only.
            for (QWidget* control : std::initializer_list<QWidget*>{login[0], login[2], NightfoldField, UptimeField, TimeConnector,
                                                                   sliderfeedback, LimitSlider})
                control->setEnabled(false);
        }
        SettingsPanel->show();
        finishLoading(wasDirty);
    });
}

void MainWin::login_Action(int index)
{
    const bool mayLimit = index >= 1 && !requireUser().isAdmin;
    sliderfeedback->setEnabled(mayLimit);
    LimitSlider->setEnabled(mayLimit);
    for (QWidget* control : std::initializer_list<QWidget*>{UptimeField, NightfoldField, TimeConnector})
        control->setEnabled(index == 2);
    makeDirty(true);
}

void MainWin::LimitSlider_ValueChanged()
{
    sliderfeedback->setText(ScheduleEditor::limitCaption(LimitSlider->value()));
    makeDirty(true);
}

// ---- Saving ----

bool MainWin::SaveChanges(bool save)
{
    const bool done = handledOr(false, "MainWin.SaveChanges", [&] { return saveEdits(save); });
    if (save && !done)
        tellSaveFailed();
    return done;
}

void MainWin::tellSaveFailed()
{
    QMessageBox alert(QMessageBox::Warning, QStringLiteral("Nightfold"), QStringLiteral("Your changes could not be saved."),
                      QMessageBox::Ok, this);
    alert.setInformativeText(QStringLiteral("Nightfold could not write its settings file: the administrator's "
                                            "authorization was refused, or copying the file into place failed. "
                                            "Your changes are still in this window and are not in effect yet."));
    alert.exec();
}

void MainWin::makeDirty(bool value)
{
    handled("MainWin.makeDirty", [&] {
        if (value != isDirty)
            CarbonDeclares::SetWindowModified(this, value);
        setDirty(value);
    });
}

int MainWin::askToSave() { return ConfirmWin::Ask(); }

void MainWin::showApplyingChanges()
{
    RestrictionsStatic->setText(QStringLiteral("Applying changes..."));
    RestrictionsStatic->repaint();
}

// ---- Pages and lock buttons ----

void MainWin::SettingsPanel_Change()
{
    if (SettingsPanel->currentIndex() == 0) {
        resizeToPage(settingsPageHeight);
        CaptionTimer->stop();
        if (!currentUser) {
            currentUser = Methods::getCurrentUser();
            DisplayUser();
        } else {
            resumeEditing();
            LoadSchedule();
        }
        if (EasyPrefs::GetPrefBoolean(PrefKeys::showUsers) && !AppGlobals::usersWindowOpen)
            ToggleUserDrawer();
    } else {
        // Nobody chosen in the drawer: the status page shows someone, as unlocking does.
        if (!currentUser) {
            currentUser = Methods::getCurrentUser();
            DisplayUser();
        }
        if (currentUser)
            SettingsStatic->setName(currentUser->RealName);
        if (UserPicker* drawer = AppGlobals::usersWindowOpen ? UserPicker::existing() : nullptr)
            drawer->close();
        resizeToPage(statusPageHeight);
        makeDirty(false);
        UpdateCaptions();
        CaptionTimer->start();
    }
    EnableMenuItems(m_bar);
    update();
}

void MainWin::resizeToPage(int pageHeight)
{
    const int barHeight = menuWidget() ? menuWidget()->sizeHint().height() : 0;
    const QRect target(geometry().topLeft(), QSize(width(), pageHeight + barHeight));
    if (m_resize)
        m_resize->stop();
    if (g_resizeDuration <= 0)
        return setFixedSize(target.size());
    // Room for the animation between the two heights, then fixed again.
    setMinimumHeight(std::min(height(), target.height()));
    setMaximumHeight(std::max(height(), target.height()));
    m_resize = new QPropertyAnimation(this, "geometry", this);
    m_resize->setDuration(g_resizeDuration);
    m_resize->setEndValue(target);
    connect(m_resize, &QPropertyAnimation::finished, this, [this, size = target.size()] { setFixedSize(size); });
    m_resize->start(QAbstractAnimation::DeleteWhenStopped);
}

bool MainWin::AuthenticateButton_Authenticate()
{
    // Opened without the rights to read the settings: once Authorize has read
    // them with the rights, the editor shows them.
    const bool unread = Methods::settingsFileUnreadable();
    if (!Methods::Authorize())
        return false;
    if (unread && !Methods::settingsFileUnreadable())
        DisplayUser();
    return true;
}

bool MainWin::AuthenticateButton_CancelChange() { return keepUnlocked(); }

void MainWin::AuthenticateButton_Change(AuthenticateButton* other, bool locked)
{
    other->forceStatus(locked);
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
    return handledOr(false, "MainWin.CancelClose", [&] { return keepOpen(SettingsPanel->currentIndex() == 0); });
}

// ---- Drawer, menus, keys and the users pop-up ----

void MainWin::ToggleUserDrawer()
{
    handled("MainWin.ToggleUserDrawer", [&] {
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
        clearToday();
        DisplayUser();
        makeDirty(true);
        return true;
    });
}

bool MainWin::KeyDown(QChar key)
{
    return handledOr(false, "MainWin.KeyDown", [&] {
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
    for (int i = 1; i <= Globals::userCount(); ++i) {
        const auto& user = Globals::Users[i];
        QAction* item = menu.addAction(user->RealName);
        item->setCheckable(true);
        item->setChecked(currentUser && TextCompare::same(user->Name, currentUser->Name));
    }
    const QPointer<MainWin> alive(this);
    QAction* chosen = menu.exec(UserArrow->mapToGlobal(QPoint(UserArrow->width() / 2, UserArrow->height())));
    const int k = static_cast<int>(menu.actions().indexOf(chosen));
    if (alive && chosen && k + 1 <= Globals::userCount()) {
        currentUser = Globals::Users[k + 1];
        DisplayUser();
    }
    return false;
}

// ---- Status captions ----

void MainWin::CaptionTimer_Action() { UpdateCaptions(); }

void MainWin::UpdateCaptions()
{
    handled("MainWin.UpdateCaptions", [&] {
        if (!currentUser)
            return;
        NightfoldUser& user = *currentUser;
        if (!TextCompare::same(UserCaption->name(), user.RealName) || UserArrow->x() < 0) {
            // As wide as the name, but the arrow stays clear of the padlock; a longer name is cut.
            const int room = AuthenticateButton1->x() - 5 - UserArrow->width() - 5 - UserCaption->x();
            const int width = std::min(QFontMetrics(UserCaption->font()).horizontalAdvance(user.RealName) + 5, room);
            UserCaption->resize(width, UserCaption->height());
            UserCaption->setName(user.RealName);
            UserArrow->move(UserCaption->x() + width + 5, UserArrow->y());
        }
        user.GetSchedule();
        RestrictionsStatic->setText(user.Restrictions());
        // Through DetermineTarget, so that an error there carries its label.
        ActionCaption->setText(StatusCountdown::statusLine(
            user, [this](const Schedule& schedule, const NightfoldUser& owner) { return DetermineTarget(schedule, owner); }));
    });
}

std::optional<LocalDateTime> MainWin::DetermineTarget(const Schedule& schedule, const NightfoldUser& user)
{
    return handledOr(std::optional<LocalDateTime>(), "MainWin.DetermineTarget", [&] { return StatusCountdown::target(schedule, user); });
}
