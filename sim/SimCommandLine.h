#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

// nightfold-sim, the one program that takes arguments. Its commands (demo,
// init, pass, run, gui) are tabled in SimCommandLine.cpp, which "help" prints;
// gui and pictures live in sim/gui (a build without the settings application
// answers them with status 2).
// A bad argument, an unreadable machine or a malformed time prints one line
// and gives status 2, changing nothing; a machine that cannot be saved after
// its passes ran gives status 1.
class SimCommandLine {
public:
    // shippedFolder: the build's NightfoldStartup (pictures, warning application).
    SimCommandLine(QTextStream& out, QTextStream& err, QString shippedFolder)
        : m_out(out), m_err(err), m_shippedFolder(std::move(shippedFolder))
    {
    }

    int run(const QStringList& arguments);

    // "usage: nightfold-sim COMMAND ARGUMENTS" for a command of the table.
    static QString usage(const QString& command);

private:
    // The commands raise a SimError for whatever they refuse or cannot do.
    int dispatch(const QStringList& arguments);
    int help();
    int demo();
    int init(const QStringList& arguments);
    int pass(const QStringList& arguments);
    int runInterval(const QStringList& arguments);

    QTextStream& m_out;
    QTextStream& m_err;
    QString m_shippedFolder;
    bool m_passesRan = false;
};
