// The status each pass leaves for every managed user: his own day, readable
// by him alone, and nothing a planted link or a hostile record can turn.
#include "tests/scenario/ScenarioFixture.h"

#include "model/UserStatus.h"

#include <QDir>
#include <QFile>
#include <sys/stat.h>

namespace {
// Relative to the test root; each status file under it is named by the account's uid.
const QString kFolder = QStringLiteral("var/run/nightfold/status");

// alice is the administrator and only bob is logged in; carol and dave are plain accounts.
void bobCarolDaveAndAlice(SimulatedMachine& m)
{
    m.addAccount(QStringLiteral("alice"), QStringLiteral("Alice Admin"));
    m.addAdmin(QStringLiteral("alice"));
    m.addAccount(QStringLiteral("bob"), QStringLiteral("Bob Smith"));
    m.addAccount(QStringLiteral("carol"), QStringLiteral("Carol"));
    m.addAccount(QStringLiteral("dave"), QStringLiteral("Dave"));
    m.logIn(QStringLiteral("bob"));
}

// With no times set, the third value (0.5 of an hour) is dave's whole day: 30 minutes.
const Rules kHalfAnHourADay{std::nullopt, std::nullopt, 0.5};
}  // namespace

class TimeLeftScenario : public ScenarioFixture {
protected:
    QString folder() const { return root.filePath(kFolder); }
    // The uid is read from the account record, so a test that rewrites carol's uid is followed
    // here too.
    QString uidOf(const QString& name) const { return QString::fromStdString(recordValue(name, QStringLiteral("uid"))); }
    std::optional<UserStatus> statusOf(const QString& name) const
    {
        QFile file(folder() + QLatin1Char('/') + uidOf(name));
        // Empty when the file cannot be opened; otherwise whatever parse returns.
        return file.open(QIODevice::ReadOnly) ? UserStatus::parse(file.readAll()) : std::nullopt;
    }
    QStringList statusFiles() const
    {
        // Lists hidden and system entries and links too, so a stray or planted entry shows up in
        // comparisons; sorted by name.
        return QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
};

TEST_F(TimeLeftScenario, EachPassTellsEveryUserHisOwnDay)
{
    setUpMachine(bobCarolDaveAndAlice);
    // carol has no rules, hence NoLimit; alice's admin role gives Administrator.
    writeSettings({{QStringLiteral("bob"), eveningRules()}, {QStringLiteral("dave"), kHalfAnHourADay}});

    passAt(evening(20, 40));
    struct Expected {
        const char* name;
        TimeLeft::State state;
        qint64 minutes;
        const char* until;
    };
    // bob: 21:00 minus 20:40 gives 20 minutes; dave: 20:40 plus 30 minutes gives 21:10.
    const Expected expected[] = {
        {"alice", TimeLeft::State::Administrator, 0, ""},
        {"bob", TimeLeft::State::Counting, 20, "21:00"},  // the end of his hours
        {"carol", TimeLeft::State::NoLimit, 0, ""},
        {"dave", TimeLeft::State::Counting, 30, "21:10"},  // his daily limit, if he logs in now
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        const std::optional<UserStatus> status = statusOf(QString::fromLatin1(e.name));
        ASSERT_TRUE(status);
        EXPECT_EQ(status->user, QString::fromLatin1(e.name));
        EXPECT_EQ(QString::number(status->uid), uidOf(QString::fromLatin1(e.name)));
        EXPECT_EQ(status->written, UserStatus::epochOf(evening(20, 40)));
        EXPECT_EQ(status->state, e.state);
        EXPECT_EQ(status->minutes, e.minutes);
        EXPECT_EQ(status->until, QString::fromLatin1(e.until));
        struct stat info {};
        // lstat rather than stat, so a link would be judged itself and not its target; only the
        // permission bits must be 0440.
        ASSERT_EQ(::lstat(QFile::encodeName(folder() + QLatin1Char('/') + uidOf(QString::fromLatin1(e.name))).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0440u);
    }

    passAt(evening(21, 0));
    ASSERT_TRUE(statusOf(QStringLiteral("bob")));
    EXPECT_EQ(statusOf(QStringLiteral("bob"))->state, TimeLeft::State::Locked);
    // dave is not logged in, so nothing is counted and his 30 minutes remain.
    EXPECT_EQ(statusOf(QStringLiteral("dave"))->minutes, 30);
}

namespace {
struct Hostile {
    const char* name;
    // Empty leaves carol's uid as the machine assigned it.
    std::optional<const char*> carolsUid;           // what his record says
    std::function<void(const QString& root)> plant;  // before the pass
    QStringList files;                               // the status folder afterwards, by account name
    bool logged = false;                             // the pass said it could not tell the users
};
void PrintTo(const Hostile& row, std::ostream* out) { *out << row.name; }

// Creates an empty file, and any missing parent folders, under root.
void plantFile(const QString& root, const QString& path)
{
    QDir().mkpath(QFileInfo(root + path).path());
    QFile file(root + path);
    file.open(QIODevice::WriteOnly);
}

// A bad uid for carol drops her from the folder; sharing alice's uid drops both. Every other row
// must still leave all four files and no others, so a planted 4242 file must disappear and bob's
// link must become his own file.
const Hostile kHostile[] = {
    {"roots_uid", "0", {}, {"alice", "bob", "dave"}},
    {"uid_that_is_a_path", "../../../etc/nightfold.conf", {}, {"alice", "bob", "dave"}},
    {"uid_with_a_sign", "-1", {}, {"alice", "bob", "dave"}},
    {"two_accounts_of_one_uid", "501", {}, {"bob", "dave"}},  // alice's
    {"status_of_an_account_gone", {}, [](const QString& r) { plantFile(r, QStringLiteral("/") + kFolder + QStringLiteral("/4242")); },
     {"alice", "bob", "carol", "dave"}},
    {"link_where_the_status_goes", {},
     [](const QString& r) {
         plantFile(r, QStringLiteral("/tmp/victim"));
         QDir().mkpath(r + QLatin1Char('/') + kFolder);
         QFile::link(r + QStringLiteral("/tmp/victim"), r + QLatin1Char('/') + kFolder + QStringLiteral("/502"));  // bob's
     },
     {"alice", "bob", "carol", "dave"}},
    {"folder_replaced_by_a_link", {},
     [](const QString& r) {
         QDir().mkpath(r + QStringLiteral("/var/run/nightfold"));
         QDir().mkpath(r + QStringLiteral("/tmp/planted"));
         // The status folder itself becomes a link into tmp/planted, with its parent left real.
         QFile::link(r + QStringLiteral("/tmp/planted"), r + QLatin1Char('/') + kFolder);
     },
     {}, true},
};

class TimeLeftHostile : public TimeLeftScenario, public ::testing::WithParamInterface<Hostile> {};
}  // namespace

TEST_P(TimeLeftHostile, NoStatusGoesAstrayAndTheCountIsKept)
{
    const Hostile& row = GetParam();
    setUpMachine([&](SimulatedMachine& m) {
        m.addAccount(QStringLiteral("alice"), QStringLiteral("Alice Admin"));
        m.addAdmin(QStringLiteral("alice"));
        m.addAccount(QStringLiteral("bob"), QStringLiteral("Bob Smith"));
        AccountRecord& carol = m.addAccount(QStringLiteral("carol"), QStringLiteral("Carol"));
        if (row.carolsUid)
            carol.set(QStringLiteral("uid"), QString::fromLatin1(*row.carolsUid));
        m.addAccount(QStringLiteral("dave"), QStringLiteral("Dave"));
        m.logIn(QStringLiteral("bob"));
    });
    writeSettings({{QStringLiteral("bob"), eveningRules()}, {QStringLiteral("dave"), kHalfAnHourADay}});
    // Planted after the settings are written and before the pass, so only the pass can act on it.
    if (row.plant)
        row.plant(root.path());
    const SimulatedPass::Outcome outcome = passAt(evening(20, 40));

    QStringList expected;
    for (const QString& name : row.files)
        expected << uidOf(name);
    // Sorted so it can be compared with the name-sorted listing of statusFiles.
    expected.sort();
    // When the pass logs, the folder must hold nothing at all.
    EXPECT_EQ(statusFiles(), row.logged ? QStringList() : expected);
    EXPECT_EQ(matching(outcome.logLines, QStringLiteral("cannot be shown their time left")).size(), row.logged ? 1u : 0u);
    // Nothing is written through a planted link.
    EXPECT_EQ(QDir(root.filePath(QStringLiteral("tmp/planted"))).entryList(QDir::Files), QStringList());
    // Only the link row creates the victim; it must still be empty.
    if (QFileInfo::exists(root.filePath(QStringLiteral("tmp/victim")))) {
        EXPECT_EQ(QFileInfo(root.filePath(QStringLiteral("tmp/victim"))).size(), 0);
    }
    if (row.files.contains(QStringLiteral("bob"))) {
        ASSERT_TRUE(statusOf(QStringLiteral("bob")));
        // 20 minutes, as in the first test: the status holds bob's own day.
        EXPECT_EQ(statusOf(QStringLiteral("bob"))->minutes, 20);
    }
    // The count is kept whatever became of the statuses.
    EXPECT_EQ(settingsFile().activeMinutes.at("bob"), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, TimeLeftHostile, ::testing::ValuesIn(kHostile),
                         [](const auto& info) { return std::string(info.param.name); });
