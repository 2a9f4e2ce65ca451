/*
 * Simulates an evening in a lab where machines A and B share one store. Each minute both machines
 * run an agent pass, and the child moves from A to B at a set time. The test records when B first
 * locks him, how long the slowest pass took, and both logs, then checks the per-machine and total
 * minutes the store holds. Fault rows stop, freeze or restore the server, or change A's role,
 * through a hook that runs before each minute's passes. A machine set up without a credentials
 * line counts on its own.
 */
#include "tests/store/StoreFixture.h"

#include "share/ShareAdmin.h"

#include <QElapsedTimer>
#include <functional>

// The child spends one daily limit across the lab's machines, whatever
// happens to the store meanwhile.
namespace {
// Holds what one evening yields: B's first locked minute if there was one, the slowest single pass
// in milliseconds, and each machine's log lines.
struct Evening {
    std::optional<LocalDateTime> lockedAt;
    qint64 longestPassMs = 0;
    QStringList logA;
    QStringList logB;
};

// Gives the clock text of the lock, or "never" when B did not lock, so a failed expectation prints
// readably.
std::string text(const std::optional<LocalDateTime>& at) { return at ? at->timeText().toStdString() : "never"; }
}  // namespace

class SharedLimitTest : public StoreFixture {
protected:
    // A daily limit; the child sits at A from 19:00 for minutesOnA, then at
    // B until `until`. Each minute both machines run their pass; hook(at)
    // runs first.
    Evening evening(double limitHours, int minutesOnA, const LocalDateTime& until,
                    const std::function<void(const LocalDateTime&)>& hook = {})
    {
        // Both machines are set up one minute before the first pass at 19:00.
        LabMachine a(QStringLiteral("A"), lineA, limitHours, at(18, 59));
        LabMachine b(QStringLiteral("B"), lineB, limitHours, at(18, 59));
        Evening result;
        a.childSitsDown();
        // This is the minute the child moves. With minutesOnA at 60 it is 20:00, so A runs 60
        // passes with him logged in, from 19:00 to 19:59.
        const LocalDateTime moves = at(19, 0).addSeconds(qint64(minutesOnA) * 60);
        for (LocalDateTime now = at(19, 0); now <= until; now = now.addSeconds(60)) {
            if (hook)
                hook(now);
            // The move comes after the hook and before the passes, so B already counts in this
            // minute.
            if (now == moves) {
                a.childLeaves();
                b.childSitsDown();
            }
            for (LabMachine* machine : {&a, &b}) {
                QElapsedTimer clock;
                clock.start();
                // Each pass is timed on its own, so a store that hangs shows up in longestPassMs.
                machine->passAt(now);
                result.longestPassMs = std::max(result.longestPassMs, clock.elapsed());
            }
            // Only B is watched for the lock, and only its first locked minute is kept.
            if (!result.lockedAt && b.childLocked())
                result.lockedAt = now;
        }
        // A's own count must equal the minutes he sat there, whatever happened to the store.
        EXPECT_EQ(a.ownMinutes(), minutesOnA);
        result.logA = a.log;
        result.logB = b.log;
        return result;
    }

    void SetUp() override
    {
        StoreFixture::SetUp();
        // Each machine gets its own role and credentials line from the store.
        lineA = addMachine(QStringLiteral("A"));
        lineB = addMachine(QStringLiteral("B"));
    }

    QString lineA;
    QString lineB;
};

TEST_F(SharedLimitTest, TheChildSpendsOneLimitAcrossMachines)
{
    // 1.5 hours: 60 minutes on A, then B locks him 30 minutes later.
    const Evening result = evening(1.5, 60, at(20, 35));
    // A's 60 minutes plus B's passes from 20:00 to 20:29 make 90, which is the 1.5 hours, so the
    // lock comes at the 20:29 pass. B counts no further after it, which leaves 30 stored for B.
    EXPECT_EQ(text(result.lockedAt), "20:29:00");
    EXPECT_EQ(storedMinutes(QStringLiteral("bob"), day(), QStringLiteral("A")), 60);
    EXPECT_EQ(storedMinutes(QStringLiteral("bob"), day(), QStringLiteral("B")), 30);
    // Nothing was away: nothing said so.
    EXPECT_TRUE(result.logB.filter(QStringLiteral("shared store")).isEmpty()) << result.logB.join('\n').toStdString();
}

TEST_F(SharedLimitTest, AMachineWithoutTheStoreCountsAlone)
{
    // With an empty credentials line, no store credentials are installed on C.
    LabMachine alone(QStringLiteral("C"), QString(), 1.5, at(18, 59));
    alone.childSitsDown();
    for (LocalDateTime now = at(19, 0); now <= at(19, 10); now = now.addSeconds(60))
        alone.passAt(now);
    // The passes from 19:00 to 19:10 inclusive are 11, one minute each.
    EXPECT_EQ(alone.ownMinutes(), 11);
    EXPECT_EQ(storedMinutes(QStringLiteral("bob"), day()), 0);
}

// Each fault happens during a short evening (half an hour a day: 20 minutes
// on A from 19:00, then B); afterwards the store holds every minute once,
// and B locks the child when the 30th minute is known to it.
TEST_F(SharedLimitTest, FaultsLoseNoMinuteAndCountNoneTwice)
{
    // Runs a statement over a machine's own login, outside its agent.
    const auto asMachine = [&](const QString& line, const QString& statement) {
        StoreConnection::Error error;
        const auto store = StoreConnection::open(line, error);
        ASSERT_TRUE(store) << describe(error).toStdString();
        const auto result = store->exec(statement);
        EXPECT_FALSE(result.error) << describe(result.error).toStdString();
    };
    // Taken from each row's fresh lineA, so the password row can give the role its password back.
    QString passwordA;
    struct Row {
        const char* fault;
        std::function<void(const LocalDateTime&)> hook;
        const char* lockedAt;
    };
    const std::vector<Row> rows{
        {"server stopped 19:15, started again 19:22",
         [&](const LocalDateTime& now) {
             if (now == at(19, 15))
                 server().stop();
             if (now == at(19, 22)) {
                 ASSERT_EQ(server().start().toStdString(), "");
             }
         },
         "19:29:00"},
        {"server frozen 19:17 to 19:19",
         [&](const LocalDateTime& now) {
             if (now == at(19, 17))
                 server().freeze();
             if (now == at(19, 19))
                 server().thaw();
         },
         "19:29:00"},
        {"a reply lost: A's report of 19:22 applied again, twice",
         [&](const LocalDateTime& now) {
             // A report carries the machine's whole count, so sending A's 20 again, twice, must
             // not add to the stored total.
             if (now == at(19, 22)) {
                 for (int i = 0; i < 2; ++i)
                     asMachine(lineA, QStringLiteral("SELECT nightfold.report('2026-12-09', '{bob}', '{20}', '{0}')"));
             }
         },
         "19:29:00"},
        {"a lower count sent for A",
         [&](const LocalDateTime& now) {
             // 3 is below what A has stored, so the store must keep the higher count.
             if (now == at(19, 22))
                 asMachine(lineA, QStringLiteral("SELECT nightfold.report('2026-12-09', '{bob}', '{3}', '{0}')"));
         },
         "19:29:00"},
        {"A's role may not log in 19:15 to 19:22",
         [&](const LocalDateTime& now) {
             // The role cannot log in for seven minutes, yet A's minutes must still reach the
             // store once it can.
             if (now == at(19, 15))
                 sql(QStringLiteral("ALTER ROLE nightfold_m_a NOLOGIN"));
             if (now == at(19, 22))
                 sql(QStringLiteral("ALTER ROLE nightfold_m_a LOGIN"));
         },
         "19:29:00"},
        {"A's password changed 19:15, given back 19:22",
         [&](const LocalDateTime& now) {
             if (now == at(19, 15))
                 sql(QStringLiteral("ALTER ROLE nightfold_m_a PASSWORD 'another'"));
             if (now == at(19, 22))
                 sql(QStringLiteral("ALTER ROLE nightfold_m_a PASSWORD '%1'").arg(passwordA));
         },
         "19:29:00"},
        {"the store restored at 19:22 from a backup of 19:10",
         [&](const LocalDateTime& now) {
             // The backup misses A's minutes after 19:10. A's later reports carry its whole count,
             // so the store ends with all 20 again.
             if (now == at(19, 10)) {
                 ASSERT_EQ(server().backup().toStdString(), "");
             }
             if (now == at(19, 22)) {
                 ASSERT_EQ(server().restore().toStdString(), "");
             }
         },
         "19:29:00"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        // Each row gets a fresh schema and fresh machine roles, so no row sees another row's
        // counts.
        SetUp();
        passwordA = lineA.section(QStringLiteral("password="), 1);
        // Half an hour in all: A's 20 minutes from 19:00 plus B's passes from 19:20 reach 30 at
        // 19:29.
        const Evening result = evening(0.5, 20, at(19, 32), row.hook);
        EXPECT_EQ(text(result.lockedAt), row.lockedAt);
        EXPECT_EQ(storedMinutes(QStringLiteral("bob"), day(), QStringLiteral("A")), 20);
        // Every minute is counted once: 20 from A plus 10 from B.
        EXPECT_EQ(storedMinutes(QStringLiteral("bob"), day()), 30);
        // A pass never waits on the store for long.
        EXPECT_LT(result.longestPassMs, 10000);
    }
}

// The server is away over midnight: yesterday's last minutes reach the store
// when it is back, and the new day counts from nothing.
TEST_F(SharedLimitTest, YesterdaysLastMinutesArriveAfterMidnight)
{
    // A is set up at 23:29 on the fixture's Wednesday, and the loop runs past midnight to 00:15.
    LabMachine a(QStringLiteral("A"), lineA, 1.5, at(23, 29));
    a.childSitsDown();
    const LocalDateTime midnight = LocalDateTime::fromParts(2026, 12, 10, 0, 0);
    for (LocalDateTime now = at(23, 30); now <= midnight.addSeconds(15 * 60); now = now.addSeconds(60)) {
        // The server is gone from 23:45 until 00:10.
        if (now == at(23, 45))
            server().stop();
        if (now == midnight.addSeconds(10 * 60)) {
            ASSERT_EQ(server().start().toStdString(), "");
            // The store's day is fixed, so it is moved to the new date as the server comes back.
            fixStoreDay(midnight.date());
        }
        a.passAt(now);
    }
    // 23:30 to 23:59 is 30 minutes for the old day, and 00:00 to 00:15 is 16 for the new one.
    EXPECT_EQ(storedMinutes(QStringLiteral("bob"), day(), QStringLiteral("A")), 30);
    EXPECT_EQ(storedMinutes(QStringLiteral("bob"), midnight.date(), QStringLiteral("A")), 16);
    // The outage is logged once when it starts and once when it ends, not at every pass.
    EXPECT_EQ(a.log.filter(QStringLiteral("The shared store is away")).size(), 1) << a.log.join('\n').toStdString();
    EXPECT_EQ(a.log.filter(QStringLiteral("The shared store is back.")).size(), 1);
}
