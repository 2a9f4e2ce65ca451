/*
 * Drives SessionLogOut against LogindFixture's logind mock, logging out bob (uid 1001), and checks
 * both the calls it makes on logind and the lines it logs. The wait function handed to
 * SessionLogOut never sleeps. It adds the milliseconds asked for to waitedMs and runs a per-test
 * callback, which plays logind by removing bob's sessions once a given step has been taken. This
 * way the escalation from TerminateUser to SIGTERM and SIGKILL, the grace periods and the bounded
 * wait for a greeter are all checked in simulated time, with kTiming's 250 ms poll as the unit.
 */
#include "linux_host/SessionLogOut.h"
#include "tests/process/linux/LogindFixture.h"

#include <csignal>
#include <functional>

namespace {

// Short grace periods counted in waits, not time: each wait is one poll.
const SessionLogOut::Timing kTiming{.afterTerminateMs = 1000, .afterSigtermMs = 1000, .afterSigkillMs = 500, .pollMs = 250};

}  // namespace

// The mock's TerminateUser and KillUser end nothing by themselves; each test's
// wait plays logind and ends sessions when the step it shows has been taken.
class SessionLogOutTest : public LogindFixture {
protected:
    // Each call builds a fresh SessionLogOut on the fixture's client; waitedMs and ended live in
    // the fixture, so they carry over between calls within one test.
    SessionLogOut::Outcome logOutBob(std::function<void()> meanwhile = {})
    {
        SessionLogOut logOut(*client, [&](int milliseconds) {
            waitedMs += milliseconds;
            if (meanwhile)
                meanwhile();
        }, kTiming);
        return logOut.logOut(1001, "bob");
    }

    // Tests call this from inside a wait, so a session can be made to end only after KillUser has
    // been asked for uid 1001 with this very signal.
    bool killedWith(int signal)
    {
        return logind->methodCalls("KillUser").contains(QVariantList{1001u, signal});
    }

    // What was asked of logind, without the reading.
    QStringList actions()
    {
        // ListSessions and GetSeat are dropped so that a test compares, in order, only the calls
        // that act on users and seats.
        QStringList names = logind->callNames();
        names.removeAll("ListSessions");
        names.removeAll("GetSeat");
        return names;
    }

    // This runs on every wait, so ended remembers each removed id and a later wait never asks the
    // mock to remove the same session twice.
    void endBobsSessions(const QStringList& ids = {"2", "5"})
    {
        for (const QString& id : ids)
            if (!ended.contains(id)) {
                logind->removeSession(id);
                ended << id;
            }
    }

    int waitedMs = 0;
    QStringList ended;
};

TEST_F(SessionLogOutTest, StopsAsSoonAsTheSessionsEndAndBringsSeat0ToTheGreeter)
{
    bobAtTheMachine();

    // Both sessions end during the first wait, so SessionLogOut stops after one poll: waitedMs is
    // 250, not afterTerminateMs's 1000, and no KillUser follows.
    const SessionLogOut::Outcome outcome = logOutBob([&] { endBobsSessions(); });

    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(logind->methodCalls("TerminateUser"), QList<QVariantList>{{1001u}});
    EXPECT_TRUE(logind->methodCalls("KillUser").isEmpty());
    EXPECT_EQ(logind->methodCalls("ActivateSessionOnSeat"), (QList<QVariantList>{{"c1", "seat0"}}));
    EXPECT_EQ(outcome.log, QStringList({"Asked logind to end every session of bob (uid 1001).",
                                        "Brought seat0 to the login screen (session c1)."}));
    EXPECT_EQ(waitedMs, 250);
}

TEST_F(SessionLogOutTest, ARemainingShellSessionEscalatesToSigterm)
{
    bobAtTheMachine();

    // The desktop ends at once; the ssh login only when its processes are signalled.
    const SessionLogOut::Outcome outcome = logOutBob([&] {
        // Session 2 ends on the first wait, but session 5 ends only on a wait after SIGTERM was
        // sent, so 1 session is left when TerminateUser's grace period runs out.
        endBobsSessions({"2"});
        if (killedWith(SIGTERM))
            endBobsSessions();
    });

    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(logind->methodCalls("KillUser"), (QList<QVariantList>{{1001u, SIGTERM}}));
    ASSERT_EQ(outcome.log.size(), 3);
    EXPECT_EQ(outcome.log.at(1), "bob (uid 1001) still had 1 session(s) after TerminateUser: sent SIGTERM to all of its processes.");
    EXPECT_EQ(outcome.log.at(2), "Brought seat0 to the login screen (session c1).");
}

TEST_F(SessionLogOutTest, EscalatesToSigkillWhenSigtermIsIgnored)
{
    bobAtTheMachine();

    // Nothing ends until SIGKILL, so both 1000 ms grace periods pass and the log counts 2 sessions
    // left after SIGTERM.
    const SessionLogOut::Outcome outcome = logOutBob([&] {
        if (killedWith(SIGKILL))
            endBobsSessions();
    });

    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(actions(), QStringList({"TerminateUser", "KillUser", "KillUser", "ActivateSessionOnSeat"}));
    EXPECT_EQ(logind->methodCalls("KillUser"), (QList<QVariantList>{{1001u, SIGTERM}, {1001u, SIGKILL}}));
    EXPECT_EQ(outcome.log.at(2), "bob (uid 1001) still had 2 session(s) after SIGTERM: sent SIGKILL to all of its processes.");
}

TEST_F(SessionLogOutTest, GivesUpAfterSigkillWithinTheGracePeriods)
{
    bobAtTheMachine();

    // With no callback nothing ever ends, so every grace period runs out in full, 1000 + 1000 +
    // 500 = 2500 ms, and the seat is left untouched.
    const SessionLogOut::Outcome outcome = logOutBob();

    EXPECT_FALSE(outcome.ended);
    EXPECT_EQ(waitedMs, kTiming.afterTerminateMs + kTiming.afterSigtermMs + kTiming.afterSigkillMs);
    EXPECT_TRUE(logind->methodCalls("ActivateSessionOnSeat").isEmpty());
    EXPECT_EQ(outcome.log.size(), 4);
    EXPECT_EQ(outcome.log.last(), "bob (uid 1001) still has 2 session(s) after SIGKILL.");
}

TEST_F(SessionLogOutTest, WithoutAGreeterSessionSeat0IsSwitchedToTheFirstTerminal)
{
    logind->addSession({.id = "2", .uid = 1001, .user = "bob"});

    const SessionLogOut::Outcome outcome = logOutBob([&] { endBobsSessions({"2"}); });

    EXPECT_EQ(logind->methodCalls("SwitchTo", DbusMock::kSeat0Path), QList<QVariantList>{{1u}});
    EXPECT_EQ(outcome.log.last(), "No login screen session came on seat0: switched seat0 to terminal 1.");
    // One 250 ms poll sees the session end, then the whole greeter wait passes before the fallback
    // to SwitchTo(1) on seat0.
    EXPECT_EQ(waitedMs, kTiming.pollMs + LogOutTiming{}.greeterWaitMs) << "the greeter is waited for, bounded";
}

// LightDM starts its greeter some seconds after the log-out: it is waited
// for and brought forward, and the screen never shows a text console.
TEST_F(SessionLogOutTest, AGreeterThatComesAfterTheLogOutIsWaitedForAndBroughtForward)
{
    logind->addSession({.id = "2", .uid = 1001, .user = "bob"});
    int waitsAfterEnd = 0;

    // The first wait ends session 2, and the greeter c3 appears on the 20th wait after that, 20 ×
    // 250 ms = 5 s later; the test therefore needs the greeter wait to last at least that long.
    const SessionLogOut::Outcome outcome = logOutBob([&] {
        if (ended.isEmpty()) {
            endBobsSessions({"2"});
        } else if (++waitsAfterEnd == 20) {  // 5 s later
            logind->addSession({.id = "c3", .uid = 120, .user = "lightdm", .active = false, .sessionClass = "greeter"});
        }
    });

    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(logind->methodCalls("ActivateSessionOnSeat"), (QList<QVariantList>{{"c3", "seat0"}}));
    EXPECT_TRUE(logind->methodCalls("SwitchTo", DbusMock::kSeat0Path).isEmpty());
    EXPECT_EQ(outcome.log.last(), "Brought seat0 to the login screen (session c3).");
}

TEST_F(SessionLogOutTest, SomeoneElsesScreenOrAGreeterAlreadyThereIsLeftAlone)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QStringList bobsSessions;
    };
    const Case cases[] = {
        // Bob only has an ssh login; alice is at the machine.
        {"bob in the background", [&] {
             logind->addSession({.id = "5", .seat = "", .uid = 1001, .user = "bob", .active = false, .type = "tty"});
             logind->addSession({.id = "7", .uid = 1002, .user = "alice"});
         }, {"5"}},
        // The display manager put its greeter in front by itself.
        {"greeter already in front", [&] {
             bobAtTheMachine();
             logind->setActiveSession("seat0", "c1");
         }, {"2", "5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        c.arrange();

        const SessionLogOut::Outcome outcome = logOutBob([&] { endBobsSessions(c.bobsSessions); });

        EXPECT_TRUE(outcome.ended);
        // Only TerminateUser is expected, because in one case alice holds seat0 and in the other
        // the greeter already does: no seat call is made and the log keeps just its first line.
        EXPECT_EQ(actions(), QStringList{"TerminateUser"});
        EXPECT_TRUE(logind->methodCalls("SwitchTo", DbusMock::kSeat0Path).isEmpty());
        EXPECT_EQ(outcome.log.size(), 1);
        // The next case removes sessions with the same ids, which endBobsSessions would skip if
        // ended still held them.
        ended.clear();
    }
}

TEST_F(SessionLogOutTest, ARefusedTerminateUserIsOneLineAndNoSignalIsSent)
{
    bobAtTheMachine();
    // TerminateUser (signature u) now answers with AccessDenied; the outcome must be a single log
    // line carrying that error name, with no KillUser and ended false.
    logind->refuse(DbusMock::kLogindPath, "org.freedesktop.login1.Manager", "TerminateUser", "u",
                   "org.freedesktop.DBus.Error.AccessDenied");

    const SessionLogOut::Outcome outcome = logOutBob();

    EXPECT_FALSE(outcome.ended);
    EXPECT_TRUE(logind->methodCalls("KillUser").isEmpty());
    ASSERT_EQ(outcome.log.size(), 1);
    EXPECT_TRUE(outcome.log.at(0).startsWith("Could not log out bob (uid 1001): logind TerminateUser(1001) failed: "
                                             "org.freedesktop.DBus.Error.AccessDenied"))
        << outcome.log.at(0).toStdString();
}
