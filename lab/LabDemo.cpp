/*
 * Runs a scripted demonstration around a private PostgreSQL store that holds one shared rule.
 * Three simulated lab machines are installed and registered with the store. A minute-by-minute
 * loop then moves one user between them while the server is stopped for a while. Every minute,
 * each machine runs one simulated pass, and its timeline is printed. The store's totals are
 * printed at quarter hours and at the end. Any failure during setup prints a reason to err and
 * returns 2.
 */
#include "lab/LabDemo.h"

#include "lab/PrivatePostgres.h"
#include "log/AppDebugLog.h"
#include "log/Console.h"
#include "model/Globals.h"
#include "model/NightfoldUser.h"
#include "model/Program.h"
#include "model/Schedule.h"
#include "platform/Seams.h"
#include "platform/SystemPaths.h"
#include "share/MachineCredentials.h"
#include "share/ShareAdmin.h"
#include "share/SharedRules.h"
#include "sim/SimulatedMachine.h"
#include "sim/SimulatedPass.h"
#include "sim/StartupItemInstaller.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <list>

namespace {
const QDate kDay(2026, 12, 9);  // a Wednesday
LocalDateTime at(int hour, int minute) { return LocalDateTime::fromDateAndTime(kDay, QTime(hour, minute)); }

// One simulated computer, together with the temporary folder that serves as its root.
struct LabComputer {
    QString name;
    QTemporaryDir root;
    SimulatedMachine machine;
};

// The rules as an administrator's settings application writes them: bob may
// use the computers 1.5 hours a day.
QByteArray eveningRules()
{
    // Globals are cleared before and after, so the encoded body holds only bob and no user is left
    // behind for later steps.
    Globals::resetForNewProcess();
    auto bob = std::make_shared<NightfoldUser>();
    bob->Name = QStringLiteral("bob");
    // Both schedules get the same limit, so the rule holds whichever kind of day kDay is.
    for (const auto& schedule : {bob->Weekdays, bob->Weekends}) {
        schedule->Enabled = true;
        schedule->MaxOn = true;
        schedule->MaxUsage = 1.5;
        schedule->Action = QStringLiteral("Log Out");
    }
    Globals::Users.append(bob);
    const QByteArray body = SharedRules::encode();
    Globals::resetForNewProcess();
    return body;
}

// Squeezes the store's status for kDay into one line, without its first line. While the server is
// down it reads "(store away)".
QString storeLine(const QString& admin)
{
    const ShareAdmin::Outcome status = ShareAdmin::status(admin, kDay);
    return status.ok ? status.lines.mid(1).join(QStringLiteral(";")).simplified() : QStringLiteral("(store away)");
}
}  // namespace

namespace LabDemo {
int run(QTextStream& out, QTextStream& err)
{
    PrivatePostgres server;
    const QString started = server.start();
    if (!started.isEmpty()) {
        err << "nightfold-lab: cannot start a private PostgreSQL: " << started << '\n';
        return 2;
    }
    const QString admin = server.adminLine();
    out << "A private PostgreSQL listens on 127.0.0.1:" << server.port() << ".\n";
    ShareAdmin::Outcome step = ShareAdmin::init(admin);
    if (step.ok) {
        // The demonstration's evening is not today: the store's day is fixed to it.
        StoreConnection::Error error;
        const auto store = StoreConnection::open(admin, error);
        // The fixed_day row is written only when the store opens; writeRules then decides the
        // step's outcome.
        if (store)
            store->run(QStringLiteral("INSERT INTO nightfold.meta VALUES ('fixed_day', '2026-12-09')"));
        step = ShareAdmin::writeRules(admin, eveningRules());
    }
    if (!step.ok) {
        err << "nightfold-lab: " << step.why << '\n';
        return 2;
    }
    out << "The administrator writes one rule to the store: bob may use the lab 1.5 hours a day.\n";

    // A std::list keeps each element at its address as more are added, so the reference m and
    // those returned by byName stay valid.
    std::list<LabComputer> machines;
    for (const char* name : {"lab-01", "lab-02", "lab-03"}) {
        machines.emplace_back();
        LabComputer& m = machines.back();
        m.name = QString::fromLatin1(name);
        const ShareAdmin::Outcome added = ShareAdmin::addMachine(admin, m.name);
        if (!added.ok) {
            err << "nightfold-lab: " << added.why << '\n';
            return 2;
        }
        // This machine's seams, with its own temporary folder as root, are in force only for this
        // iteration, while its account, startup item and credentials are set up.
        Seams seams = m.machine.seams();
        seams.rootFolder = m.root.path();
        const ScopedSeams installed(seams);
        m.machine.addAccount(QStringLiteral("bob"), QStringLiteral("Bob Smith"));
        StartupItemInstaller::install(m.machine, QCoreApplication::applicationDirPath() + QStringLiteral("/NightfoldStartup"));
        // The first line from addMachine is this machine's connection line. It is kept in the
        // machine's state and handed to MachineCredentials.
        m.machine.state().share = added.lines.value(0);
        m.machine.state().machineName = m.name;
        const QString why = MachineCredentials::install(added.lines.value(0));
        if (!why.isEmpty()) {
            err << "nightfold-lab: " << why << '\n';
            return 2;
        }
    }
    auto byName = [&](const char* name) -> LabComputer& {
        for (LabComputer& m : machines)
            if (m.name == QLatin1String(name))
                return m;
        // An unknown name falls back to the first machine; only the three names above are asked
        // for.
        return machines.front();
    };
    out << "Three machines share it: lab-01, lab-02, lab-03. bob sits at lab-01 at 18:00, moves to lab-02 at 19:00\n"
           "and to lab-03 at 19:20; the server is stopped from 19:10 to 19:25.\n\n";

    // One step per simulated minute from 18:00 to 19:45 inclusive, 106 steps in all.
    for (LocalDateTime now = at(18, 0); now <= at(19, 45); now = now.addSeconds(60)) {
        const QString time = now.timeText().left(5);
        // Logins, moves and server events happen before the passes of the same minute, so each
        // machine's pass for that minute runs after the change.
        if (now == at(18, 0))
            byName("lab-01").machine.logIn(QStringLiteral("bob"));
        if (now == at(19, 0)) {
            byName("lab-01").machine.showLoginWindow();
            byName("lab-02").machine.logIn(QStringLiteral("bob"));
            out << time << "  bob      moves from lab-01 to lab-02\n";
        }
        if (now == at(19, 20)) {
            byName("lab-02").machine.showLoginWindow();
            byName("lab-03").machine.logIn(QStringLiteral("bob"));
            out << time << "  bob      moves from lab-02 to lab-03\n";
        }
        // The server is down from this step until the restart at 19:25, so the passes in between
        // run without a store.
        if (now == at(19, 10)) {
            server.stop();
            out << time << "  server   stopped\n";
        }
        if (now == at(19, 25)) {
            if (!server.start().isEmpty()) {
                err << "nightfold-lab: the server did not start again\n";
                return 2;
            }
            out << time << "  server   started again\n";
        }
        for (LabComputer& m : machines) {
            // Each machine gets a fresh SimulatedPass every minute, given its own root folder.
            SimulatedPass pass(m.machine, m.root.path());
            const SimulatedPass::Outcome outcome = pass.run(now);
            for (const auto& entry : outcome.timeline)
                out << time << "  " << m.name.leftJustified(8) << (entry.fromAgent ? QString() : QStringLiteral("(machine) "))
                    << entry.text << '\n';
        }
        Console::setSink({});
        App::setDebugLogWriter({});
        // Store lines appear at :00, :15, :30 and :45, and at 19:26, the first minute after the
        // restart. The line at 19:15 falls in the outage and reads "(store away)".
        if (now.minute() % 15 == 0 || now == at(19, 26))
            out << time << "  store    " << storeLine(admin) << '\n';
        out.flush();
    }
    out << "\nnightfold-share status 2026-12-09:\n";
    const ShareAdmin::Outcome status = ShareAdmin::status(admin, kDay);
    for (const QString& line : status.lines)
        out << "  " << line << '\n';
    out << "Every minute bob used is in the store once: 60 on lab-01, 20 on lab-02, and lab-03's until the limit.\n";
    return 0;
}
}  // namespace LabDemo
