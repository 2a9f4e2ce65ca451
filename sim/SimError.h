#pragma once

#include <QString>
#include <QTextStream>
#include <stdexcept>

// The one way the simulator itself fails: a machine file that cannot be read
// or written, an install that cannot be laid down, a builder asked for an
// account or login the machine lacks, a command line it refuses. Raised with
// the line to show and caught where a command of nightfold-sim begins, which
// prints it and chooses the exit status.
//
// What the simulated tools answer when they fail (cp, rm, touch, cat,
// crontab, an unknown command line) is not an error of the simulator: it is
// the machine's output, and the system under test reads it as such.
class SimError : public std::runtime_error {
public:
    explicit SimError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }

    // nightfold-sim's one line for it; gives status back.
    int report(QTextStream& err, int status) const
    {
        err << "nightfold-sim: " << message() << '\n';
        err.flush();
        return status;
    }
};
