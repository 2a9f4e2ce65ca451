/*
 * Runs UserNotifier against a notification daemon mock on a private bus, as root, so that the
 * notifier's child can drop to uid and gid 65534 before it calls Notify. The tests check what the
 * daemon received, down to the urgency hint, the expire timeout, the replaced id and the uid of
 * the caller. They also check that every failure comes back as one line within a bounded time.
 */
#include "linux_host/UserNotifier.h"
#include "tests/support/QStringPrinter.h"
#include "tests/support/linux/DbusMock.h"
#include "tests/support/linux/PrivateBus.h"

#include <QElapsedTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace {

// An unprivileged account every Linux system has.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

}  // namespace

// A private bus standing for the user's session bus, with a notification
// daemon on it. Becoming another user takes root: the tests run as root here
// and in CI, and say so plainly when they are not.
class UserNotifierTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(geteuid(), 0u) << "These tests must run as root: the notifier's child drops from root to uid "
                                 << kNobody << ", which nobody else can do.";
        bus = std::make_unique<PrivateBus>();
        daemon = std::make_unique<DbusMock>(*bus, DbusMock::Service::Notifications);
        // The address lookup ignores the uid and always names the private bus; 3000 is the
        // notifier's time limit in milliseconds, in the same unit as the 500 ms failure case
        // below.
        notifier = std::make_unique<UserNotifier>([this](uid_t) { return bus->address(); }, 3000);
    }

    std::unique_ptr<PrivateBus> bus;
    std::unique_ptr<DbusMock> daemon;
    std::unique_ptr<UserNotifier> notifier;
};

TEST_F(UserNotifierTest, TheUserSeesTheExactTextsSentAsThemselves)
{
    UserNotification warning;
    warning.summary = QStringLiteral("Nightfold");
    warning.body = QStringLiteral("Bob, you have 15 minutes left – then the account locks.");
    warning.critical = true;

    // The first notification on a fresh daemon gets id 1.
    const BusResult<uint32_t> shown = notifier->notify(kNobody, kNogroup, warning);

    ASSERT_TRUE(shown.ok()) << shown.error().toStdString();
    EXPECT_EQ(shown.value(), 1u);
    const QList<ReceivedNotification> received = daemon->notifications();
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.at(0).appName, "Nightfold");
    EXPECT_EQ(received.at(0).summary, warning.summary);
    EXPECT_EQ(received.at(0).body, warning.body);
    EXPECT_EQ(received.at(0).replacesId, 0u);
    // Setting critical gives urgency 2, and leaving expireTimeoutMs unset gives the daemon an
    // expire timeout of -1.
    EXPECT_EQ(received.at(0).expireTimeout, -1);
    EXPECT_EQ(received.at(0).hints.value("urgency").toUInt(), 2u);
    // The daemon saw the call come from uid 65534, not root.
    EXPECT_EQ(daemon->notifyCallerUids(), QList<uint>{kNobody});
}

TEST_F(UserNotifierTest, TheCountdownReplacesItsNotificationEveryMinute)
{
    UserNotification countdown;
    countdown.summary = QStringLiteral("Nightfold");
    countdown.body = QStringLiteral("3 minutes left");
    countdown.expireTimeoutMs = 0;
    const BusResult<uint32_t> first = notifier->notify(kNobody, kNogroup, countdown);
    ASSERT_TRUE(first.ok()) << first.error().toStdString();

    countdown.body = QStringLiteral("2 minutes left");
    // Passing the first id as replacesId makes the daemon update that notification in place and
    // return the same id.
    countdown.replacesId = first.value();
    const BusResult<uint32_t> second = notifier->notify(kNobody, kNogroup, countdown);

    ASSERT_TRUE(second.ok()) << second.error().toStdString();
    EXPECT_EQ(second.value(), first.value());
    const QList<ReceivedNotification> received = daemon->notifications();
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(received.at(1).replacesId, first.value());
    EXPECT_EQ(received.at(1).body, "2 minutes left");
    EXPECT_EQ(received.at(1).expireTimeout, 0);
    // Without critical the urgency is 1, and an expireTimeoutMs of 0 reaches the daemon unchanged.
    EXPECT_EQ(received.at(1).hints.value("urgency").toUInt(), 1u);
}

// Only the notification is lost: one line, and the agent goes on in time.
TEST_F(UserNotifierTest, FailuresAreOneLineAndBounded)
{
    struct Failure {
        const char* name;
        std::function<BusResult<uint32_t>()> notify;
        QString expected;
    };
    const UserNotification warning{.summary = "Nightfold", .body = "5 minutes left"};
    const Failure failures[] = {
        {"root", [&] { return notifier->notify(0, 0, warning); }, "never as root"},
        {"not a unix socket",
         [&] { return UserNotifier([](uid_t) { return QStringLiteral("tcp:host=localhost,port=4"); }).notify(kNobody, kNogroup, warning); },
         "names no unix socket"},
        {"no bus",
         [&] {
             const QString nowhere = "unix:path=" + bus->folder() + "/nothing";
             return UserNotifier([nowhere](uid_t) { return nowhere; }).notify(kNobody, kNogroup, warning);
         },
         "cannot reach the session bus at unix:path="},
        {"daemon not answering",
         [&] {
             // The mock holds back Notify while this notifier's limit is 500 ms, so the notifier
             // itself has to stop the call.
             daemon->delay(DbusMock::kNotificationsPath, "org.freedesktop.Notifications", "Notify", "susssasa{sv}i", 5);
             return UserNotifier([this](uid_t) { return bus->address(); }, 500).notify(kNobody, kNogroup, warning);
         },
         "did not finish within 500 ms and was stopped"},
        {"no daemon",
         [&] {
             // With the daemon gone, the bus itself answers ServiceUnknown.
             daemon->stop();
             return notifier->notify(kNobody, kNogroup, warning);
         },
         "the notification daemon refused: org.freedesktop.DBus.Error.ServiceUnknown"},
    };
    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.name);
        QElapsedTimer timer;
        timer.start();
        const BusResult<uint32_t> shown = failure.notify();
        // Whatever the cause, each failure must return within 2000 ms, start with the common
        // prefix and stay on one line.
        EXPECT_LT(timer.elapsed(), 2000);
        ASSERT_FALSE(shown.ok());
        EXPECT_TRUE(shown.error().startsWith(QStringLiteral("Could not show uid ")));
        EXPECT_TRUE(shown.error().contains(failure.expected)) << shown.error().toStdString();
        EXPECT_FALSE(shown.error().contains(QLatin1Char('\n')));
    }
}
