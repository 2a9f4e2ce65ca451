/*
 * Holds the settings application's start-up, its last-resort error report, the rules for which
 * menu items are enabled, and the menu handlers. The constructor registers the object in
 * g_current, where NightfoldApplication's guard looks it up, and connects Close to aboutToQuit so
 * that rights are dropped on quitting. Open reads the preferences and the agent's state, stores in
 * AppGlobals whether the agent is installed, and shows either the enabler window or the main
 * window. EnableMenuItems enables items from that flag, and on Linux it points the Go menu at the
 * local documentation.
 */
#include "settings_app/windows/SettingsApp.h"

#include "log/AppDebugLog.h"
#include "log/ErrorAndLoggingGlobals.h"
#include "model/AdminGroup.h"
#include "model/EasyPrefs.h"
#include "model/Program.h"
#include "model/SettingsFile.h"
#include "model/UserClass.h"
#include "platform/SystemPaths.h"
#include "settings_app/app/AppGlobals.h"
#include "settings_app/app/HelpRunner.h"
#include "settings_app/app/HostDesktop.h"
#include "settings_app/app/SettingsMethods.h"
#include "settings_app/windows/AboutWin.h"
#include "settings_app/windows/AppPictures.h"
#include "settings_app/windows/EnablerWindow.h"
#include "settings_app/windows/MainWin.h"
#include "settings_app/windows/MenuBar1.h"
#include "settings_app/windows/PrefsWin.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

namespace {
SettingsApp* g_current = nullptr;

// Raising and activating bring a window that already exists to the front instead of leaving it
// behind others.
void showInFront(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
}
}  // namespace

SettingsApp::SettingsApp()
{
    // Registered first, so current() finds this object from here on.
    g_current = this;
    Methods::setProgram(Methods::Program::SettingsApplication);
    UserClass::setApplicationPicture(AppPictures::UsersPref);
    QCoreApplication::setApplicationVersion(QStringLiteral(NIGHTFOLD_VERSION));
    App::setDebugLogWriter(debugLog);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &SettingsApp::Close);
}

SettingsApp::~SettingsApp()
{
    // Checks first, so destroying an object other than the registered one leaves the pointer
    // alone.
    if (g_current == this)
        g_current = nullptr;
}

SettingsApp* SettingsApp::current() { return g_current; }

void SettingsApp::debugLog(const QString&) {}

bool SettingsApp::UnhandledException(std::exception_ptr error)
{
    ErrorAndLoggingGlobals::lastResort(error);
    return true;
}

void SettingsApp::Close() { Methods::DropRights(); }

void SettingsApp::EnableMenuItems(QMenuBar* bar)
{
    // Items that are always available are enabled first; the Go menu is then fitted, and the items
    // that need the agent come last.
    handled("app.enablemenuitems", [bar] {
        const auto enable = [bar](const char* name, bool enabled) {
            if (QAction* item = MenuBar1::item(bar, QLatin1String(name)))
                item->setEnabled(enabled);
        };
        enable("AppleEnableNightfold", true);
        enable("AppleAboutNightfold", true);
        enable("GoQuillmarshWebsite", true);
        enable("GoContactTechnicalSupport", true);
        // Runs after the Go items are enabled, so on Linux its visibility changes apply on top of
        // that.
        fitGoMenuToDesktop(bar);
        enable("UserShowSettings", AppGlobals::agentInstalled);
        enable("EditPreferences", AppGlobals::agentInstalled);
        // The text follows the same flag: with the agent installed, the item offers to turn
        // Nightfold off.
        if (QAction* toggle = MenuBar1::item(bar, QStringLiteral("AppleEnableNightfold")))
            toggle->setText(AppGlobals::agentInstalled ? QStringLiteral("Turn Off Nightfold...") : QStringLiteral("Turn On Nightfold..."));
    });
}

void SettingsApp::Open()
{
    handled("app.open", [this] {
        HelpRunner::RegisterHelpMachO();
        m_helpMenuVisible = false;
        for (QMenuBar* bar : MenuBar1::all()) {
            if (QMenu* help = MenuBar1::menu(bar, QStringLiteral("HelpMenu")))
                help->menuAction()->setVisible(false);
        }
        Methods::ReadPrefs();
        Methods::determineAdminStatus();
        // An installed agent that needs updating counts as not installed. The user is then sent to
        // the enabler window, and the items that need the agent stay off.
        AppGlobals::agentInstalled = Methods::isAgentInstalled() && !Methods::agentNeedsUpdating();
        if (!AppGlobals::agentInstalled)
            showInFront(EnablerWindow::instance());
        else
            MainWin::instance()->showAndRaise();
        // The agent opens the application by this path when asked to.
        Methods::noteApplicationLocation();
        // Set after the first window is shown; from then on, closing the last window quits.
        QGuiApplication::setQuitOnLastWindowClosed(true);
    });
}

bool SettingsApp::EditPreferences_Action()
{
    showInFront(PrefsWin::instance());
    return true;
}

bool SettingsApp::AppleEnableNightfold_Action()
{
    showInFront(EnablerWindow::instance());
    return true;
}

bool SettingsApp::AppleAboutNightfold_Action()
{
    showInFront(AboutWin::instance());
    return true;
}

bool SettingsApp::UserShowSettings_Action()
{
    MainWin::instance()->showAndRaise();
    return true;
}

// On Linux there is no maker's site and no support desk to reach: the Go
// menu opens the installed documentation, and offers nothing without a target.
void SettingsApp::fitGoMenuToDesktop(QMenuBar* bar)
{
    // On other systems the menu is left as built.
    if (!HostDesktop::isLinux())
        return;
    const bool documented = !HostDesktop::documentationPage().isEmpty();
    if (QAction* item = MenuBar1::item(bar, QStringLiteral("GoQuillmarshWebsite"))) {
        item->setText(HostDesktop::documentationItemText());
        // The documentation item is hidden when no page is installed.
        item->setVisible(documented);
    }
    // Both support items are hidden, in the Go menu and in the Help menu.
    for (const char* name : {"GoContactTechnicalSupport", "HelpContactTechnicalSupport"}) {
        if (QAction* item = MenuBar1::item(bar, QLatin1String(name)))
            item->setVisible(false);
    }
}

bool SettingsApp::GoQuillmarshWebsite_Action()
{
    if (!HostDesktop::isLinux()) {
        QDesktopServices::openUrl(websiteAddress());
        return true;
    }
    const QString page = HostDesktop::documentationPage();
    // An empty page and a failed open both raise the alert. The informative text differs: a
    // missing page asks for a reinstall, and a failed open gives the path to read by hand.
    if (page.isEmpty() || !QDesktopServices::openUrl(QUrl::fromLocalFile(page))) {
        QMessageBox alert(QMessageBox::Warning, QStringLiteral("Nightfold"),
                          QStringLiteral("Nightfold could not open its documentation."), QMessageBox::Ok,
                          QApplication::activeWindow());
        alert.setInformativeText(page.isEmpty() ? QStringLiteral("It is not installed; reinstall the \"nightfold\" package.")
                                                : QStringLiteral("No program to open it was found. Read it in ") + page
                                                      + QLatin1Char('.'));
        alert.exec();
    }
    return true;
}

bool SettingsApp::HelpNightfoldHelp_Action()
{
    HelpRunner::OpenHelpMachO(QString(), QString());
    return true;
}

bool SettingsApp::GoContactTechnicalSupport_Action()
{
    // Hidden on Linux, where there is nobody to contact.
    if (HostDesktop::isLinux())
        return false;
    QDesktopServices::openUrl(supportAddress());
    return true;
}

QUrl SettingsApp::websiteAddress() { return QUrl(QStringLiteral("https://nightfold.example/")); }
QUrl SettingsApp::supportAddress() { return QUrl(QStringLiteral("https://nightfold.example/support/")); }
