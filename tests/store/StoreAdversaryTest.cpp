/*
 * Connects to the store over machine A's own login and tries statements that a machine role must
 * not run; each must fail, and the stored counts must stay as they were. The one accepted write,
 * report, only ever raises A's own count. A second test opens connections with missing or guessed
 * passwords and with other roles, and each must be refused at login.
 */
#include "tests/store/StoreFixture.h"

#include "share/ShareAdmin.h"

#include <QProcess>

// What a stolen machine login, or a child with none, can do to the store:
// every attempt refused by the database itself.
class StoreAdversaryTest : public StoreFixture {};

TEST_F(StoreAdversaryTest, AMachineLoginWritesOnlyRaisesOfItsOwnRow)
{
    const QString lineA = addMachine(QStringLiteral("A"));
    addMachine(QStringLiteral("B"));
    // Seeded as the superuser: A has 40 and B has 20 on the fixture's day.
    sql(QStringLiteral("INSERT INTO nightfold.minutes (user_name, day, machine, minutes) VALUES "
                       "('bob', '2026-12-09', 'A', 40), ('bob', '2026-12-09', 'B', 20)"));
    struct Row {
        const char* attempt;
        const char* statement;
    };
    // The report rows fail on their arguments: 5000 and -5 minutes, and days one week after and
    // one week before the store's fixed day.
    const std::vector<Row> rows{
        {"lower its own count", "UPDATE nightfold.minutes SET minutes = 0 WHERE machine = 'A'"},
        {"delete its own count", "DELETE FROM nightfold.minutes WHERE machine = 'A'"},
        {"write another machine's row", "INSERT INTO nightfold.minutes VALUES ('bob', '2026-12-09', 'B', 1000)"},
        {"raise another machine's row", "UPDATE nightfold.minutes SET minutes = 1000 WHERE machine = 'B'"},
        {"write rules through the function", "SELECT nightfold.write_rules('\\x00')"},
        {"write rules in the table", "UPDATE nightfold.rules SET body = '\\x00', revision = revision + 1"},
        {"report 5000 minutes", "SELECT nightfold.report('2026-12-09', '{bob}', '{5000}', '{0}')"},
        {"report a negative count", "SELECT nightfold.report('2026-12-09', '{bob}', '{-5}', '{0}')"},
        {"report for next week", "SELECT nightfold.report('2026-12-16', '{bob}', '{10}', '{0}')"},
        {"report for last week", "SELECT nightfold.report('2026-12-02', '{bob}', '{10}', '{0}')"},
        {"fix the store's day", "UPDATE nightfold.meta SET value = '2026-12-01' WHERE key = 'fixed_day'"},
        {"become an administrator", "SET ROLE nightfold_admin"},
        {"add a machine", "INSERT INTO nightfold.machines (name, role) VALUES ('X', 'nightfold_m_x')"},
        {"make a table of its own", "CREATE TABLE public.mine (x integer)"},
        {"change its own role", "ALTER ROLE nightfold_m_a CREATEROLE"},
    };
    StoreConnection::Error error;
    // All attempts go over this one connection as A.
    const auto store = StoreConnection::open(lineA, error);
    ASSERT_TRUE(store) << describe(error).toStdString();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.attempt);
        const auto result = store->exec(QString::fromUtf8(row.statement));
        // Any error will do; the counts checked below confirm that nothing went through.
        EXPECT_TRUE(result.error) << "allowed: " << row.statement;
    }
    EXPECT_EQ(storedMinutes(QStringLiteral("bob"), day(), QStringLiteral("A")), 40);
    EXPECT_EQ(storedMinutes(QStringLiteral("bob"), day(), QStringLiteral("B")), 20);

    // A lower count through the one write changes nothing either.
    EXPECT_FALSE(store->exec(QStringLiteral("SELECT nightfold.report('2026-12-09', '{bob}', '{3}', '{0}')")).error);
    // The lower report is accepted without an error, yet the count stays at 40.
    EXPECT_EQ(storedMinutes(QStringLiteral("bob"), day(), QStringLiteral("A")), 40);
    // Its own raise is the one thing it may do.
    EXPECT_FALSE(store->exec(QStringLiteral("SELECT nightfold.report('2026-12-09', '{bob}', '{41}', '{0}')")).error);
    // Going from 40 to 41 is a raise of A's own row, the one change allowed.
    EXPECT_EQ(storedMinutes(QStringLiteral("bob"), day(), QStringLiteral("A")), 41);
}

TEST_F(StoreAdversaryTest, WithoutAMachinesLoginTheStoreCannotBeReached)
{
    const QString lineA = addMachine(QStringLiteral("A"));
    // This is the role name the store uses for machine A.
    const QString role = ShareAdmin::roleOf(QStringLiteral("A"));
    struct Row {
        const char* attempt;
        QString line;
    };
    const std::vector<Row> rows{
        {"the child's own name, no password", server().lineAs(QStringLiteral("bob"), QString())},
        {"the child's own name, a guessed password", server().lineAs(QStringLiteral("bob"), QStringLiteral("bob"))},
        {"the machine's role, no password", server().lineAs(role, QString())},
        {"the machine's role, a guessed password", server().lineAs(role, QStringLiteral("nightfold"))},
        {"the group role", server().lineAs(QStringLiteral("nightfold_machine"), QStringLiteral("x"))},
        {"the superuser, no password", server().lineAs(QStringLiteral("postgres"), QString())},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.attempt);
        StoreConnection::Error error;
        EXPECT_FALSE(StoreConnection::open(row.line, error));
        // The login must be refused rather than fail in any other way, since the server is up and
        // turns it away.
        EXPECT_EQ(error.problem, StoreConnection::Problem::Refused) << error.text.toStdString();
    }
}
