#pragma once

#include "linux_host/BusResult.h"
#include "linux_host/SessionState.h"

#include <QString>
#include <sys/types.h>

class QDBusMessage;

// systemd-logind on a bus given by address. Every call waits at most the call
// timeout, and every failure (no bus, no logind, a refused call) comes back as
// one line naming the call and the reason; nothing throws and nothing hangs.
class LogindClient {
public:
    static constexpr int kDefaultCallTimeoutMs = 3000;

    // The address that stands for the machine's own system bus.
    static constexpr const char* kSystemBus = "system";

    explicit LogindClient(const QString& busAddress, int callTimeoutMs = kDefaultCallTimeoutMs);
    ~LogindClient();
    LogindClient(const LogindClient&) = delete;
    LogindClient& operator=(const LogindClient&) = delete;

    // Every session with what the host needs of it. A session that ends while
    // it is being read is left out.
    BusResult<QList<LoginSession>> sessions();
    // The id of the seat's active session; empty when the seat has none or
    // does not exist (a machine without a screen has no seat0).
    BusResult<QString> activeSession(const QString& seat = QStringLiteral("seat0"));
    BusResult<bool> preparingForSleep();
    // The three above at once: what FrontSession decides on.
    BusResult<LoginState> loginState();

    BusStatus terminateUser(uid_t uid);
    BusStatus killUser(uid_t uid, int signal);
    BusStatus lockSession(const QString& sessionId);
    BusStatus activateSessionOnSeat(const QString& sessionId, const QString& seat = QStringLiteral("seat0"));
    BusStatus switchToTerminal(uint terminal, const QString& seat = QStringLiteral("seat0"));

    // Never interactive: the agent has nobody to ask for a password.
    BusStatus powerOff();
    BusStatus reboot();
    BusStatus suspend();

private:
    // The answer, or an error answer when there is no bus to ask.
    QDBusMessage send(const QDBusMessage& message);
    BusResult<QDBusMessage> call(const QDBusMessage& message);
    // Empty when logind has no such seat.
    BusResult<QString> seatPath(const QString& seat);
    BusStatus callManager(const QString& method, const QList<QVariant>& arguments);
    BusResult<LoginSession> readSession(const QString& id, uid_t uid, const QString& user, const QString& seat,
                                        const QString& path);

    QString m_connectionName;
    QString m_busAddress;
    int m_callTimeoutMs;
};
