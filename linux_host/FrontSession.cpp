#include "linux_host/FrontSession.h"

namespace FrontSession {

namespace {

Front loginWindow(const QString& reason)
{
    Front front;
    front.reason = reason;
    return front;
}

}  // namespace

bool isDesktop(const LoginSession& session)
{
    static const QStringList graphical{QStringLiteral("x11"), QStringLiteral("wayland"), QStringLiteral("mir")};
    return graphical.contains(session.type) && session.sessionClass == QLatin1String("user");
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
    if (active->sessionClass == QLatin1String("greeter"))
        return loginWindow(QStringLiteral("the login screen is in front"));
    if (!isDesktop(*active))
        return loginWindow(QStringLiteral("seat0's active session %1 is not a desktop (%2, %3)")
                               .arg(active->id, active->type, active->sessionClass));
    if (active->lockedHint)
        return loginWindow(QStringLiteral("%1's session %2 is locked").arg(active->user, active->id));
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
    QStringList users;
    for (const LoginSession& session : state.sessions)
        if (isDesktop(session) && session.state != QLatin1String("closing") && !users.contains(session.user))
            users << session.user;
    return users;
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
