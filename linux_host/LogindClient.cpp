/*
 * Talks to logind over D-Bus with blocking method calls on a named connection of its own. Every
 * reply becomes a BusResult or BusStatus whose error text is a single line for the log. send is
 * the one way out: it refuses when no bus address was given or the connection is down, and
 * otherwise waits up to the configured timeout. loginState gathers three answers in order: whether
 * the machine is preparing for sleep, the seat's active session, and every session with its
 * properties. It fails as a whole when any of the three fails, while sessions and seats that
 * logind reports as gone are left out or read as empty.
 */
#include "linux_host/LogindClient.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QVariantMap>
#include <atomic>

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSeat = QStringLiteral("org.freedesktop.login1.Seat");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// Answers that mean the object is simply not there (any more).
bool isGone(const QString& errorName)
{
    // Only these three error names count as gone; any other error, a timeout included, is a real
    // failure.
    return errorName == QLatin1String("org.freedesktop.DBus.Error.UnknownObject")
           || errorName == QLatin1String("org.freedesktop.login1.NoSuchSession")
           || errorName == QLatin1String("org.freedesktop.login1.NoSuchSeat");
}

// A multi-line error text from the bus becomes one log line, trimmed at both ends.
QString oneLine(QString text) { return text.replace(QLatin1Char('\n'), QLatin1Char(' ')).trimmed(); }

// "KillUser(1001, 15)" for the log.
QString describe(const QDBusMessage& message)
{
    // Arguments that do not convert to a string show as "...", so LockSession with id "3" gives
    // "LockSession(3)".
    QStringList arguments;
    for (const QVariant& argument : message.arguments())
        arguments << (argument.canConvert<QString>() ? argument.toString() : QStringLiteral("..."));
    return message.member() + QLatin1Char('(') + arguments.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QDBusMessage managerCall(const QString& method, const QList<QVariant>& arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kManagerPath, kManager, method);
    message.setArguments(arguments);
    return message;
}

QDBusMessage propertyGet(const QString& path, const QString& interface, const QString& property)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, path, kProperties, QStringLiteral("Get"));
    message.setArguments({interface, property});
    return message;
}

// The variant inside a Properties.Get answer.
QVariant propertyValue(const QDBusMessage& reply)
{
    // A Get reply carries exactly one variant; any other reply gives an invalid QVariant, which
    // the callers' type checks then reject.
    if (reply.arguments().size() != 1)
        return {};
    return reply.arguments().at(0).value<QDBusVariant>().variant();
}

QString errorOf(const QString& callName, const QString& errorName, const QString& errorMessage)
{
    return oneLine(QStringLiteral("logind %1 failed: %2: %3").arg(callName, errorName, errorMessage));
}

}  // namespace

LogindClient::LogindClient(const QString& busAddress, int callTimeoutMs)
    : m_busAddress(busAddress), m_callTimeoutMs(callTimeoutMs)
{
    // The process-wide atomic counter gives each client its own connection name, ending in -1, -2
    // and so on. Two clients therefore never share a connection, and one never disconnects
    // another's through QDBusConnection's registry of names.
    static std::atomic<int> counter{0};
    m_connectionName = QStringLiteral("nightfold-logind-%1").arg(++counter);
    // The system bus as every D-Bus client finds it, DBUS_SYSTEM_BUS_ADDRESS
    // included: whoever can set the agent's environment is root already.
    if (busAddress == QLatin1String(kSystemBus))
        QDBusConnection::connectToBus(QDBusConnection::SystemBus, m_connectionName);
    else if (!busAddress.isEmpty())
        QDBusConnection::connectToBus(busAddress, m_connectionName);
}

// Disconnecting by this client's name drops only its own connection.
LogindClient::~LogindClient() { QDBusConnection::disconnectFromBus(m_connectionName); }

QDBusMessage LogindClient::send(const QDBusMessage& message)
{
    if (m_busAddress.isEmpty())
        return message.createErrorReply(QDBusError::Disconnected, QStringLiteral("no bus address given"));
    const QDBusConnection bus(m_connectionName);
    if (!bus.isConnected())
        return message.createErrorReply(QDBusError::Disconnected, QStringLiteral("no bus at %1: %2")
                                                                      .arg(m_busAddress, bus.lastError().message()));
    // QDBus::Block waits for the answer without running an event loop; after m_callTimeoutMs an
    // error reply comes back instead.
    return bus.call(message, QDBus::Block, m_callTimeoutMs);
}

BusResult<QDBusMessage> LogindClient::call(const QDBusMessage& message)
{
    const QDBusMessage reply = send(message);
    // Any type other than a reply, error replies included, becomes a failure naming the call and
    // its arguments.
    if (reply.type() != QDBusMessage::ReplyMessage)
        return BusResult<QDBusMessage>::failure(errorOf(describe(message), reply.errorName(), reply.errorMessage()));
    return BusResult<QDBusMessage>::success(reply);
}

BusStatus LogindClient::callManager(const QString& method, const QList<QVariant>& arguments)
{
    const BusResult<QDBusMessage> reply = call(managerCall(method, arguments));
    return reply.ok() ? BusStatus::success() : BusStatus::failure(reply.error());
}

BusResult<QList<LoginSession>> LogindClient::sessions()
{
    const BusResult<QDBusMessage> reply = call(managerCall(QStringLiteral("ListSessions")));
    if (!reply.ok())
        return BusResult<QList<LoginSession>>::failure(reply.error());
    // a(susso) is ListSessions' array of (id, uid, user, seat, path); any other signature is
    // refused before the argument is read in that order.
    if (reply.value().signature() != QLatin1String("a(susso)"))
        return BusResult<QList<LoginSession>>::failure(
            QStringLiteral("logind ListSessions failed: unexpected answer of type %1").arg(reply.value().signature()));

    struct Listed {
        QString id, user, seat, path;
        uint uid;
    };
    // The whole array is read first; each session's properties are then fetched with one call per
    // session.
    QList<Listed> listed;
    const QDBusArgument argument = reply.value().arguments().at(0).value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        Listed entry;
        QDBusObjectPath path;
        argument.beginStructure();
        argument >> entry.id >> entry.uid >> entry.user >> entry.seat >> path;
        argument.endStructure();
        entry.path = path.path();
        listed << entry;
    }
    argument.endArray();

    QList<LoginSession> result;
    for (const Listed& entry : listed) {
        // A session that vanished between ListSessions and GetAll comes back with an empty error
        // and is skipped; any other error fails the whole list.
        const BusResult<LoginSession> session = readSession(entry.id, entry.uid, entry.user, entry.seat, entry.path);
        if (session.ok())
            result << session.value();
        else if (!session.error().isEmpty())
            return BusResult<QList<LoginSession>>::failure(session.error());
    }
    return BusResult<QList<LoginSession>>::success(result);
}

// A failure with an empty text: the session is gone, leave it out.
BusResult<LoginSession> LogindClient::readSession(const QString& id, uid_t uid, const QString& user,
                                                  const QString& seat, const QString& path)
{
    // GetAll on the Session interface fetches all properties in one call. Missing keys read as
    // empty strings or false, so a session without a TTY property gets an empty tty.
    QDBusMessage getAll = QDBusMessage::createMethodCall(kService, path, kProperties, QStringLiteral("GetAll"));
    getAll.setArguments({kSession});
    const QDBusMessage reply = send(getAll);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        if (isGone(reply.errorName()))
            return BusResult<LoginSession>::failure(QString());
        return BusResult<LoginSession>::failure(
            errorOf(QStringLiteral("GetAll(%1)").arg(path), reply.errorName(), reply.errorMessage()));
    }
    if (reply.signature() != QLatin1String("a{sv}"))
        return BusResult<LoginSession>::failure(
            QStringLiteral("logind GetAll(%1) failed: unexpected answer of type %2").arg(path, reply.signature()));
    const QVariantMap properties = qdbus_cast<QVariantMap>(reply.arguments().at(0));

    LoginSession session;
    session.id = id;
    session.uid = uid;
    session.user = user;
    session.seat = seat;
    session.objectPath = path;
    session.type = properties.value(QStringLiteral("Type")).toString();
    session.sessionClass = properties.value(QStringLiteral("Class")).toString();
    session.active = properties.value(QStringLiteral("Active")).toBool();
    session.lockedHint = properties.value(QStringLiteral("LockedHint")).toBool();
    session.state = properties.value(QStringLiteral("State")).toString();
    session.remote = properties.value(QStringLiteral("Remote")).toBool();
    session.tty = properties.value(QStringLiteral("TTY")).toString();
    return BusResult<LoginSession>::success(session);
}

BusResult<QString> LogindClient::seatPath(const QString& seat)
{
    const QDBusMessage message = managerCall(QStringLiteral("GetSeat"), {seat});
    const QDBusMessage reply = send(message);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        // A seat that does not exist is a success with an empty path, and callers test for that.
        if (isGone(reply.errorName()))
            return BusResult<QString>::success(QString());
        return BusResult<QString>::failure(errorOf(describe(message), reply.errorName(), reply.errorMessage()));
    }
    return BusResult<QString>::success(reply.arguments().value(0).value<QDBusObjectPath>().path());
}

BusResult<QString> LogindClient::activeSession(const QString& seat)
{
    const BusResult<QString> path = seatPath(seat);
    // A failure, or a missing seat as an empty id, is passed on unchanged.
    if (!path.ok() || path.value().isEmpty())
        return path;
    const QDBusMessage reply = send(propertyGet(path.value(), kSeat, QStringLiteral("ActiveSession")));
    if (reply.type() != QDBusMessage::ReplyMessage) {
        if (isGone(reply.errorName()))
            return BusResult<QString>::success(QString());
        return BusResult<QString>::failure(
            errorOf(QStringLiteral("ActiveSession of %1").arg(seat), reply.errorName(), reply.errorMessage()));
    }
    const QVariant value = propertyValue(reply);
    if (!value.canConvert<QDBusArgument>())
        return BusResult<QString>::failure(QStringLiteral("logind ActiveSession of %1 failed: unexpected answer").arg(seat));
    const QDBusArgument argument = value.value<QDBusArgument>();
    // ActiveSession is a (so) structure of session id and object path; only the id is returned.
    if (argument.currentSignature() != QLatin1String("(so)"))
        return BusResult<QString>::failure(QStringLiteral("logind ActiveSession of %1 failed: unexpected answer of type %2")
                                               .arg(seat, argument.currentSignature()));
    QString id;
    QDBusObjectPath sessionPath;
    argument.beginStructure();
    argument >> id >> sessionPath;
    argument.endStructure();
    return BusResult<QString>::success(id);
}

BusResult<bool> LogindClient::preparingForSleep()
{
    const BusResult<QDBusMessage> reply = call(propertyGet(kManagerPath, kManager, QStringLiteral("PreparingForSleep")));
    if (!reply.ok())
        return BusResult<bool>::failure(reply.error());
    const QVariant value = propertyValue(reply.value());
    // Anything but a boolean is refused, an invalid variant included.
    if (value.metaType().id() != QMetaType::Bool)
        return BusResult<bool>::failure(QStringLiteral("logind PreparingForSleep failed: unexpected answer"));
    return BusResult<bool>::success(value.toBool());
}

BusResult<LoginState> LogindClient::loginState()
{
    LoginState state;
    // The three steps run in this order and the first failure ends them, so no partly filled state
    // is ever returned.
    const BusResult<bool> sleeping = preparingForSleep();
    if (!sleeping.ok())
        return BusResult<LoginState>::failure(sleeping.error());
    state.preparingForSleep = sleeping.value();
    const BusResult<QString> active = activeSession();
    if (!active.ok())
        return BusResult<LoginState>::failure(active.error());
    state.seat0ActiveSession = active.value();
    const BusResult<QList<LoginSession>> all = sessions();
    if (!all.ok())
        return BusResult<LoginState>::failure(all.error());
    state.sessions = all.value();
    return BusResult<LoginState>::success(state);
}

BusStatus LogindClient::terminateUser(uid_t uid)
{
    // The uid goes as uint, the D-Bus type u.
    return callManager(QStringLiteral("TerminateUser"), {QVariant::fromValue(uint(uid))});
}

BusStatus LogindClient::killUser(uid_t uid, int signal)
{
    // The signal goes as qint32, the D-Bus type i, so KillUser(1001, 15) asks logind to send
    // signal 15 to that user's processes.
    return callManager(QStringLiteral("KillUser"), {QVariant::fromValue(uint(uid)), QVariant::fromValue(qint32(signal))});
}

BusStatus LogindClient::lockSession(const QString& sessionId)
{
    return callManager(QStringLiteral("LockSession"), {sessionId});
}

BusStatus LogindClient::activateSessionOnSeat(const QString& sessionId, const QString& seat)
{
    return callManager(QStringLiteral("ActivateSessionOnSeat"), {sessionId, seat});
}

BusStatus LogindClient::switchToTerminal(uint terminal, const QString& seat)
{
    const BusResult<QString> path = seatPath(seat);
    if (!path.ok())
        return BusStatus::failure(path.error());
    // Unlike in activeSession, a missing seat is a failure here, because SwitchTo is called on the
    // seat's object.
    if (path.value().isEmpty())
        return BusStatus::failure(QStringLiteral("logind SwitchTo(%1) failed: there is no %2").arg(terminal).arg(seat));
    QDBusMessage message = QDBusMessage::createMethodCall(kService, path.value(), kSeat, QStringLiteral("SwitchTo"));
    // terminal is sent as uint, the D-Bus type u.
    message.setArguments({QVariant::fromValue(terminal)});
    const BusResult<QDBusMessage> reply = call(message);
    return reply.ok() ? BusStatus::success() : BusStatus::failure(reply.error());
}

// The false argument is logind's interactive flag: no authorization prompt is requested.
BusStatus LogindClient::powerOff() { return callManager(QStringLiteral("PowerOff"), {false}); }

BusStatus LogindClient::reboot() { return callManager(QStringLiteral("Reboot"), {false}); }

BusStatus LogindClient::suspend() { return callManager(QStringLiteral("Suspend"), {false}); }
