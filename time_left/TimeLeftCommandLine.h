#pragma once

#include "time_left/TimeLeftSource.h"

#include <QStringList>
#include <QTextStream>
#include <functional>
#include <optional>

// nightfold-time-left's arguments:
//   (none)      the status icon
//   --notify    one desktop notification (printed when none can be shown)
//   --print     one line on standard output
// and, to try it on a simulated machine, for one of its users:
//   --machine DIR --user NAME [--at "YYYY-MM-DD HH:MM[:SS]"]
// A bad argument prints the usage and gives status 2.
class TimeLeftCommandLine {
public:
    enum class Mode { Tray, Notify, Print };

    struct Parsed {
        Mode mode = Mode::Tray;
        TimeLeftSource source;
        std::function<qint64()> now;  // seconds since 1970 UTC
    };

    // Nullopt after printing why to err.
    static std::optional<Parsed> parse(const QStringList& arguments, QTextStream& err);
    // --print and --notify; notify shows one notification (returns its id, 0 when none).
    static int print(const Parsed& parsed, QTextStream& out, QTextStream& err);
    static int notify(const Parsed& parsed, const std::function<uint(const QString&)>& notifier, QTextStream& out,
                      QTextStream& err);
    static QString usage();
};
