/*
 * Builds the preferences window from fixed-position controls, fills them from the stored
 * preferences when the window is first shown, and writes them back when it closes. setVisible runs
 * Open on the first show. Open asks for administrator rights if none are saved, and if they are
 * refused it closes the window; setVisible sees this through m_closed, and the window never
 * appears. closeEvent runs Close once. Close saves only while rights are held and Open has filled
 * the controls, and it also sets every user's schedules to log out or to switch out, following the
 * switching box.
 */
#include "settings_app/windows/PrefsWin.h"

#include "settings_app/app/AppGlobals.h"
#include "settings_app/windows/SystemFonts.h"

#include "log/ErrorAndLoggingGlobals.h"
#include "model/EasyPrefs.h"
#include "model/Globals.h"
#include "model/NightfoldUser.h"
#include "model/Schedule.h"
#include "settings_app/app/HostDesktop.h"
#include "settings_app/app/SettingsMethods.h"
#include "settings_app/windows/MenuBar1.h"
#include "settings_app/windows/SharingWin.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>

namespace {
// The open window; a closed one is gone even before it is deleted.
QPointer<PrefsWin> g_instance;

QCheckBox* checkBox(const QString& text, QWidget* parent, const QRect& place)
{
    auto* box = new QCheckBox(text, parent);
    box->setGeometry(place);
    return box;
}

// Uses the small font, top-left alignment and word wrap, so that long explanations fill the fixed
// rectangle they are given.
QLabel* explanation(const QString& text, QWidget* parent, const QRect& place)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(place);
    label->setFont(SystemFonts::smallSystem());
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    return label;
}
}  // namespace

PrefsWin* PrefsWin::instance()
{
    // The QPointer becomes null when the window is deleted, and closeEvent clears it earlier, so a
    // closed window is replaced by a fresh one.
    if (!g_instance)
        g_instance = new PrefsWin();
    return g_instance;
}

PrefsWin* PrefsWin::existing() { return g_instance; }

PrefsWin::PrefsWin()
{
    // Each close destroys the window, so m_opened, m_filled and m_closed start out false for every
    // new instance.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Preferences"));
    CreateControls();
    // The window takes the fixed 377 by 333 size of its content and cannot be resized.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // The bar is installed only when build returns one that is not already the window's menu
    // widget.
    handled("PrefsWin.Open", [this] {
        QMenuBar* bar = MenuBar1::build(this);
        if (bar && menuWidget() != bar)
            setMenuBar(bar);
    });
}

void PrefsWin::CreateControls()
{
    auto* content = new QWidget(this);
    // Controls are placed by absolute geometry inside this fixed area, not by a layout.
    content->setFixedSize(377, 333);
    setCentralWidget(content);

    WeekendBox = checkBox(QStringLiteral("Real-Life Weekend Rules"), content, {40, 37, 193, 23});
    StaticText1 = explanation(
        QStringLiteral("Applies the weekend nightfold to Friday night, and the weekday nightfold to Sunday night"), content,
        {61, 64, 267, 32});
    SwitchBox = checkBox(QStringLiteral("Use Fast User Switching"), content, {40, 108, 193, 20});
    switchStatic = explanation(QStringLiteral("Leaves the user's documents open and switches to the log-in window. Uncheck "
                                              "if you want to force all the user's documents to close and log the user out."),
                               content, {61, 134, 285, 45});
    warnBox = checkBox(QStringLiteral("Show Warning 15 Minutes Before Nightfold"), content, {40, 191, 306, 20});
    countBox = checkBox(QStringLiteral("Show Countdown For Final 2 Minutes"), content, {40, 230, 306, 20});
    StaticText4 = new QLabel(QStringLiteral("After logging out user:"), content);
    StaticText4->setGeometry(40, 272, 154, 20);
    AfterMenu = new QComboBox(content);
    // The item order must match AfterLogout: index 0 leaves the computer on, 1 is Sleep and 2 is
    // Shut down.
    AfterMenu->addItems({HostDesktop::leaveOnText(), QStringLiteral("Sleep"), QStringLiteral("Shut down")});
    AfterMenu->setGeometry(201, 272, 145, 20);
    SharingButton = new QPushButton(QStringLiteral("Sharing..."), content);
    SharingButton->setGeometry(40, 303, 120, 22);
    connect(SharingButton, &QPushButton::clicked, this, [this] {
        // The dialog runs modally on the stack and is destroyed when the lambda returns.
        SharingWin sharing(this);
        sharing.exec();
    });
}

void PrefsWin::setVisible(bool visible)
{
    // m_opened is set before Open runs, so a show that happens again during Open does not run Open
    // a second time.
    if (visible && !m_opened) {
        m_opened = true;
        Open();
        // Only closeEvent sets m_closed, so it is true here exactly when Open's close() went
        // through. Returning early skips the base setVisible.
        if (m_closed)
            return;  // refused: the window never shows
    }
    QMainWindow::setVisible(visible);
}

void PrefsWin::Open()
{
    handled("PrefsWin.Open", [this] {
        // Zero means no saved rights. Authorize is asked only in that case, and the window closes
        // only when it also fails.
        if (AppGlobals::savedAuthorization == 0 && !Methods::Authorize()) {
            close();
            return;
        }
        // The agent reads these two as "...OnLogOut"; the store ignores case.
        if (EasyPrefs::GetPrefBoolean(PrefKeys::sleepOnLogOutInPreferences))
            AfterMenu->setCurrentIndex(Sleep);
        else if (EasyPrefs::GetPrefBoolean(PrefKeys::shutdownOnLogOutInPreferences))
            AfterMenu->setCurrentIndex(ShutDown);
        else
            AfterMenu->setCurrentIndex(LeaveMacOn);
        warnBox->setChecked(EasyPrefs::GetPrefBoolean(PrefKeys::showWarning));
        countBox->setChecked(EasyPrefs::GetPrefBoolean(PrefKeys::displayCountdown));
        WeekendBox->setChecked(EasyPrefs::GetPrefBoolean(PrefKeys::realWeekends));
        // When switching out is impossible, the box is unchecked and disabled, so Close then saves
        // useSwitching as false and every action as "Log Out".
        if (Methods::canSwitchOut()) {
            SwitchBox->setChecked(EasyPrefs::GetPrefBoolean(PrefKeys::useSwitching));
        } else {
            SwitchBox->setChecked(false);
            SwitchBox->setEnabled(false);
            switchStatic->setEnabled(false);
        }
        // Set only after every control has been filled; if a step before it throws, m_filled stays
        // false and Close saves nothing.
        m_filled = true;
    });
}

void PrefsWin::Close()
{
    handled("PrefsWin.Close", [this] {
        // Rights given up meanwhile (the main window was locked): drop the changes.
        // Controls that Open did not fill stand for nothing: saving them would
        // overwrite the preferences and every schedule's action with guesses.
        if (AppGlobals::savedAuthorization == 0 || !m_filled)
            return;
        // The combo index becomes two booleans: Sleep gives (true, false), ShutDown gives (false,
        // true), and leaving the computer on gives (false, false).
        EasyPrefs::SetPrefBoolean(PrefKeys::sleepOnLogOut.name, AfterMenu->currentIndex() == Sleep);
        EasyPrefs::SetPrefBoolean(PrefKeys::shutdownOnLogOut.name, AfterMenu->currentIndex() == ShutDown);
        EasyPrefs::SetPrefBoolean(PrefKeys::showWarning.name, warnBox->isChecked());
        EasyPrefs::SetPrefBoolean(PrefKeys::displayCountdown.name, countBox->isChecked());
        EasyPrefs::SetPrefBoolean(PrefKeys::realWeekends.name, WeekendBox->isChecked());
        EasyPrefs::SetPrefBoolean(PrefKeys::useSwitching.name, SwitchBox->isChecked());

        // One action is applied to every schedule of every user: a checked switching box gives
        // "Switch Out".
        const QString action = SwitchBox->isChecked() ? QStringLiteral("Switch Out") : QStringLiteral("Log Out");
        // Users are indexed from 1 to userCount. Each user's three schedules are updated, and null
        // ones are skipped.
        for (int i = 1; i <= Globals::userCount(); ++i) {
            const auto& user = Globals::Users[i];
            for (const auto& schedule : {user->Today, user->Weekdays, user->Weekends})
                if (schedule)
                    schedule->Action = action;
        }
        // Runs after every field and schedule is set, so they are saved together.
        Methods::SavePrefs();
    });
}

void PrefsWin::closeEvent(QCloseEvent* event)
{
    // A repeated close event goes straight to the base class, so the preferences are saved only
    // once.
    if (m_closed)
        return QMainWindow::closeEvent(event);
    m_closed = true;
    Close();
    // Clears the pointer only if it still names this window.
    if (g_instance == this)
        g_instance = nullptr;
    QMainWindow::closeEvent(event);
}
