/*
 * Runs lab machines and a private PostgreSQL server for the store tests. A LabMachine installs the
 * agent, bob's daily limit and, optionally, the store's credentials into its own temporary root,
 * then runs one simulated pass per call. Process-wide globals are reset around each use, so
 * machines share nothing in memory. StoreFixture starts the server when a suite sets up and gives
 * each test a fresh schema with no leftover machine roles. It also offers superuser queries for
 * seeding, setting the store's day and reading stored minutes.
 */
#include "tests/store/StoreFixture.h"

#include "log/AppDebugLog.h"
#include "log/Console.h"
#include "model/Globals.h"
#include "model/NightfoldUser.h"
#include "model/Program.h"
#include "model/Schedule.h"
#include "model/SettingsFile.h"
#include "platform/Seams.h"
#include "platform/SystemPaths.h"
#include "share/MachineCredentials.h"
#include "share/ShareAdmin.h"
#include "sim/StartupItemInstaller.h"
#include "sim/clock/TestClock.h"
#include "tests/support/ManagedUsers.h"
#include "tests/support/ScheduleRules.h"

namespace {
// Shared by every fixture in a suite; it is created in SetUpTestSuite and released in
// TearDownTestSuite.
std::unique_ptr<PrivatePostgres> g_server;

// Returns the machine's seams with files rooted in its own folder, so each lab machine reads and
// writes apart from the others.
Seams machineSeams(SimulatedMachine& machine, const QString& root)
{
    Seams seams = machine.seams();
    seams.rootFolder = root;
    seams.programFolder = SystemPaths::installedFolder;
    seams.temporaryFolder = QStringLiteral("/tmp");
    return seams;
}
}  // namespace

LabMachine::LabMachine(const QString& machineName, const QString& credentialsLine, double dailyHours, const LocalDateTime& setUpAt)
    : name(machineName)
{
    // Setup runs at setUpAt, through a clock that is installed for this constructor only.
    TestClock clock(setUpAt);
    Seams seams = machineSeams(machine, root.path());
    seams.clock = &clock;
    const ScopedSeams installed(seams);
    machine.addAccount(QStringLiteral("bob"), QStringLiteral("Bob Smith"));
    StartupItemInstaller::install(machine, QStringLiteral(NIGHTFOLD_STARTUP_DIR));
    if (!credentialsLine.isEmpty()) {
        const QString why = MachineCredentials::install(credentialsLine);
        EXPECT_EQ(why.toStdString(), "");
    }
    // Settings are read and written as the agent would, starting from clean globals.
    Globals::resetForNewProcess();
    Methods::setProgram(Methods::Program::Agent);
    Methods::ReadPrefs();
    const auto bob = managedUser(QStringLiteral("bob"));
    // The same daily limit goes on weekdays and weekends, so any day in a test has it.
    const Rules limit{std::nullopt, std::nullopt, dailyHours};
    applyRules(*bob->Weekdays, limit, setUpAt.date());
    applyRules(*bob->Weekends, limit, setUpAt.date());
    bob->GetSchedule();
    // Writes bob's rules to this machine's settings file; the globals are cleared afterwards so
    // the next machine starts empty.
    EXPECT_TRUE(Methods::SaveSettings(true));
    Globals::resetForNewProcess();
}

SimulatedPass::Outcome LabMachine::passAt(const LocalDateTime& at)
{
    // A new pass is built for each call, on this machine's folder.
    SimulatedPass pass(machine, root.path());
    SimulatedPass::Outcome outcome = pass.run(at);
    log += outcome.logLines;
    // The pass's log outputs are cleared once it ends, so they do not carry into the next
    // machine's pass.
    Console::setSink({});
    App::setDebugLogWriter({});
    return outcome;
}

void LabMachine::childSitsDown() { machine.logIn(QStringLiteral("bob")); }

void LabMachine::childLeaves() { machine.showLoginWindow(); }

int LabMachine::ownMinutes()
{
    // Reads the count from the settings file under this machine's seams, clearing the globals
    // before and after.
    const ScopedSeams installed(machineSeams(machine, root.path()));
    Globals::resetForNewProcess();
    Methods::ReadPrefs();
    const int minutes = managedUser(QStringLiteral("bob"))->activeMinutes;
    Globals::resetForNewProcess();
    return minutes;
}

PrivatePostgres& StoreFixture::server() { return *g_server; }

void StoreFixture::SetUpTestSuite()
{
    // If the server is already running, a second suite set-up keeps the same server.
    if (g_server)
        return;
    g_server = std::make_unique<PrivatePostgres>();
    const QString why = g_server->start();
    ASSERT_EQ(why.toStdString(), "");
}

void StoreFixture::TearDownTestSuite() { g_server.reset(); }

void StoreFixture::SetUp()
{
    ASSERT_TRUE(g_server);
    // A fresh store: the schema and every machine role of an earlier test gone.
    sql(QStringLiteral("DROP SCHEMA IF EXISTS nightfold CASCADE"));
    // Roles live outside the schema, so dropping the schema leaves them behind. The underscores
    // are escaped because _ matches any single character in LIKE.
    sql(QStringLiteral("DO $$ DECLARE r text; BEGIN "
                       "FOR r IN SELECT rolname FROM pg_roles WHERE rolname LIKE 'nightfold\\_m\\_%' LOOP "
                       "EXECUTE format('DROP ROLE %I', r); END LOOP; END $$"));
    const ShareAdmin::Outcome made = ShareAdmin::init(adminLine());
    ASSERT_TRUE(made.ok) << made.why.toStdString();
    // Every test starts with the store's day set to the fixture's Wednesday.
    fixStoreDay(day());
}

void StoreFixture::sql(const QString& statement, const QList<StoreConnection::Parameter>& parameters)
{
    StoreConnection::Error error;
    // Opens a new superuser connection for each statement.
    const auto store = StoreConnection::open(adminLine(), error, 10);
    ASSERT_TRUE(store) << describe(error).toStdString();
    const auto result = store->exec(statement, parameters);
    ASSERT_FALSE(result.error) << describe(result.error).toStdString() << "\n" << statement.toStdString();
}

QString StoreFixture::addMachine(const QString& name)
{
    const ShareAdmin::Outcome added = ShareAdmin::addMachine(adminLine(), name);
    EXPECT_TRUE(added.ok) << added.why.toStdString();
    // Returns the first line of the outcome, or an empty text when there is none.
    return added.lines.value(0);
}

int StoreFixture::storedMinutes(const QString& user, const QDate& onDay, const QString& machine)
{
    StoreConnection::Error error;
    const auto store = StoreConnection::open(adminLine(), error, 10);
    if (!store) {
        ADD_FAILURE() << describe(error).toStdString();
        return -1;
    }
    // coalesce gives 0 when no row matches. An empty machine matches every machine, which gives
    // the total.
    const auto result = store->exec(QStringLiteral("SELECT coalesce(sum(minutes), 0) FROM nightfold.minutes "
                                                   "WHERE user_name = $1 AND day = $2::date AND ($3 = '' OR machine = $3)"),
                                    {user.toUtf8(), onDay.toString(Qt::ISODate).toUtf8(), machine.toUtf8()});
    // Returns -1 with a recorded failure, so a broken read cannot pass as a count.
    if (result.error || result.rows.isEmpty()) {
        ADD_FAILURE() << describe(result.error).toStdString();
        return -1;
    }
    return result.rows[0][0]->toInt();
}

void StoreFixture::fixStoreDay(const QDate& onDay)
{
    // Inserts the store's day, or replaces it if one is already set.
    sql(QStringLiteral("INSERT INTO nightfold.meta (key, value) VALUES ('fixed_day', $1) "
                       "ON CONFLICT (key) DO UPDATE SET value = excluded.value"),
        {onDay.toString(Qt::ISODate).toUtf8()});
}
