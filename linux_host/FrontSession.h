#pragma once

#include "linux_host/SessionState.h"

#include <QStringList>

// Who is at the machine, decided from what logind says. The old system's
// questions map onto sessions: the user "in front" is the one whose desktop is
// on the screen and usable; "logged in" means a desktop login (a loginwindow
// there), so text and remote-shell sessions do not count as logged in, but they
// are ended with the others on a log-out (LogOutEscalation).
namespace FrontSession {

struct Front {
    bool loginWindow = true;  // nobody's desktop is usable in front
    QString user;             // set when !loginWindow
    uid_t uid = 0;
    QString sessionId;
    QString reason;           // why the login window counts as in front, for the log
};

// A desktop session: a graphical display server and a person's login (not a
// greeter, lock screen or background session).
bool isDesktop(const LoginSession& session);

// The owner of seat0's active session when that session is a desktop, not
// locked and the machine is not on its way to sleep; otherwise the login window.
Front front(const LoginState& state);

// Users with a desktop login, in front or in the background, each once, in
// the order logind lists them. A session that is closing (logged out, its
// processes lingering) no longer counts.
QStringList desktopUsers(const LoginState& state);

// Every session of the user, of any kind: what a log-out must end.
QList<LoginSession> sessionsOf(const QList<LoginSession>& sessions, uid_t uid);

}  // namespace FrontSession
