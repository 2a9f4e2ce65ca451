/*
 * Runs the nightfold-share, nightfold-sim and lab demo executables as child processes against the
 * database that `StoreFixture` provides. Each test checks the exit status, the standard output
 * lines and the standard error text. `runProgram` starts a program, waits with a timeout and packs
 * the results into `Ran`, and `share` points it at the share tool. The tests cover repeated
 * administrator commands, the one-sentence failures with status 2, concurrent agents reporting
 * minutes, and the lab demo.
 */
#include "tests/store/StoreFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

// nightfold-share and nightfold-sim as the administrator and a lab run them.
namespace {
// status stays -1 when the run timed out or did not exit normally. out holds only non-empty stdout
// lines.
struct Ran {
    int status = -1;
    QStringList out;
    QString err;
};

// The default timeout is 60000 ms, one minute. The lab demo passes 240000.
Ran runProgram(const QString& program, const QStringList& arguments, int timeoutMs = 60000)
{
    QProcess process;
    process.start(program, arguments);
    Ran result;
    if (!process.waitForFinished(timeoutMs)) {
        // The process is killed and then waited on again, so it is reaped before the `QProcess`
        // goes out of scope. Such a result has status -1 and empty output.
        process.kill();
        process.waitForFinished();
        result.err = QStringLiteral("timed out");
        return result;
    }
    // A crash maps to -1, so it can never pass as exit 0 or the failure status 2.
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // `SkipEmptyParts` drops the empty piece after the trailing newline. One printed line
    // therefore gives size 1.
    result.out = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

Ran share(const QStringList& arguments) { return runProgram(QStringLiteral(NIGHTFOLD_SHARE_PROGRAM), arguments); }
}  // namespace

class ShareCommandTest : public StoreFixture {};

TEST_F(ShareCommandTest, AdministratorsCommandsDoTheirWorkAgainAndAgain)
{
    // init runs twice and must succeed both times, so it has to work on an already initialised
    // store.
    for (int i = 0; i < 2; ++i) {
        const Ran init = share({QStringLiteral("--db"), adminLine(), QStringLiteral("init")});
        EXPECT_EQ(init.status, 0) << init.err.toStdString();
    }
    const Ran added = share({QStringLiteral("--db"), adminLine(), QStringLiteral("add-machine"), QStringLiteral("lab-01")});
    ASSERT_EQ(added.status, 0) << added.err.toStdString();
    // add-machine prints only the connection line, and the test opens it directly as the machine's
    // login.
    ASSERT_EQ(added.out.size(), 1);  // the line alone, for a script to take
    EXPECT_TRUE(added.out[0].contains(QStringLiteral("user=nightfold_m_lab-01")));
    StoreConnection::Error error;
    const auto machine = StoreConnection::open(added.out[0], error);
    ASSERT_TRUE(machine) << describe(error).toStdString();
    // The machine's own login may call nightfold.report. Here it records 42 minutes for bob on the
    // given day.
    EXPECT_FALSE(machine->exec(QStringLiteral("SELECT nightfold.report('2026-12-09', '{bob}', '{42}', '{0}')")).error);

    const Ran status = share({QStringLiteral("--db"), adminLine(), QStringLiteral("status"), QStringLiteral("2026-12-09")});
    ASSERT_EQ(status.status, 0) << status.err.toStdString();
    // The output is joined with '|' for one comparison: a header, one row per machine, then the
    // user's total. With one machine and 42 minutes, both rows read 42.
    EXPECT_EQ(status.out.join(QLatin1Char('|')).toStdString(), "Minutes on 2026-12-09:|  bob  lab-01  42|  bob  total  42");

    // A new password for an existing machine: the old line stops working.
    const Ran again = share({QStringLiteral("--db"), adminLine(), QStringLiteral("add-machine"), QStringLiteral("lab-01")});
    // Adding an existing machine again issues a new password. The first line is refused afterwards
    // while the new one connects.
    ASSERT_EQ(again.status, 0);
    EXPECT_FALSE(StoreConnection::open(added.out[0], error));
    EXPECT_TRUE(StoreConnection::open(again.out[0], error));
}

TEST_F(ShareCommandTest, EveryFailureIsOneSentenceAndStatusTwo)
{
    // Nothing is expected to listen on port 1 of the loopback address, so the connect fails.
    const QString closedPort = QStringLiteral("host=127.0.0.1 port=1 dbname=postgres user=postgres password=x");
    const QString wrongPassword = server().lineAs(QStringLiteral("postgres"), QStringLiteral("wrong"));
    struct Row {
        const char* fault;
        std::function<void()> arrange;
        QStringList arguments;
        const char* says;
    };
    const std::vector<Row> rows{
        {"no server there", {}, {QStringLiteral("--db"), closedPort, QStringLiteral("status")}, "cannot reach the store's server"},
        {"wrong password", {}, {QStringLiteral("--db"), wrongPassword, QStringLiteral("init")}, "refused the login"},
        {"no schema yet", [] { sql(QStringLiteral("DROP SCHEMA nightfold CASCADE")); },
         {QStringLiteral("--db"), adminLine(), QStringLiteral("add-machine"), QStringLiteral("A")}, "run nightfold-share init first"},
        {"schema too new", [] { sql(QStringLiteral("UPDATE nightfold.meta SET value = '99' WHERE key = 'schema_version'")); },
         {QStringLiteral("--db"), adminLine(), QStringLiteral("status")}, "newer than this program knows"},
        {"schema too new for init", [] { sql(QStringLiteral("UPDATE nightfold.meta SET value = '99' WHERE key = 'schema_version'")); },
         {QStringLiteral("--db"), adminLine(), QStringLiteral("init")}, "newer than this program knows"},
        {"a machine's name that is not one", {},
         {QStringLiteral("--db"), adminLine(), QStringLiteral("add-machine"), QStringLiteral("a b;drop")}, "a machine's name is"},
        {"not a connection line", {}, {QStringLiteral("install-machine"), QStringLiteral("host='open")}, "not a connection line"},
        {"a day that is not one", {}, {QStringLiteral("--db"), adminLine(), QStringLiteral("status"), QStringLiteral("monday")}, "not a day"},
        {"no command", {}, {QStringLiteral("--db"), adminLine()}, "usage:"},
    };
    // Each row names the fault, an optional setup that damages the store, the arguments, and a
    // phrase stderr must contain.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        // Re-run for every row so that one row's dropped schema or bumped version does not leak
        // into the next.
        SetUp();
        if (row.arrange)
            row.arrange();
        const Ran failed = share(row.arguments);
        // Every failure must exit with 2, print nothing to stdout, and explain itself on stderr.
        EXPECT_EQ(failed.status, 2);
        EXPECT_TRUE(failed.out.isEmpty());
        EXPECT_TRUE(failed.err.contains(QString::fromUtf8(row.says))) << failed.err.toStdString();
    }
}

// Two machines' agents as processes of their own, 100 passes each, at once,
// for the same child: every minute counted once.
TEST_F(ShareCommandTest, TwoMachinesAtOnceCountEveryMinuteOnce)
{
    QTemporaryDir lab;
    QList<QProcess*> agents;
    for (const QString& name : {QStringLiteral("A"), QStringLiteral("B")}) {
        const QString dir = lab.filePath(name);
        // init writes machine.json into the machine's folder, registered in the shared store
        // through `addMachine(name)`.
        const Ran init = runProgram(QStringLiteral(NIGHTFOLD_SIM_PROGRAM),
                             {QStringLiteral("init"), dir, QStringLiteral("--share"), addMachine(name), QStringLiteral("--machine"), name});
        ASSERT_EQ(init.status, 0) << init.err.toStdString();
        QFile file(dir + QStringLiteral("/machine.json"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QJsonObject machine = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
        EXPECT_EQ(machine.value(QStringLiteral("machine")).toString(), name);
        QJsonArray accounts = machine.value(QStringLiteral("accounts")).toArray();
        // Each machine gets bob as an account. He is also made the front user and given a login
        // since 17:00, so every simulated minute is his.
        accounts.append(QJsonObject{{QStringLiteral("id"), 17},
                                    {QStringLiteral("record"),
                                     QJsonArray{QJsonArray{QStringLiteral("name"), QStringLiteral("bob")},
                                                QJsonArray{QStringLiteral("realname"), QStringLiteral("Bob Smith")},
                                                QJsonArray{QStringLiteral("uid"), QStringLiteral("502")},
                                                QJsonArray{QStringLiteral("gid"), QStringLiteral("20")},
                                                QJsonArray{QStringLiteral("home"), QStringLiteral("/Users/bob")},
                                                QJsonArray{QStringLiteral("shell"), QStringLiteral("/bin/bash")},
                                                QJsonArray{QStringLiteral("authentication_authority"), QStringLiteral(";ShadowHash;")}}}});
        machine.insert(QStringLiteral("accounts"), accounts);
        machine.insert(QStringLiteral("front"), QStringLiteral("user"));
        machine.insert(QStringLiteral("frontUser"), QStringLiteral("bob"));
        machine.insert(QStringLiteral("logins"), QJsonArray{QJsonObject{{QStringLiteral("user"), QStringLiteral("bob")},
                                                                        {QStringLiteral("loginwindowPid"), 403},
                                                                        {QStringLiteral("finderPid"), 404},
                                                                        {QStringLiteral("since"), QStringLiteral("2026-12-09 17:00:00")}}});
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(machine).toJson());
        file.close();
        auto* agent = new QProcess;
        agent->setProgram(QStringLiteral(NIGHTFOLD_SIM_PROGRAM));
        // From 18:00 to 19:39 inclusive is 99 + 1 = 100 minutes, matching the 100 expected per
        // machine.
        agent->setArguments({QStringLiteral("run"), dir, QStringLiteral("--from"), QStringLiteral("2026-12-09 18:00"),
                             QStringLiteral("--to"), QStringLiteral("2026-12-09 19:39")});
        agents << agent;
    }
    // Both agents are started before either is waited on, so their reports to the store overlap in
    // time.
    for (QProcess* agent : agents)
        agent->start();
    for (QProcess* agent : agents) {
        // Up to 240000 ms each. Each agent is created with plain `new` and deleted here after it
        // finishes.
        EXPECT_TRUE(agent->waitForFinished(240000));
        EXPECT_EQ(agent->exitCode(), 0) << agent->readAllStandardError().toStdString();
        delete agent;
    }
    EXPECT_EQ(storedMinutes(QStringLiteral("bob"), day(), QStringLiteral("A")), 100);
    EXPECT_EQ(storedMinutes(QStringLiteral("bob"), day(), QStringLiteral("B")), 100);
    // 100 + 100 = 200: minutes from the two machines add up and none are lost or counted twice.
    EXPECT_EQ(storedMinutes(QStringLiteral("bob"), day()), 200);
}

TEST_F(ShareCommandTest, TheLabDemoSpendsOneLimitAcrossThreeMachines)
{
    // The demo takes no arguments and gets the longer four-minute timeout.
    const Ran demo = runProgram(QStringLiteral(NIGHTFOLD_LAB_PROGRAM), {}, 240000);
    ASSERT_EQ(demo.status, 0) << demo.err.toStdString();
    const QString all = demo.out.join(QLatin1Char('\n'));
    // The demo's output must report the store going away and coming back.
    EXPECT_TRUE(all.contains(QStringLiteral("The shared store is away"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("The shared store is back.")));
    // Only two machines' rows are checked. Their 60 + 20 = 80 falls short of the 90 total, so the
    // remaining 10 minutes come from elsewhere in the demo.
    EXPECT_TRUE(all.contains(QStringLiteral("bob  lab-01  60")));
    EXPECT_TRUE(all.contains(QStringLiteral("bob  lab-02  20")));
    EXPECT_TRUE(all.contains(QStringLiteral("bob  total  90"))) << all.toStdString();
}
