/*
 * Checks three pieces that work without a database. ShareState holds a machine's own minutes and
 * the counts other machines reported, per user and day, and must survive a JSON round trip.
 * SharedRules encodes the users' schedules and some preferences on one machine and applies them on
 * another, with Globals::resetForNewProcess between the two steps. MachineCredentials writes the
 * connection and password files, and the test asserts that both are written only below the
 * fixture's root folder.
 */
#include "model/EasyPrefs.h"
#include "model/Globals.h"
#include "model/NightfoldUser.h"
#include "model/Schedule.h"
#include "platform/SystemPaths.h"
#include "share/MachineCredentials.h"
#include "share/ShareState.h"
#include "share/SharedRules.h"
#include "tests/support/CoreFixture.h"

#include <QFile>
#include <sys/stat.h>

// What a machine remembers of the store, the rules as they travel and a
// machine's credentials: apart from any database.
namespace {
// A fixed date keeps the tests off the real calendar; the day before it must hold nothing learned
// on it.
const QDate kToday(2026, 12, 11);
}

TEST(ShareStateTest, OthersCountsOnlyGrowWhateverOrderAnswersComeIn)
{
    struct Step {
        const char* answer;
        ShareState::Counts counts;
        int total;
    };
    // Each total keeps, per machine, the highest count ever learned, capped at a day's 1440
    // minutes. B 30 plus C 5 gives 35. B 20, then B 10 with C 0, leave 30 and 5. B 31 gives 36. C
    // 5000 caps at 1440, so the total is 31 + 1440 = 1471.
    const std::vector<Step> steps{
        {"B and C report", {{"B", 30}, {"C", 5}}, 35},
        {"an older answer (B lower) lowers nothing", {{"B", 20}}, 35},
        {"a store restored from a backup knows less", {{"B", 10}, {"C", 0}}, 35},
        {"B goes on", {{"B", 31}}, 36},
        {"a store's count past a day is a day", {{"C", 5000}}, 31 + 1440},
    };
    ShareState state;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.answer);
        // Counts are learned under "Bob" and read under "bob", so names match regardless of case.
        state.learn(QStringLiteral("Bob"), kToday, step.counts);
        EXPECT_EQ(state.othersTotal(QStringLiteral("bob"), kToday), step.total);
    }
    // Counts are kept per day, so the day before holds nothing that was learned today.
    EXPECT_EQ(state.othersTotal(QStringLiteral("bob"), kToday.addDays(-1)), 0);
}

TEST(ShareStateTest, KeepsTodayAndYesterdayThroughItsFile)
{
    ShareState state;
    // There are three days of own minutes; forgetBefore below must drop the oldest day and keep
    // yesterday and today.
    state.setOwn(QStringLiteral("bob"), kToday.addDays(-2), 50);
    state.setOwn(QStringLiteral("bob"), kToday.addDays(-1), 40);
    state.setOwn(QStringLiteral("bob"), kToday, 7);
    state.learn(QStringLiteral("bob"), kToday.addDays(-2), {{QStringLiteral("B"), 9}});
    state.learn(QStringLiteral("bob"), kToday, {{QStringLiteral("B"), 3}});
    state.rulesRevision = 1765400000123;
    state.storeAway = true;
    // Drops both own and learned entries dated before yesterday, before the round trip, so the
    // file carries only what was kept.
    state.forgetBefore(kToday.addDays(-1));

    // After the JSON round trip, the revision and the away flag must come back along with the
    // counts.
    const ShareState back = ShareState::fromJson(state.toJson());
    EXPECT_EQ(back.own(QStringLiteral("bob"), kToday.addDays(-2)), 0);
    EXPECT_EQ(back.own(QStringLiteral("bob"), kToday.addDays(-1)), 40);
    // "BOB" finds the entry that was set for "bob".
    EXPECT_EQ(back.own(QStringLiteral("BOB"), kToday), 7);
    EXPECT_EQ(back.othersTotal(QStringLiteral("bob"), kToday.addDays(-2)), 0);
    EXPECT_EQ(back.othersTotal(QStringLiteral("bob"), kToday), 3);
    EXPECT_EQ(back.rulesRevision, 1765400000123);
    EXPECT_TRUE(back.storeAway);
}

TEST(ShareStateTest, ADamagedOrHostileFileGivesNoCredit)
{
    struct Row {
        const char* file;
        int others;
    };
    // Unreadable text yields an empty state. A negative count adds nothing rather than lowering
    // the total. An oversized count is capped at 1440, so 99999 and 10 give 1450.
    const std::vector<Row> rows{
        {"", 0},
        {"{not json", 0},
        {R"({"others": {"bob": {"2026-12-11": {"B": -500}}}})", 0},
        {R"({"others": {"bob": {"2026-12-11": {"B": 99999, "C": 10}}}})", 1450},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        EXPECT_EQ(ShareState::fromJson(row.file).othersTotal(QStringLiteral("bob"), kToday), row.others);
    }
}

// Adds users straight to Globals::Users, where encode and apply look for them.
class SharedRulesTest : public CoreFixture {
protected:
    std::shared_ptr<NightfoldUser> addUser(const QString& name)
    {
        auto user = std::make_shared<NightfoldUser>();
        user->Name = name;
        Globals::Users.append(user);
        return user;
    }
};

TEST_F(SharedRulesTest, RulesTravelAndWhatIsOneMachinesStaysHome)
{
    const auto bob = addUser(QStringLiteral("bob"));
    bob->Weekdays->Enabled = true;
    bob->Weekdays->MaxOn = true;
    bob->Weekdays->MaxUsage = 1.5;
    bob->Today->Enabled = true;
    bob->Today->Modified = true;  // a parent's half hour more, today only
    bob->Today->MaxOn = true;
    bob->Today->MaxUsage = 2.0;
    bob->activeMinutes = 77;
    // showWarning is expected to travel, while justLoggedOut and appLocation are expected to stay
    // on this machine.
    EasyPrefs::SetPrefBoolean(QStringLiteral("showWarning"), false);
    EasyPrefs::SetPrefBoolean(QStringLiteral("justLoggedOut"), true);
    EasyPrefs::SetPrefString(QStringLiteral("appLocation"), QStringLiteral("/Applications/Nightfold.app"));
    // The body is encoded before the globals are reset for a new process.
    const QByteArray body = SharedRules::encode();

    // Another machine: the same child (named in other letters), one more.
    Globals::resetForNewProcess();
    // The same child appears under a different case, along with carol, whom the body does not
    // name.
    const auto there = addUser(QStringLiteral("Bob"));
    const auto carol = addUser(QStringLiteral("carol"));
    there->activeMinutes = 12;
    EasyPrefs::SetPrefBoolean(QStringLiteral("justLoggedOut"), false);
    // apply returns an empty text on success and a reason otherwise.
    ASSERT_EQ(SharedRules::apply(body).toStdString(), "");

    EXPECT_TRUE(there->Weekdays->MaxOn);
    EXPECT_EQ(there->Weekdays->MaxUsage, 1.5);
    EXPECT_TRUE(there->Today->Modified);
    EXPECT_EQ(there->Today->MaxUsage, 2.0);
    EXPECT_EQ(there->activeMinutes, 12);  // minutes are each machine's own
    // carol has no entry in the body, so her schedule keeps its defaults.
    EXPECT_FALSE(carol->Weekdays->Enabled);
    EXPECT_FALSE(EasyPrefs::GetPrefBoolean(QStringLiteral("showWarning"), true));
    // justLoggedOut was false on this side and stays false, even though it was true on the sending
    // side.
    EXPECT_FALSE(EasyPrefs::GetPrefBoolean(QStringLiteral("justLoggedOut"), true));
    // appLocation never arrives, so the default is returned.
    EXPECT_EQ(EasyPrefs::GetPrefString(QStringLiteral("appLocation"), QStringLiteral("none")).toStdString(), "none");

    // A damaged body changes nothing.
    for (const QByteArray& damaged : {body.left(body.size() - 3), body + "x", QByteArray("\xff\xff")}) {
        // MaxUsage is set back to 9 before each attempt, so an unchanged 9 shows that apply left
        // the schedule alone.
        there->Weekdays->MaxUsage = 9;
        EXPECT_NE(SharedRules::apply(damaged).toStdString(), "");
        EXPECT_EQ(there->Weekdays->MaxUsage, 9);
    }
}

TEST_F(SharedRulesTest, MachineCredentialsAreTheSuperusersAlone)
{
    // This line and the next are refused, and neither leaves credentials installed.
    EXPECT_NE(MachineCredentials::install(QStringLiteral("host=db.school user=nightfold_m_a")).toStdString(), "");
    EXPECT_NE(MachineCredentials::install(QStringLiteral("host='unterminated")).toStdString(), "");
    EXPECT_FALSE(MachineCredentials::installed());

    // The password holds a colon, a backslash and a space. In the password file the colon and the
    // backslash come out escaped with a backslash, and the space stays as it is.
    ASSERT_EQ(MachineCredentials::install(
                  QStringLiteral("host=db.school.invalid port=1 dbname=nf user=nightfold_m_a password='p:a\\\\ss word' sslmode=verify-full"))
                  .toStdString(),
              "");
    EXPECT_EQ(MachineCredentials::whyNotSound().toStdString(), "");
    for (const QString& path : {MachineCredentials::serviceFile, MachineCredentials::passwordFile}) {
        struct stat info {};
        // Only written, never connected to, and only below the test's own root.
        ASSERT_TRUE(SystemPaths::resolve(path).startsWith(root.path() + QLatin1Char('/'))) << path.toStdString();
        ASSERT_EQ(::stat(QFile::encodeName(SystemPaths::resolve(path)).constData(), &info), 0);
        // Only the owner's read and write bits may be set on either file.
        EXPECT_EQ(info.st_mode & 0777, 0600u) << path.toStdString();
    }
    // The user and password sit on one line whose other three fields are wildcards.
    EXPECT_EQ(readSystemFile(MachineCredentials::passwordFile).toStdString(), "*:*:*:nightfold_m_a:p\\:a\\\\ss word\n");
    const std::string service = readSystemFile(MachineCredentials::serviceFile).toStdString();
    EXPECT_NE(service.find("[nightfold]\n"), std::string::npos);
    EXPECT_NE(service.find("sslmode=verify-full\n"), std::string::npos);
    EXPECT_EQ(service.find("ss word"), std::string::npos);  // the password has its own file

    // Opened to others, the files are not trusted.
    ::chmod(QFile::encodeName(SystemPaths::resolve(MachineCredentials::passwordFile)).constData(), 0644);
    // A non-empty reason is what marks the files as unsound.
    EXPECT_NE(MachineCredentials::whyNotSound().toStdString(), "");
}
