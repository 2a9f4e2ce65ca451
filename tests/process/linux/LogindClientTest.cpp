/*
 * Checks LogindClient against a mock logind on a test bus supplied by LogindFixture. It covers the
 * sessions and seat state the client reads, how FrontSession picks who is in front from that
 * state, the arguments each call sends, and how failures come back. Each test arranges the mock
 * with sessions, properties, and refused or delayed methods, then calls the client. It then
 * compares the results, or the calls the mock recorded. bobAtTheMachine gives three sessions, with
 * ids 2, 5 and c1, that most tests build on.
 */
#include "linux_host/FrontSession.h"
#include "tests/process/linux/LogindFixture.h"

#include <QElapsedTimer>
#include <csignal>
#include <functional>

namespace {

// Returns a pointer into the list, valid only while that list lives; nullptr when no session has
// the id.
const LoginSession* find(const QList<LoginSession>& sessions, const QString& id)
{
    for (const LoginSession& session : sessions)
        if (session.id == id)
            return &session;
    return nullptr;
}

}  // namespace

TEST_F(LogindFixture, ReadsEachSessionWithWhatTheHostNeeds)
{
    bobAtTheMachine();
    // A fourth session, inactive with its locked hint set, so the hint is seen read back.
    logind->addSession({.id = "7", .uid = 1002, .user = "alice", .active = false, .type = "wayland", .lockedHint = true});

    const BusResult<QList<LoginSession>> sessions = client->sessions();

    ASSERT_TRUE(sessions.ok()) << sessions.error().toStdString();
    // Three sessions from bobAtTheMachine plus session 7.
    ASSERT_EQ(sessions.value().size(), 4);
    const LoginSession* desktop = find(sessions.value(), "2");
    ASSERT_NE(desktop, nullptr);
    EXPECT_EQ(desktop->uid, 1001u);
    EXPECT_EQ(desktop->user, "bob");
    EXPECT_EQ(desktop->seat, "seat0");
    EXPECT_EQ(desktop->type, "x11");
    EXPECT_EQ(desktop->sessionClass, "user");
    EXPECT_TRUE(desktop->active);
    EXPECT_EQ(desktop->state, "active");
    EXPECT_FALSE(desktop->lockedHint);
    EXPECT_EQ(desktop->objectPath, "/org/freedesktop/login1/session/2");
    // Session 5 is a remote terminal: no seat, a pts tty, and not active.
    const LoginSession* shell = find(sessions.value(), "5");
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->seat, "");
    EXPECT_EQ(shell->type, "tty");
    EXPECT_TRUE(shell->remote);
    EXPECT_EQ(shell->tty, "pts/0");
    EXPECT_FALSE(shell->active);
    EXPECT_EQ(find(sessions.value(), "c1")->sessionClass, "greeter");
    EXPECT_TRUE(find(sessions.value(), "7")->lockedHint);
}

TEST_F(LogindFixture, TheStateOnTheBusDecidesWhoIsInFront)
{
    bobAtTheMachine();

    BusResult<LoginState> state = client->loginState();
    ASSERT_TRUE(state.ok()) << state.error().toStdString();
    EXPECT_EQ(state.value().seat0ActiveSession, "2");
    EXPECT_EQ(FrontSession::front(state.value()).user, "bob");
    EXPECT_EQ(FrontSession::desktopUsers(state.value()), QStringList{"bob"});

    // The session's own word that it is locked counts for nothing.
    logind->setSessionProperties("2", {{"LockedHint", true}});
    // Each change to the mock needs a fresh loginState; the value read earlier does not follow the
    // bus.
    state = client->loginState();
    ASSERT_TRUE(state.ok()) << state.error().toStdString();
    EXPECT_EQ(FrontSession::front(state.value()).user, "bob");

    logind->setSessionProperties("2", {{"LockedHint", false}});
    // While the machine prepares for sleep, the login window is in front even though bob's session
    // is still seat0's active one.
    logind->setManagerProperty("PreparingForSleep", true);
    state = client->loginState();
    ASSERT_TRUE(state.ok()) << state.error().toStdString();
    EXPECT_TRUE(state.value().preparingForSleep);
    EXPECT_TRUE(FrontSession::front(state.value()).loginWindow);

    logind->setManagerProperty("PreparingForSleep", false);
    // Making the greeter session c1 active on seat0 also puts the login window in front.
    logind->setActiveSession("seat0", "c1");
    state = client->loginState();
    ASSERT_TRUE(state.ok()) << state.error().toStdString();
    EXPECT_TRUE(FrontSession::front(state.value()).loginWindow);
}

TEST_F(LogindFixture, ASessionThatEndsWhileBeingReadIsLeftOut)
{
    bobAtTheMachine();
    // Listed, but gone by the time its properties are asked for.
    logind->refuse("/org/freedesktop/login1/session/2", "org.freedesktop.DBus.Properties", "GetAll", "s",
                   "org.freedesktop.DBus.Error.UnknownObject");

    const BusResult<LoginState> state = client->loginState();

    ASSERT_TRUE(state.ok()) << state.error().toStdString();
    // Only the two sessions whose properties could be read remain; with session 2 gone, the login
    // window is in front.
    EXPECT_EQ(state.value().sessions.size(), 2);
    EXPECT_EQ(find(state.value().sessions, "2"), nullptr);
    EXPECT_TRUE(FrontSession::front(state.value()).loginWindow);
}

TEST_F(LogindFixture, AMachineWithoutTheSeatHasNoActiveSession)
{
    // An unknown seat is no error: the answer is an empty session id.
    const BusResult<QString> active = client->activeSession("seat9");

    ASSERT_TRUE(active.ok()) << active.error().toStdString();
    EXPECT_EQ(active.value(), "");
}

TEST_F(LogindFixture, SessionCallsReachLogindWithItsOwnSignatures)
{
    bobAtTheMachine();

    EXPECT_TRUE(client->terminateUser(1001).ok());
    EXPECT_TRUE(client->killUser(1001, SIGTERM).ok());
    EXPECT_TRUE(client->lockSession("2").ok());
    EXPECT_TRUE(client->activateSessionOnSeat("c1").ok());
    EXPECT_TRUE(client->switchToTerminal(1).ok());

    // The mock records each call's arguments, so their types are checked too. The uid is unsigned
    // and the signal a plain int. ActivateSessionOnSeat gets seat0 added by the client, and
    // SwitchTo goes to seat0's own object path.
    EXPECT_EQ(logind->methodCalls("TerminateUser"), QList<QVariantList>{{1001u}});
    EXPECT_EQ(logind->methodCalls("KillUser"), (QList<QVariantList>{{1001u, SIGTERM}}));
    EXPECT_EQ(logind->methodCalls("LockSession"), QList<QVariantList>{{"2"}});
    EXPECT_EQ(logind->methodCalls("ActivateSessionOnSeat"), (QList<QVariantList>{{"c1", "seat0"}}));
    EXPECT_EQ(logind->methodCalls("SwitchTo", DbusMock::kSeat0Path), QList<QVariantList>{{1u}});
}

TEST_F(LogindFixture, PowerCallsAreNeverInteractive)
{
    // Each power call must send exactly one method call, whose sole argument is false.
    const std::pair<const char*, std::function<BusStatus(LogindClient&)>> calls[] = {
        {"PowerOff", [](LogindClient& c) { return c.powerOff(); }},
        {"Reboot", [](LogindClient& c) { return c.reboot(); }},
        {"Suspend", [](LogindClient& c) { return c.suspend(); }},
    };
    for (const auto& [method, call] : calls) {
        SCOPED_TRACE(method);
        const BusStatus status = call(*client);
        EXPECT_TRUE(status.ok()) << status.error().toStdString();
        EXPECT_EQ(logind->callNames(), QStringList{method});
        EXPECT_EQ(logind->methodCalls(method), QList<QVariantList>{{false}});
        // Cleared so that the next call's record stands alone.
        logind->clearCalls();
    }
}

// Each way logind can fail gives one line naming the call and the reason, in
// well under the call timeout unless logind itself is the one not answering.
TEST_F(LogindFixture, FailuresComeBackAsOneLineQuickly)
{
    // arrange changes the bus or the mock before the call, and call returns the client's error
    // text. That text must contain expected, and the call must end within withinMs.
    struct Failure {
        const char* name;
        std::function<void()> arrange;
        std::function<QString()> call;
        QString expected;
        qint64 withinMs;
    };
    std::unique_ptr<LogindClient> nowhere;
    std::unique_ptr<LogindClient> impatient;
    // Each arrange leaves its change in place, so the cases that stop logind and the bus come
    // last, where they cannot break the others.
    const Failure failures[] = {
        {"refused", [&] { logind->refuse(DbusMock::kLogindPath, "org.freedesktop.login1.Manager", "KillUser", "ui",
                                         "org.freedesktop.DBus.Error.AccessDenied"); },
         [&] { return client->killUser(1001, SIGKILL).error(); },
         "logind KillUser(1001, 9) failed: org.freedesktop.DBus.Error.AccessDenied: refused by the test", 1000},
        {"no bus", [&] { nowhere = std::make_unique<LogindClient>("unix:path=" + bus->folder() + "/nothing"); },
         [&] { return nowhere->terminateUser(1001).error(); }, "no bus at unix:path=", 1000},
        {"no address", [&] { nowhere = std::make_unique<LogindClient>(QString()); },
         [&] { return nowhere->powerOff().error(); }, "logind PowerOff(false) failed", 1000},
        {"not answering", [&] {
             // TerminateUser is delayed on the mock, and a second client is built with 300 as its
             // timeout argument, so the reply arrives too late and the call fails with NoReply
             // within the 2000 ms allowance.
             logind->delay(DbusMock::kLogindPath, "org.freedesktop.login1.Manager", "TerminateUser", "u", 5);
             impatient = std::make_unique<LogindClient>(bus->address(), 300);
         },
         [&] { return impatient->terminateUser(1001).error(); }, "org.freedesktop.DBus.Error.NoReply", 2000},
        {"no logind", [&] { logind->stop(); }, [&] { return client->sessions().error(); },
         "logind ListSessions() failed: org.freedesktop.DBus.Error.ServiceUnknown", 1000},
        {"the bus went away", [&] { bus->stop(); }, [&] { return client->suspend().error(); },
         "logind Suspend(false) failed: org.freedesktop.DBus.Error.", 1000},
    };
    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.name);
        failure.arrange();
        QElapsedTimer timer;
        timer.start();
        const QString error = failure.call();
        // Only the call is timed, not arrange.
        EXPECT_LT(timer.elapsed(), failure.withinMs);
        EXPECT_TRUE(error.contains(failure.expected)) << error.toStdString();
        EXPECT_FALSE(error.contains(QLatin1Char('\n')));
    }
}
