// Who uses the computer, whom a log-out or a shut-down names, and what is
// left running after one: the host's answers on logind's word alone, with
// processes of a throwaway account the test starts itself.
#include "tests/unit/linux/LinuxHostFixture.h"

#include <QThread>
#include <utility>
#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>

namespace {
const QString kKillUsage = QStringLiteral("usage: kill [-s signal_name] pid ...\n");

// A uid no account of this machine has, so that nothing but what the test
// starts can run as it.
uid_t unusedUid(uid_t from)
{
    for (uid_t uid = from; uid < from + 1000; ++uid)
        if (getpwuid(uid) == nullptr)
            return uid;
    return 0;
}

// A process of the uid, in a session of its own as setsid leaves one; with
// ignoreTerm it survives SIGTERM.
pid_t startAs(uid_t uid, bool ignoreTerm)
{
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        if (setgroups(0, nullptr) != 0 || setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0)
            _exit(3);
        if (ignoreTerm)
            signal(SIGTERM, SIG_IGN);
        execl("/bin/sleep", "sleep", "300", static_cast<char*>(nullptr));
        _exit(4);
    }
    return pid;
}

bool running(pid_t pid)
{
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == 0;
}

void stop(pid_t pid)
{
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}
}  // namespace

TEST_F(LinuxHostTest, OnlyLogindsOwnWordSaysWhoUsesTheComputer)
{
    struct Case {
        const char* name;
        QList<MockSession> sessions;
        QString using_;       // the TerminalLogins answer
        QString finderUser;   // empty: nobody in front
    };
    const MockSession greeter{.id = "c1", .uid = 120, .user = "lightdm", .sessionClass = "greeter"};
    const Case cases[] = {
        {"his own desktop, LockedHint set by himself", {{.id = "2", .uid = 1001, .user = "bob", .lockedHint = true}}, "bob\n", "bob"},
        {"a text console in front", {{.id = "3", .uid = 1001, .user = "bob", .type = "tty", .tty = "tty3"}}, "bob\n", "bob"},
        {"ssh, the greeter in front",
         {greeter, {.id = "4", .seat = "", .uid = 1001, .user = "bob", .active = false, .type = "tty", .remote = true}}, "bob\n", ""},
        {"a remote desktop, the greeter in front",
         {greeter, {.id = "5", .seat = "", .uid = 1001, .user = "bob", .active = false, .remote = true}}, "bob\n", ""},
        {"a second seat, the greeter on seat0", {greeter, {.id = "6", .seat = "seat1", .uid = 1001, .user = "bob", .type = "wayland"}}, "bob\n", ""},
        {"seat0's desktop in the background", {{.id = "7", .uid = 1001, .user = "bob", .active = false}, greeter}, "", ""},
        {"a closing session left by nohup",
         {greeter, {.id = "8", .seat = "", .uid = 1001, .user = "bob", .type = "tty", .state = "closing"}}, "", ""},
        {"a background session", {greeter, {.id = "9", .seat = "", .uid = 1001, .user = "bob", .type = "unspecified", .sessionClass = "background"}}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host = makeHost();
        for (const MockSession& session : c.sessions)
            logind->addSession(session);
        EXPECT_EQ(shellAnswer(*host, Request::TerminalLogins{}), c.using_);
        EXPECT_EQ(shellAnswer(*host, Request::Ask{Request::Question::FinderUser}).startsWith("0:59:"), c.finderUser.isEmpty());
        for (const MockSession& session : c.sessions)
            logind->removeSession(session.id);
    }
}

// At the log-out every session of his ends, whatever its type, seat or state.
TEST_F(LinuxHostTest, ALogOutEndsEverySessionOfHisWhateverItsKind)
{
    const MockSession sessions[] = {
        {.id = "3", .uid = 1001, .user = "bob", .type = "tty", .tty = "tty3"},
        {.id = "4", .seat = "", .uid = 1001, .user = "bob", .active = false, .type = "tty", .remote = true},
        {.id = "6", .seat = "seat1", .uid = 1001, .user = "bob", .type = "wayland"},
        {.id = "8", .seat = "", .uid = 1001, .user = "bob", .type = "tty", .state = "closing"},
    };
    for (const MockSession& session : sessions) {
        SCOPED_TRACE(session.id.toStdString());
        host = makeHost();
        logind->addSession(session);
        bool ended = false;
        duringLogOutWait = [&] {
            if (!std::exchange(ended, true))
                logind->removeSession(session.id);
        };
        EXPECT_EQ(shellAnswer(*host, Request::LogOut{"bob"}), QString());
        EXPECT_EQ(logind->methodCalls("TerminateUser"), QList<QVariantList>{QVariantList{1001u}});
        logind->clearCalls();
        duringLogOutWait = {};
    }
}

// student1a has rules and is not logged in; student1b, at the desktop, has none.
TEST_F(LinuxHostTest, ASiblingWhoseNameBeginsAlikeIsNeverLoggedOutOrShutDownFor)
{
    logind->addSession({.id = "2", .uid = 1101, .user = "student1b"});
    struct Case {
        Request::Shell request;
        QString firstCall;  // empty: none
    };
    const Case cases[] = {
        {Request::LogOut{"student1a"}, ""},
        {Request::PowerIfLoggedIn{"student1a", false}, ""},
        {Request::PowerIfLoggedIn{"student1a", true}, ""},
        {Request::LogOut{"student1b"}, "TerminateUser"},
        // 8 characters stand for the one longer name they begin.
        {Request::PowerIfLoggedIn{"student1", false}, "PowerOff"},
    };
    for (const Case& c : cases) {
        logind->clearCalls();
        shellAnswer(*host, c.request);
        EXPECT_EQ(actions().value(0), c.firstCall);
    }
    EXPECT_EQ(shellAnswer(*host, Request::LoginWindowOwners{}), QStringLiteral("student1b\n"));

    // Where only 8 characters are known and they begin several names, nobody is acted on, and the log says so.
    logind->addSession({.id = "3", .seat = "", .uid = 1102, .user = "student1c", .type = "tty", .remote = true});
    host->takeLog();
    logind->clearCalls();
    EXPECT_EQ(shellAnswer(*host, Request::LogOut{"student1"}), kKillUsage);
    EXPECT_EQ(shellAnswer(*host, Request::PowerIfLoggedIn{"student1", false}), QString());
    EXPECT_EQ(actions(), QStringList());
    EXPECT_EQ(host->takeLog().filter(QStringLiteral("\"student1\" begins the names of several users")).size(), 2);
}

// What logind cannot reach (a crontab's or at's job, a setsid process of a
// closing session) ends after the log-out, and at a lock with no log-out to
// come; signalled as him, so that nothing of anyone else's can be reached.
TEST_F(LinuxHostTest, HisProcessesOutsideLogindsReachEndAndNobodyElses)
{
    const uid_t tess = unusedUid(61000);
    const uid_t other = unusedUid(tess + 1);
    ASSERT_NE(tess, 0u);
    ASSERT_NE(other, 0u);
    linuxRoot.write("/etc/login.defs", "UID_MIN 1000\nUID_MAX 65000\n");
    linuxRoot.write("/etc/passwd", linuxRoot.read("/etc/passwd")
                                       + QStringLiteral("tess:x:%1:%1:Tess:/home/tess:/bin/bash\n").arg(tess).toUtf8());
    linuxRoot.write("/etc/shadow", linuxRoot.read("/etc/shadow") + "tess:$6$salt$hashoftess:19000:0:99999:7:::\n", 0640);
    linuxRoot.write("/etc/group", linuxRoot.read("/etc/group") + QStringLiteral("tess:x:%1:\n").arg(tess).toUtf8());
    configure = [&](LinuxHostConfig& config) {
        config.endsProcessesOf = [&](uid_t uid) { return uid == tess; };
        config.userProcessTiming = {.afterTermMs = 3000, .afterKillMs = 3000, .pollMs = 50};
    };

    struct Case {
        const char* name;
        bool closingSession;  // else: no session at all, the lock alone
        bool ignoresTerm;
    };
    const Case cases[] = {
        {"a nohup process of a closing session, at the log-out", true, false},
        {"a job of his crontab that ignores SIGTERM, at the log-out", true, true},
        {"a job of at, no session at all, at the lock", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host = makeHost();
        logind->clearCalls();
        const pid_t his = startAs(tess, c.ignoresTerm);
        const pid_t notHis = startAs(other, false);
        QThread::msleep(100);
        ASSERT_TRUE(running(his));
        if (c.closingSession) {
            logind->addSession({.id = "8", .seat = "", .uid = tess, .user = "tess", .type = "tty", .state = "closing"});
            bool ended = false;
            duringLogOutWait = [&] {
                if (!ended && !logind->methodCalls("KillUser").isEmpty()) {
                    logind->removeSession("8");
                    ended = true;
                }
            };
            EXPECT_EQ(shellAnswer(*host, Request::LogOut{"tess"}), QString());
            duringLogOutWait = {};
        } else {
            EXPECT_EQ(shellAnswer(*host, Request::DestroyProperty{"tess", "authentication_authority"}), QString());
        }
        EXPECT_FALSE(running(his));
        EXPECT_TRUE(running(notHis)) << "another uid's process is never reached";
        const QStringList log = host->takeLog();
        EXPECT_EQ(log.filter(QStringLiteral("outside logind's reach")).size(), c.ignoresTerm ? 2 : 1) << log.join('\n').toStdString();
        stop(his);
        stop(notHis);
    }
}

// The switch-out line names nobody: only a locked account's screen in front is
// locked, never an administrator's nor a sibling's while the one locked uses
// the computer from afar.
TEST_F(LinuxHostTest, OnlyALockedAccountsSessionInFrontIsSwitchedOut)
{
    struct Case {
        const char* name;
        MockSession front;
        bool lockBob;
        bool switched;
    };
    const Case cases[] = {
        {"an administrator in front", {.id = "2", .uid = 1002, .user = "ann"}, true, false},
        {"a sibling in front, bob locked on ssh", {.id = "2", .uid = 1006, .user = "eve"}, true, false},
        {"bob in front, not locked", {.id = "2", .uid = 1001, .user = "bob"}, false, false},
        {"bob in front, locked", {.id = "2", .uid = 1001, .user = "bob"}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host = makeHost();
        logind->addSession(c.front);
        const bool bobAfar = c.front.user != QStringLiteral("bob");
        if (bobAfar)
            logind->addSession({.id = "5", .seat = "", .uid = 1001, .user = "bob", .active = false, .type = "tty", .remote = true});
        if (c.lockBob) {
            ASSERT_EQ(shellAnswer(*host, Request::DestroyProperty{"bob", "authentication_authority"}), QString());
        }
        logind->clearCalls();
        host->takeLog();
        shellAnswer(*host, Request::SwitchOut{});
        EXPECT_EQ(actions(), c.switched ? QStringList{QStringLiteral("LockSession")} : QStringList());
        EXPECT_EQ(host->takeLog().filter(QStringLiteral("not switched out")).size(), c.switched ? 0 : 1);
        if (c.lockBob) {
            ASSERT_EQ(shellAnswer(*host, Request::CreateProperty{"bob", "authentication_authority", {";ShadowHash;"}}), QString());
        }
        logind->removeSession("2");
        if (bobAfar)
            logind->removeSession("5");
    }
}
