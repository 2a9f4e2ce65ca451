/*
 * Runs the two widget commands: gui, the settings application against a saved machine, and
 * pictures, which draws or checks the windows' pictures. The arguments for gui are checked before
 * any application exists, because its platform needs a display; pictures forces the offscreen
 * platform instead. The started flag picks the exit status: errors before anything starts give the
 * refused status, and later errors give the failed status. In gui, Ctrl-C and termination reach
 * the event loop through a socket pair, so they quit the ordinary way and the machine is saved.
 */
#include "sim/gui/SimGui.h"

#include "settings_app/windows/NightfoldApplication.h"
#include "settings_app/windows/SettingsApp.h"
#include "sim/MachineJson.h"
#include "sim/SimCommandLine.h"
#include "sim/SimError.h"
#include "sim/gui/SimGuiMachine.h"
#include "sim/gui/WindowPictures.h"

#include <QApplication>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr int kRefusedStatus = 2;  // nothing was changed
constexpr int kFailedStatus = 1;   // the application ran, or pictures were drawn, but something failed
// Command words that handles() and run() match against argv[1].
const char* const kGui = "gui";
const char* const kPictures = "pictures";

// Ctrl-C in the terminal quits the application the ordinary way, so the
// machine is saved as at any other quit.
int g_interruptSockets[2] = {-1, -1};

// This runs as the signal handler, so it only writes one byte; the notifier on the other end of
// the pair quits the event loop. A failed write is ignored, since nothing more can be done here.
void onInterrupt(int)
{
    const char byte = 1;
    if (::write(g_interruptSockets[0], &byte, 1) < 0)
        return;
}

void quitOnInterrupt(QCoreApplication& application)
{
    // Without the socket pair no handler is installed, and Ctrl-C keeps its default effect of
    // ending the process unsaved.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_interruptSockets) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_interruptSockets[1], QSocketNotifier::Read, &application);
    QObject::connect(notifier, &QSocketNotifier::activated, &application, [] { QCoreApplication::quit(); });
    struct sigaction action = {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

struct GuiArguments {
    QString folder;
    QString user;  // --as NAME; empty: the first administrator
};

// Checked before the application exists, whose platform would abort without
// a display: the arguments, then the machine, then a display to show it on.
GuiArguments guiArguments(int argc, char** argv)
{
    QStringList arguments;
    // argv[0] is the program and argv[1] the command, so the list holds only what follows, e.g.
    // DIR --as bob.
    for (int i = 2; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // The name must follow the folder: 'gui DIR --as bob' passes, but 'gui --as bob DIR' is
    // refused.
    const bool as = arguments.size() == 3 && arguments[1] == QLatin1String("--as") && !arguments[2].isEmpty();
    if (arguments.size() != 1 && !as)
        throw SimError(SimCommandLine::usage(QString::fromLatin1(kGui)));
    const QString folder = QFileInfo(arguments.first()).absoluteFilePath();
    // Only a possible exception is wanted here; the loaded machine is discarded, and SimGuiMachine
    // loads it again.
    MachineJson::load(folder);  // a missing or unreadable machine is named first
    if (!NightfoldApplication::hasDisplay())
        throw SimError(QStringLiteral("gui needs a desktop session (no display found); pass and run need none"));
    return {folder, as ? arguments[2] : QString()};
}

int gui(NightfoldApplication& application, const QString& folder, const QString& user, bool& started)
{
    SimGuiMachine machine(folder, QCoreApplication::applicationFilePath());
    // The machine is opened before started is set, so a bad --as name or an unreadable machine
    // still reports the refused status.
    machine.open(user);

    QTextStream out(stdout);
    out << "The settings application runs against the machine in " << folder << ".\n";
    if (machine.user().isEmpty())
        out << "The admin group lists no account to log in as, so the window shows nobody until you choose a user;\n"
            << "add one to adminGroup's users in machine.json, or use --as NAME.\n";
    else
        out << "It runs as " << machine.user() << ", logged in at the machine until the application quits.\n";
    out << "Each run of the agent prints its pass here. Quit the application (or press Ctrl-C) to save the machine;\n"
        << "then try: nightfold-sim pass " << folder << " --at \"YYYY-MM-DD HH:MM\"" << Qt::endl;
    quitOnInterrupt(application);
    int status = 0;
    // From here on, a SimError, such as one from saving at close(), reports the failed status.
    started = true;
    {
        // The settings application has its own scope, so it is destroyed after the event loop ends
        // and before close() saves the machine.
        SettingsApp app;
        // Opening is queued until exec() starts the event loop.
        QTimer::singleShot(0, &app, &SettingsApp::Open);
        status = application.exec();
    }
    machine.close();
    return status;
}
}  // namespace

namespace SimGui {
bool handles(int argc, char** argv)
{
    return argc > 1 && (qstrcmp(argv[1], kGui) == 0 || qstrcmp(argv[1], kPictures) == 0);
}

int run(int argc, char** argv)
{
    const bool pictures = qstrcmp(argv[1], kPictures) == 0;
    QTextStream err(stderr);
    GuiArguments guiRun;
    // Pictures never need a screen; the platform is chosen before the application exists.
    if (pictures) {
        // The platform is read when the application is constructed, so the variable must be set
        // before that line.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    } else {
        try {
            guiRun = guiArguments(argc, argv);
        } catch (const SimError& error) {
            return error.report(err, kRefusedStatus);
        }
    }
    NightfoldApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(2);
    bool started = false;
    try {
        const bool check = pictures && arguments.size() == 2 && arguments.first() == QLatin1String("--check");
        if (pictures) {
            if (arguments.size() != 1 && !check)
                throw SimError(QStringLiteral("usage: pictures [--check] FOLDER"));
            // Once the arguments pass, a failed drawing or check reports the failed status.
            started = true;
            const QString shipped = QCoreApplication::applicationDirPath() + QStringLiteral("/NightfoldStartup");
            if (!check) {
                WindowPictures::render(arguments.first(), shipped);
                return 0;
            }
            QTextStream out(stdout);
            // The check prints what differs and returns the failed status when the pictures are
            // out of date.
            return WindowPictures::check(arguments.last(), shipped, out) ? 0 : kFailedStatus;
        }
        return gui(application, guiRun.folder, guiRun.user, started);
    } catch (const SimError& error) {
        return error.report(err, started ? kFailedStatus : kRefusedStatus);
    }
}
}  // namespace SimGui
