/*
 * Wraps Qt's event delivery so that an exception escaping any handler is reported and swallowed
 * instead of unwinding through the event loop. It also sends every quit, whether from the Quit
 * item or from a Quit event, through the main window's close first, so that its save question can
 * cancel the quit. hasDisplay checks environment variables to decide whether a window system is
 * reachable before the QApplication exists. The constructor calls withoutLaunchedBus while
 * building the base-class arguments, so the session bus is held back before QApplication's
 * constructor runs.
 */
#include "settings_app/windows/NightfoldApplication.h"

#include "log/ErrorAndLoggingGlobals.h"
#include "settings_app/app/SessionBus.h"
#include "settings_app/windows/MainWin.h"
#include "settings_app/privileged/HelperLaunchProblem.h"
#include "settings_app/windows/SettingsApp.h"

#include <QMessageBox>

// This runs while the constructor's base-class arguments are being evaluated, before
// QApplication's constructor is entered. It returns argc unchanged so that it can sit inside the
// argument list.
int& NightfoldApplication::withoutLaunchedBus(int& argc)
{
    SessionBus::keepFromLaunching();
    return argc;
}

bool NightfoldApplication::notify(QObject* receiver, QEvent* event)
{
    // Every event the application dispatches passes through here, so this one guard covers all
    // handlers.
    return deliverGuarded([&] { return QApplication::notify(receiver, event); });
}

bool NightfoldApplication::deliverGuarded(const std::function<bool()>& deliver)
{
    try {
        return deliver();
    } catch (...) {
        // The last resort takes whatever escaped, whatever its type.
        const std::exception_ptr error = std::current_exception();
        // Reporting can itself throw. A std::exception thrown here is caught below, so it does not
        // leave notify.
        try {
            if (SettingsApp* app = SettingsApp::current())
                app->UnhandledException(error);
            else
                ErrorAndLoggingGlobals::lastResort(error);
        } catch (const std::exception&) {
            // Reporting failed too (out of memory, say): there is nobody left
            // to tell, and the error must not cross the event loop.
        }
    }
    // This line is reached only after an error, and the event then counts as not handled.
    return false;
}

bool NightfoldApplication::closeMainWindowFirst()
{
    MainWin* main = MainWin::existing();
    // With no main window, or a hidden one, the quit goes on without asking. Otherwise close()
    // returns false when the window refuses, for example when its save question is cancelled.
    return !main || !main->isVisible() || main->close();
}

void NightfoldApplication::quitAsked()
{
    if (closeMainWindowFirst())
        QCoreApplication::quit();
}

// Any other way of quitting (the session ending, Ctrl-C under the simulator).
bool NightfoldApplication::event(QEvent* event)
{
    // Ignoring the event and returning true consumes the Quit event, so the loop keeps running.
    if (event->type() == QEvent::Quit && !closeMainWindowFirst()) {
        event->ignore();
        return true;
    }
    return QApplication::event(event);
}

bool NightfoldApplication::hasDisplay()
{
    const bool x11 = !qEnvironmentVariableIsEmpty("DISPLAY");
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    const QByteArray chosen = qgetenv("QT_QPA_PLATFORM");
    // With no platform forced, Qt picks one itself, and either display variable is enough.
    if (chosen.trimmed().isEmpty())
        return x11 || wayland;
    // "name:options", several tried in turn when separated by ';'.
    for (const QByteArray& entry : chosen.split(';')) {
        // Example: "wayland-egl:x;xcb" yields "wayland-egl" and then "xcb". The first is accepted
        // only when WAYLAND_DISPLAY is set; otherwise xcb is tried, and it needs DISPLAY.
        const QByteArray name = entry.split(':').first().trimmed();
        if (name.isEmpty())
            continue;
        if (name == "xcb") {
            if (x11)
                return true;
        } else if (name.startsWith("wayland")) {
            if (wayland)
                return true;
        } else {
            // Any other platform name is taken as one that needs no display.
            return true;
        }
    }
    // Reached when every listed platform needs a display that is absent, or when the list held
    // only empty names.
    return false;
}

void NightfoldApplication::alertLaunchProblem(const HelperLaunchProblem& problem)
{
    // Parented to the active window, which may be null; the alert is then top-level.
    QMessageBox alert(QMessageBox::Warning, QStringLiteral("Nightfold"), problem.reason, QMessageBox::Ok,
                      QApplication::activeWindow());
    alert.setInformativeText(problem.remedy);
    alert.exec();
}
