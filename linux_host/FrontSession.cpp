#include "linux_host/FrontSession.h"

namespace FrontSession {

namespace {

Front loginWindow(const QString& reason)
{
    Front front;
    front.reason = reason;
    return front;
}

// Each user with a session that keep accepts, once, in logind's order.
template <typename Keep>
QStringList usersOf(const LoginState& state, Keep keep)
{
    QStringList users;
    for (const LoginSession& session : state.sessions)
        if (keep(session) && !users.contains(session.user))
            users << session.user;
    return users;
}

}  // namespace

bool isDesktop(const LoginSession& session)
{
    static const QStringList graphical{QStringLiteral("x11"), QStringLiteral("wayland"), QStringLiteral("mir")};
    return graphical.contains(session.type) && session.sessionClass == QLatin1String("user");
}

bool isPersons(const LoginSession& session)
{
    // "user", and logind's early, incomplete and light variants of it.
    return session.sessionClass == QLatin1String("user") || session.sessionClass.startsWith(QLatin1String("user-"));
}

bool isInUse(const LoginSession& session)
{
    if (!isPersons(session) || session.state == QLatin1String("closing"))
        return false;
    // logind's own word on a seat: only the seat's active session is used.
    // Nobody can tell whether a session without a seat is idle.
    return session.seat.isEmpty() || session.active;
}

Front front(const LoginState& state)
{
    if (state.preparingForSleep)
        return loginWindow(QStringLiteral("the machine is preparing for sleep"));
    if (state.seat0ActiveSession.isEmpty())
        return loginWindow(QStringLiteral("seat0 has no active session"));
    const LoginSession* active = nullptr;
    for (const LoginSession& session : state.sessions)
        if (session.id == state.seat0ActiveSession)
            active = &session;
    if (active == nullptr)
        return loginWindow(QStringLiteral("seat0's active session %1 is gone").arg(state.seat0ActiveSession));
    if (active->sessionClass == QLatin1String("greeter") || active->sessionClass == QLatin1String("lock-screen"))
        return loginWindow(QStringLiteral("the login screen is in front"));
    if (!isPersons(*active))
        return loginWindow(QStringLiteral("seat0's active session %1 is not a person's (%2)").arg(active->id, active->sessionClass));
    // LockedHint is not looked at: any session may set its own.
    if (!active->active || active->state == QLatin1String("closing"))
        return loginWindow(QStringLiteral("%1's session %2 is not active").arg(active->user, active->id));

    Front front;
    front.loginWindow = false;
    front.user = active->user;
    front.uid = active->uid;
    front.sessionId = active->id;
    return front;
}

QStringList desktopUsers(const LoginState& state)
{
    return usersOf(state, [](const LoginSession& s) { return isDesktop(s) && s.state != QLatin1String("closing"); });
}

QStringList usersInUse(const LoginState& state) { return usersOf(state, isInUse); }

QStringList sessionUsers(const LoginState& state) { return usersOf(state, isPersons); }

QStringList usersNamed(const QStringList& users, const QString& name, bool* ambiguous)
{
    *ambiguous = false;
    if (users.contains(name))
        return {name};
    // The old listings print 8 characters: a name of 8 stands for the one
    // longer name it begins, and for none when it begins several.
    QStringList matching;
    if (name.size() == 8)
        for (const QString& user : users)
            if (user.startsWith(name))
                matching << user;
    if (matching.size() > 1) {
        *ambiguous = true;
        return {};
    }
    return matching;
}

QList<LoginSession> sessionsOfUser(const QList<LoginSession>& sessions, const QString& user)
{
    QList<LoginSession> result;
    for (const LoginSession& session : sessions)
        if (session.user == user)
            result << session;
    return result;
}

QList<LoginSession> sessionsOf(const QList<LoginSession>& sessions, uid_t uid)
{
    QList<LoginSession> result;
    for (const LoginSession& session : sessions)
        if (session.uid == uid)
            result << session;
    return result;
}

}  // namespace FrontSession
