#pragma once

#include "tests/support/linux/PrivateBus.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <memory>

// A session as the logind mock should show it.
struct MockSession {
    QString id;
    QString seat = QStringLiteral("seat0");  // empty: a session without a seat (ssh)
    uint uid = 1000;
    QString user;
    bool active = true;  // also makes it its seat's active session
    QString type = QStringLiteral("x11");
    QString sessionClass = QStringLiteral("user");
    bool lockedHint = false;
    bool remote = false;
    QString tty{};
    QString state{};  // empty: "active" or "online" from `active`
};

// One Notify call as the notification daemon mock received it.
struct ReceivedNotification {
    QString appName;
    uint replacesId = 0;
    QString icon;
    QString summary;
    QString body;
    QVariantMap hints;
    int expireTimeout = 0;
};

// python3-dbusmock on a PrivateBus, driven through its org.freedesktop.DBus.Mock
// interface. Logind: the template, with what it gets wrong of the real service
// mended (KillUser takes a signal number, GetSeat knows which seats exist,
// seat0 exists and has SwitchTo).
// Notifications: the daemon of tests/support/linux/notification_daemon_mock.py,
// which also records the uid of each caller. Every helper throws
// std::runtime_error with the mock's answer when a call fails.
class DbusMock {
public:
    enum class Service { Logind, Notifications };

    static inline const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
    static inline const QString kSeat0Path = QStringLiteral("/org/freedesktop/login1/seat/seat0");
    static inline const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");

    DbusMock(const PrivateBus& bus, Service service);
    ~DbusMock();
    DbusMock(const DbusMock&) = delete;
    DbusMock& operator=(const DbusMock&) = delete;

    // Logind.
    QString addSession(const MockSession& session);  // the session's object path
    void removeSession(const QString& id);           // as if logind saw it end
    void setSessionProperties(const QString& id, const QVariantMap& properties);
    void setActiveSession(const QString& seat, const QString& id);  // id empty: none
    void setManagerProperty(const QString& name, const QVariant& value);
    // Makes a method answer with an error, or take this long to answer.
    void refuse(const QString& path, const QString& interface, const QString& method, const QString& inSignature,
                const QString& errorName);
    void delay(const QString& path, const QString& interface, const QString& method, const QString& inSignature,
               int seconds);

    // Calls the mock recorded on the object at path, oldest first.
    QStringList callNames(const QString& path = kLogindPath);
    QList<QVariantList> methodCalls(const QString& method, const QString& path = kLogindPath);
    void clearCalls(const QString& path = kLogindPath);

    // Notifications.
    QList<ReceivedNotification> notifications();
    QList<uint> notifyCallerUids();

    // Ends the mock now: the service is gone from the bus.
    void stop();

private:
    QVariantList call(const QString& path, const QString& interface, const QString& method,
                      const QVariantList& arguments = {});
    void addMethod(const QString& path, const QString& interface, const QString& method, const QString& inSignature,
                   const QString& outSignature, const QString& code);
    QString activeSession(const QString& seat);
    void setProperties(const QString& path, const QString& interface, const QVariantMap& properties);

    QString m_connectionName;
    QString m_service;
    std::unique_ptr<QProcess> m_process;
};
