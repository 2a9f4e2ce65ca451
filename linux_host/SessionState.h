#pragma once

#include <QList>
#include <QString>
#include <sys/types.h>

// One logind session, as the host reads it.
struct LoginSession {
    QString id;
    uid_t uid = 0;
    QString user;
    QString seat;          // empty for sessions without one (ssh, most ttys)
    QString type;          // "x11", "wayland", "mir", "tty", "unspecified"
    QString sessionClass;  // "user", "greeter", "lock-screen", "background", ...
    bool active = false;
    bool lockedHint = false;
    QString state;         // "online", "active", "closing"
    bool remote = false;
    QString tty;
    QString objectPath;

    bool operator==(const LoginSession&) const = default;
};

// What logind says about the machine at one moment.
struct LoginState {
    QList<LoginSession> sessions;
    QString seat0ActiveSession;  // empty: no active session (or no seat0)
    bool preparingForSleep = false;
};
