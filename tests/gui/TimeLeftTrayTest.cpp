// The time left's status icon on the offscreen platform: what it draws and
// that it follows the status the agent rewrites.
#include "model/UserStatus.h"
#include "platform/OneReaderFile.h"
#include "tests/support/CoreFixture.h"
#include "time_left/TimeLeftTray.h"

#include <QFile>

namespace {
// Table test of the two static helpers: badgeText turns a kind and a minute count into the short
// badge, and iconFor must give a non-null icon for every row. The counting rows show the switch:
// 99 still shows as "99" but 100 shows as "1h", and 150 shows as "2h" rather than "1h", so the
// hour count is not simply cut down.
TEST(TimeLeftTrayIcon, TheBadgeShowsTheMinutesOrWhyNot)
{
    using K = TimeLeftShown::Kind;
    struct Case {
        K kind;
        qint64 minutes;
        QString badge;
    };
    const Case cases[] = {
        {K::Counting, 0, "0"},    {K::Counting, 20, "20"}, {K::Counting, 99, "99"}, {K::Counting, 100, "1h"},
        {K::Counting, 150, "2h"}, {K::Locked, 0, "0"},     {K::NoLimit, 0, "\u221e"}, {K::Unknown, 0, "?"},
    };
    for (const Case& c : cases) {
        // Labels any failure with the expected badge, the only thing that tells the rows apart.
        SCOPED_TRACE(c.badge.toStdString());
        TimeLeftShown shown;
        shown.kind = c.kind;
        shown.minutes = c.minutes;
        EXPECT_EQ(TimeLeftTray::badgeText(shown), c.badge);
        EXPECT_FALSE(TimeLeftTray::iconFor(shown).isNull());
    }
}

// SetUp writes a machine description with one account, uid 502, so forMachineUser can find that
// name's uid; agentWrites then plays the agent's part by writing that account's status file under
// the same uid.
class TimeLeftTrayTest : public CoreFixture {
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        QFile machine(root.filePath(QStringLiteral("machine.json")));
        ASSERT_TRUE(machine.open(QIODevice::WriteOnly));
        machine.write(R"({"format": "nightfold-sim machine 1", "accounts": [{"id": 1, "record": [["name", "bob"], ["uid", "502"]]}]})");
    }
    // Only the state changes between calls: minutes is always 20 and endsAt is twenty minutes
    // after writtenAt, which is what the counting tooltip expects. The file is named after uid 502
    // and owned by it; makeFolder and write return an empty string on success, so any returned
    // message fails the assertion and shows the reason.
    void agentWrites(TimeLeft::State state)
    {
        TimeLeft left;
        left.state = state;
        left.minutes = 20;
        left.endsAt = LocalDateTime::fromParts(2026, 12, 11, 21, 0);
        const QString folder = UserStatus::folder;
        ASSERT_EQ(OneReaderFile::makeFolder(folder), QString());
        ASSERT_EQ(OneReaderFile::write(folder, QStringLiteral("502"), UserStatus::of(QStringLiteral("bob"), 502, left, writtenAt).text(), 502),
                  QString());
    }
    // Used both as the status's written time and as the tray's clock, so the status the tray reads
    // is never older than its "now".
    const LocalDateTime writtenAt = LocalDateTime::fromParts(2026, 12, 11, 20, 40);
};

TEST_F(TimeLeftTrayTest, TheIconFollowsTheStatusAndAnAdministratorGetsNone)
{
    agentWrites(TimeLeft::State::Counting);
    QString why;
    const std::optional<TimeLeftSource> source = TimeLeftSource::forMachineUser(root.path(), QStringLiteral("bob"), why);
    ASSERT_TRUE(source) << why.toStdString();
    const qint64 now = UserStatus::epochOf(writtenAt);
    // The clock always returns the epoch of writtenAt, which keeps the tooltip the same on every
    // run.
    TimeLeftTray tray(*source, [now] { return now; });
    EXPECT_EQ(tray.icon().toolTip(), QStringLiteral("20 minutes left today, until 21:00"));
    EXPECT_TRUE(tray.icon().isVisible());

    agentWrites(TimeLeft::State::Locked);
    // The tray is told to read the rewritten file; the test does not rely on the tray noticing the
    // change itself.
    tray.refresh();
    EXPECT_EQ(tray.icon().toolTip(), QStringLiteral("No time left now"));

    agentWrites(TimeLeft::State::Administrator);
    tray.refresh();
    // An administrator gets Kind::Nothing, which hides the icon instead of drawing a badge.
    EXPECT_EQ(tray.shown().kind, TimeLeftShown::Kind::Nothing);
    EXPECT_FALSE(tray.icon().isVisible());
}
}  // namespace
