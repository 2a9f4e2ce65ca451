#pragma once

#include "linux_host/SessionState.h"

#include <QStringList>

// Who is at the machine, decided from what logind says of its own knowledge
// (seats, which session of a seat is active, a session's class and state),
// never from what a session says of itself (LockedHint, IdleHint). The user
// "in front" owns seat0's active session; a user uses the computer while he
// owns the active session of any seat, of any type, or any session without a
// seat (ssh, a remote desktop), and each of those minutes counts. A log-out
// ends every session of his, whatever its type, seat or state.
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

// A person's login (class "user" and its variants), not a greeter, lock
// screen or background session.
bool isPersons(const LoginSession& session);

// A person's session in use: its seat's active one, or one without a seat;
// not closing.
bool isInUse(const LoginSession& session);

// The owner of seat0's active session when it is a person's, active and the
// machine is not on its way to sleep; otherwise the login window.
Front front(const LoginState& state);

// Users with a desktop login, in front or in the background, each once, in
// the order logind lists them. A session that is closing (logged out, its
// processes lingering) no longer counts.
QStringList desktopUsers(const LoginState& state);

// Users with a session in use (isInUse), each once.
QStringList usersInUse(const LoginState& state);

// Users with a person's session of any kind or state, closing included, each once.
QStringList sessionUsers(const LoginState& state);

// The users of the list a name stands for: the one of that whole name; else,
// for a name of 8 characters, the one longer name it begins. Several such:
// none, and *ambiguous is set.
QStringList usersNamed(const QStringList& users, const QString& name, bool* ambiguous);

// Every session of the user, of any kind: what a log-out must end.
QList<LoginSession> sessionsOf(const QList<LoginSession>& sessions, uid_t uid);
QList<LoginSession> sessionsOfUser(const QList<LoginSession>& sessions, const QString& user);

}  // namespace FrontSession
