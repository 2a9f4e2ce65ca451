#pragma once

#include <QApplication>
#include <functional>

struct HelperLaunchProblem;

// The process's Qt application: an error that escapes an event handler is
// the application object's last resort, and the event loop goes on.
class NightfoldApplication : public QApplication {
    Q_OBJECT

public:
    // Before the platform connects to anything, no session bus may be launched.
    NightfoldApplication(int& argc, char** argv) : QApplication(withoutLaunchedBus(argc), argv) {}

    bool notify(QObject* receiver, QEvent* event) override;

    // Quitting asks the main window first, while every other window is
    // still open: its save question may keep everything as it is. False
    // when the quit was cancelled there.
    static bool closeMainWindowFirst();
    // The Quit item: the main window first, then the rest.
    static void quitAsked();

    // Runs one delivery; an error escaping it goes to SettingsApp's
    // UnhandledException (or the framework's last resort before there is
    // one) and counts as not handled.
    static bool deliverGuarded(const std::function<bool()>& deliver);

    // Whether windows can be shown at all: an X11 or Wayland display, or a
    // Qt platform chosen in QT_QPA_PLATFORM that needs none (offscreen, vnc
    // ...). Asked before the application object exists, whose platform
    // plugin would otherwise abort without a word the administrator can use.
    static bool hasDisplay();
    static const char* noDisplayLine() { return "Nightfold needs a desktop session (no display found).\n"; }

    // The administrator prompt could not be shown: says why and what to install.
    static void alertLaunchProblem(const HelperLaunchProblem& problem);

protected:
    bool event(QEvent* event) override;

private:
    static int& withoutLaunchedBus(int& argc);
};

// For the control handlers, which have no handler of their own: what escapes
// them goes where an event's escaping error goes, and never crosses the
// platform's signal code.
template <typename Body>
void untrapped(Body&& body)
{
    NightfoldApplication::deliverGuarded([&] {
        body();
        return true;
    });
}

template <typename Result, typename Body>
Result untrappedOr(Result empty, Body&& body)
{
    Result result = empty;
    NightfoldApplication::deliverGuarded([&] {
        result = body();
        return true;
    });
    return result;
}
