/*
 * Provides the agent status window: a message and one toggle button whose label depends on whether
 * the agent is missing, outdated or current. The toggle authorizes if no authorization is saved,
 * shows progress text and installs or removes the agent synchronously. It then starts a 3-second
 * single-shot timer; the timer handler rereads the status and updates AppGlobals::agentInstalled
 * and the menu bar. A finished turn-on opens the main window unlocked on the settings page and
 * closes this one. A turn-off closes an open main window.
 */
#include "settings_app/windows/EnablerWindow.h"

#include "log/ErrorAndLoggingGlobals.h"
#include "settings_app/app/AppGlobals.h"
#include "settings_app/app/SettingsMethods.h"
#include "settings_app/controls/AuthenticateButton.h"
#include "settings_app/windows/MainWin.h"
#include "settings_app/windows/MenuBar1.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>

namespace {
// Goes null when the window deletes itself on close; instance() then builds a new one and
// existing() returns null.
QPointer<EnablerWindow> g_instance;

const QString kReadyText = QStringLiteral(
    "The Nightfold Agent is ready to enforce your rules for all users, even after you quit the Nightfold Application.");
const QString kNotEnabledText =
    QStringLiteral("The Nightfold Agent is not enabled. Click the button below to install it and begin using Nightfold.");
const QString kDisabledText = QStringLiteral(
    "Nightfold is now disabled. You can uninstall completely by throwing the Nightfold application in the trash.");
const QString kOutdatedText = QStringLiteral(
    "The Nightfold Agent is outdated and needs to be upgraded. Click the button to install the new agent.");
const QString kTurnOn = QStringLiteral("Turn On Nightfold");
const QString kTurnOff = QStringLiteral("Turn Off Nightfold");
}  // namespace

EnablerWindow* EnablerWindow::instance()
{
    if (!g_instance)
        g_instance = new EnablerWindow();
    return g_instance;
}

EnablerWindow* EnablerWindow::existing() { return g_instance; }

EnablerWindow::EnablerWindow()
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Nightfold Status"));
    auto* content = new QWidget(this);
    // With the fixed-size layout constraint below, the window is exactly this content plus the
    // menu bar.
    content->setFixedSize(kWidth, kHeight);
    setCentralWidget(content);

    StaticText1 = new QLabel(kReadyText, content);
    StaticText1->setGeometry(17, 14, 262, 55);
    StaticText1->setWordWrap(true);
    StaticText1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    ToggleButton = new QPushButton(kTurnOff, content);
    ToggleButton->setGeometry(61, 87, 181, 20);
    connect(ToggleButton, &QPushButton::clicked, this, &EnablerWindow::ToggleButton_Action);

    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    Timer1->setInterval(3000);
    connect(Timer1, &QTimer::timeout, this, &EnablerWindow::Timer1_Action);

    MenuBar1::build(this);
    // As big as its content, no bigger.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void EnablerWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // std::exchange returns the old flag and sets it, so Open runs on the first show only.
    if (!std::exchange(m_opened, true))
        Open();
}

void EnablerWindow::Open()
{
    handled("enabler.open", [this] {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->geometry();
            move(area.width() / 2 - width() / 2, area.height() / 2 - height() / 2);
        }
        // opening picks the "not enabled" text over "now disabled", and keeps a current agent from
        // jumping to the main window.
        showCurrentStatus(true);
    });
}

// Turns on when the agent is missing or outdated; turns off only when it is installed and current,
// matching the button label.
void EnablerWindow::ToggleButton_Action() { turnOnOrOff(!Methods::isAgentInstalled() || Methods::agentNeedsUpdating()); }

void EnablerWindow::turnOnOrOff(bool on)
{
    handled("enabler.turnOnOrOff", [this, on] {
        // Without a saved authorization, a refused Authorize leaves the button and text untouched.
        if (AppGlobals::savedAuthorization == 0 && !Methods::Authorize())
            return;
        // Re-enabled by showCurrentStatus, except on the path that closes the window.
        ToggleButton->setEnabled(false);
        // The progress text shows before the work, which runs to its end here.
        StaticText1->setText(on ? QStringLiteral("Installing Nightfold and turning on...")
                                : QStringLiteral("Turning off Nightfold and uninstalling..."));
        // install and remove block the event loop, so the text must paint now or it would never
        // show.
        StaticText1->repaint();
        if (on)
            Methods::installAgent();
        else
            Methods::removeAgent();
        // The status is read 3 s later, not right after the work.
        Timer1->start();
    });
}

void EnablerWindow::Timer1_Action()
{
    showCurrentStatus(false);
    // Counts as installed only when the agent is present and needs no update.
    AppGlobals::agentInstalled = Methods::isAgentInstalled() && !Methods::agentNeedsUpdating();
    if (QMenuBar* bar = menuBar())
        MenuBar1::update(bar);
}

void EnablerWindow::showCurrentStatus(bool opening)
{
    handled("enabler.showCurrentStatus", [this, opening] {
        if (!Methods::isAgentInstalled()) {
            ToggleButton->setText(kTurnOn);
            StaticText1->setText(opening ? kNotEnabledText : kDisabledText);
            // After a turn-off the editor cannot stay open.
            if (AppGlobals::mainWindowOpen) {
                if (MainWin* mainWindow = MainWin::existing())
                    mainWindow->close();
            }
        } else if (Methods::agentNeedsUpdating()) {
            ToggleButton->setText(kTurnOn);
            StaticText1->setText(kOutdatedText);
        } else {
            ToggleButton->setText(kTurnOff);
            StaticText1->setText(kReadyText);
            if (!opening) {
                // Just turned on: straight to the settings, the lock open
                // under the authorization that did the installing.
                MainWin* mainWindow = MainWin::instance();
                mainWindow->showAndRaise();
                // Both padlocks forced open so the user is not asked to authorize again.
                for (AuthenticateButton* lock : {mainWindow->AuthenticateButton1, mainWindow->AuthenticateButton2}) {
                    if (lock)
                        lock->forceStatus(false);
                }
                // Index 0 is the settings page.
                if (mainWindow->SettingsPanel)
                    mainWindow->SettingsPanel->setCurrentIndex(0);
                // Returns so the closing window's button is not re-enabled.
                close();
                return;
            }
        }
        // Reached for missing, outdated, and current-on-opening states.
        StaticText1->repaint();
        ToggleButton->setEnabled(true);
    });
}
