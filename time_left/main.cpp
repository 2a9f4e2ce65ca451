// nightfold-time-left: in the user's own session, how much of his day is left.
// It reads the status the agent writes for him and writes nothing.
#include "platform/Seams.h"
#include "this_machine/ThisMachine.h"
#include "time_left/DesktopNotification.h"
#include "time_left/TimeLeftCommandLine.h"
#include "time_left/TimeLeftTray.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <memory>

namespace {
// Autostarted programs may start before the desktop's tray.
constexpr int kTrayWaitMilliseconds = 60000;

QStringList argumentsOf(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}
}  // namespace

int main(int argc, char** argv)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    const ThisMachine machine;
    const ScopedSeams installed(machine.seams());
    const QStringList arguments = argumentsOf(argc, argv);
    std::optional<TimeLeftCommandLine::Parsed> parsed;
    {
        QCoreApplication probe(argc, argv);
        parsed = TimeLeftCommandLine::parse(arguments, err);
        if (!parsed)
            return 2;
        if (parsed->mode == TimeLeftCommandLine::Mode::Print)
            return TimeLeftCommandLine::print(*parsed, out, err);
        if (parsed->mode == TimeLeftCommandLine::Mode::Notify)
            return TimeLeftCommandLine::notify(
                *parsed, [](const QString& line) { return DesktopNotification::show(QStringLiteral("Time left"), line); }, out,
                err);
    }
    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);
    if (parsed->source.read(parsed->now()).kind == TimeLeftShown::Kind::Nothing)
        return 0;
    QElapsedTimer waited;
    waited.start();
    while (!QSystemTrayIcon::isSystemTrayAvailable()) {
        if (waited.elapsed() > kTrayWaitMilliseconds)
            return 0;  // no tray on this desktop: --notify tells on request
        QThread::msleep(1000);
    }
    TimeLeftTray tray(parsed->source, parsed->now);
    return QApplication::exec();
}
