/*
 * Runs one ShareAdmin operation from the command line. An optional leading --db LINE is removed
 * first; the command and its argument count then pick the operation. Any mismatch prints the
 * usage. A failed outcome prints its reason to standard error. Both of these exit with 2, while a
 * success prints its lines to standard output and exits 0.
 */
#include "share/ShareAdmin.h"

#include <QCoreApplication>
#include <QTextStream>

// nightfold-share: the administrator's command for the shared store.
namespace {
constexpr int kFailed = 2;
const char kUsage[] =
    "usage: nightfold-share [--db LINE] init\n"
    "       nightfold-share [--db LINE] add-machine NAME\n"
    "       nightfold-share [--db LINE] status [YYYY-MM-DD]\n"
    "       nightfold-share install-machine LINE\n"
    "LINE is a libpq connection line (\"host=... dbname=... user=...\"); without --db,\n"
    "libpq's environment (PGHOST, PGUSER, ...) and service file are used.\n";
}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QStringList arguments = application.arguments().mid(1);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QString line;
    // --db is recognised only as the very first argument; anywhere else it is taken as a command
    // or argument and leads to the usage text.
    if (arguments.size() >= 2 && arguments[0] == QLatin1String("--db")) {
        line = arguments[1];
        arguments = arguments.mid(2);
    }
    const QString command = arguments.value(0);
    ShareAdmin::Outcome outcome;
    if (command == QLatin1String("init") && arguments.size() == 1) {
        outcome = ShareAdmin::init(line);
    } else if (command == QLatin1String("add-machine") && arguments.size() == 2) {
        outcome = ShareAdmin::addMachine(line, arguments[1]);
    } else if (command == QLatin1String("status") && arguments.size() <= 2) {
        // Without a day argument, status receives a null QDate.
        QDate day;
        if (arguments.size() == 2) {
            day = QDate::fromString(arguments[1], Qt::ISODate);
            if (!day.isValid()) {
                err << "nightfold-share: not a day (YYYY-MM-DD): " << arguments[1] << '\n';
                return kFailed;
            }
        }
        outcome = ShareAdmin::status(line, day);
    } else if (command == QLatin1String("install-machine") && arguments.size() == 2 && line.isEmpty()) {
        outcome = ShareAdmin::installMachine(arguments[1]);
    } else {
        err << kUsage;
        return kFailed;
    }
    if (!outcome.ok) {
        err << "nightfold-share: " << outcome.why << '\n';
        return kFailed;
    }
    for (const QString& text : outcome.lines)
        out << text << '\n';
    return 0;
}
