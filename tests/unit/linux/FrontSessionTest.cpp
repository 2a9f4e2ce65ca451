/*
 * Checks FrontSession's decisions on a LoginState value: who is in front on seat0, which users
 * count as logged in at a desktop, which sessions belong to a uid, and how a short name maps to
 * full user names. The session helper builds each LoginSession, and withActive wraps a list
 * together with the id of seat0's active session.
 */
#include "linux_host/FrontSession.h"
#include "tests/support/QStringPrinter.h"

#include <gtest/gtest.h>

namespace {

// A session is active exactly when it has a seat, and its state is "active" or "online" to match.
LoginSession session(const QString& id, const QString& user, uid_t uid, const QString& seat, const QString& type,
                     const QString& sessionClass = QStringLiteral("user"))
{
    LoginSession s;
    s.id = id;
    s.user = user;
    s.uid = uid;
    s.seat = seat;
    s.type = type;
    s.sessionClass = sessionClass;
    s.active = !seat.isEmpty();
    s.state = s.active ? QStringLiteral("active") : QStringLiteral("online");
    return s;
}

const QString kSeat0 = QStringLiteral("seat0");

struct FrontCase {
    const char* name;
    LoginState state;
    QString expectedUser;  // empty: the login window
};

LoginState withActive(QList<LoginSession> sessions, const QString& active)
{
    LoginState state;
    state.sessions = std::move(sessions);
    state.seat0ActiveSession = active;
    return state;
}

std::vector<FrontCase> frontCases()
{
    // The x11 and wayland sessions share id "2", so only the session type differs between those
    // cases.
    const LoginSession bobX11 = session("2", "bob", 1001, kSeat0, "x11");
    const LoginSession bobWayland = session("2", "bob", 1001, kSeat0, "wayland");
    const LoginSession bobTty = session("4", "bob", 1001, kSeat0, "tty");
    const LoginSession greeter = session("c1", "gdm", 120, kSeat0, "wayland", "greeter");
    LoginSession bobLocked = bobX11;
    bobLocked.lockedHint = true;
    LoginSession aliceRemote = session("7", "alice", 1002, QString(), "x11");
    aliceRemote.remote = true;
    LoginSession aliceInBackground = session("3", "alice", 1002, kSeat0, "x11");
    aliceInBackground.active = false;
    aliceInBackground.state = QStringLiteral("online");
    // Preparing for sleep must give the login window even though bob's session is active.
    LoginState sleeping = withActive({bobX11}, "2");
    sleeping.preparingForSleep = true;

    // In "the active session is gone", id "2" names no session in the list, so nobody is in front.
    // A session's locked hint still leaves its owner in front.
    return {
        {"active x11 desktop", withActive({bobX11}, "2"), "bob"},
        {"active wayland desktop", withActive({bobWayland}, "2"), "bob"},
        {"a text console in front", withActive({bobTty}, "4"), "bob"},
        {"the greeter in front", withActive({greeter, bobX11}, "c1"), ""},
        {"a desktop whose session says it is locked", withActive({bobLocked}, "2"), "bob"},
        {"preparing for sleep", sleeping, ""},
        {"no active session", withActive({bobX11}, ""), ""},
        {"the active session is gone", withActive({aliceRemote}, "2"), ""},
        {"a remote desktop and one on seat0", withActive({aliceRemote, bobX11}, "2"), "bob"},
        {"seat0's other desktop in the background", withActive({aliceInBackground, bobX11}, "2"), "bob"},
    };
}

}  // namespace

TEST(FrontSession, TheOwnerOfSeat0sActivePersonsSessionIsInFrontOtherwiseTheLoginWindow)
{
    for (const FrontCase& c : frontCases()) {
        SCOPED_TRACE(c.name);
        const FrontSession::Front front = FrontSession::front(c.state);
        // The login window is expected exactly when no user is, and it must come with a reason. A
        // user in front must come with seat0's active session id.
        EXPECT_EQ(front.loginWindow, c.expectedUser.isEmpty());
        EXPECT_EQ(front.user, c.expectedUser);
        if (front.loginWindow)
            EXPECT_FALSE(front.reason.isEmpty());
        else
            EXPECT_EQ(front.sessionId, c.state.seat0ActiveSession);
    }
}

TEST(FrontSession, OnlyDesktopLoginsCountAsLoggedInEachUserOnce)
{
    LoginSession aliceRemote = session("7", "alice", 1002, QString(), "wayland");
    aliceRemote.remote = true;
    LoginSession daveClosing = session("9", "dave", 1004, kSeat0, "x11");
    daveClosing.state = QStringLiteral("closing");
    const LoginState state = withActive({session("2", "bob", 1001, kSeat0, "x11"), aliceRemote,
                                         session("5", "carol", 1003, QString(), "tty"), daveClosing,
                                         session("c1", "gdm", 120, kSeat0, "x11", "greeter"),
                                         session("6", "bob", 1001, QString(), "x11")},
                                        "2");

    // Only bob and alice count. carol's tty, dave's closing session and the gdm greeter do not,
    // the remote desktop does, and bob's second desktop does not repeat him.
    EXPECT_EQ(FrontSession::desktopUsers(state), QStringList({"bob", "alice"}));
}

TEST(FrontSession, ALogOutEndsEverySessionOfTheUserTextAndRemoteIncluded)
{
    const QList<LoginSession> sessions{session("2", "bob", 1001, kSeat0, "x11"), session("5", "bob", 1001, QString(), "tty"),
                                       session("7", "alice", 1002, kSeat0, "x11")};

    // Both of bob's sessions come back in list order: the tty and the one without a seat are
    // included, and alice's is left out.
    const QList<LoginSession> bobs = FrontSession::sessionsOf(sessions, 1001);

    ASSERT_EQ(bobs.size(), 2);
    EXPECT_EQ(bobs.at(0).id, "2");
    EXPECT_EQ(bobs.at(1).id, "5");
}

TEST(FrontSession, AnEightCharacterNameStandsForOneLongerNameOrForNone)
{
    struct Case {
        QStringList users;
        QString name;
        QStringList expected;
        bool ambiguous;
    };
    // An eight-character name matches a longer name that starts with it. "christop" finds
    // "christopher", but "christ" finds nothing. Two such matches leave the result empty and mark
    // it ambiguous, and an exact name is taken before any longer one.
    const Case cases[] = {
        {{"student1a", "student1b"}, "student1a", {"student1a"}, false},
        {{"student1b"}, "student1a", {}, false},
        {{"student1a", "student1b"}, "student1", {}, true},
        {{"student1", "student1a"}, "student1", {"student1"}, false},  // the whole name first
        {{"christopher"}, "christop", {"christopher"}, false},
        {{"christopher"}, "christ", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        bool ambiguous = false;
        EXPECT_EQ(FrontSession::usersNamed(c.users, c.name, &ambiguous), c.expected);
        EXPECT_EQ(ambiguous, c.ambiguous);
    }
}
