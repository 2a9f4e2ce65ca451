/*
 * Runs python3-dbusmock as a child process on a PrivateBus and drives it over a connection of its
 * own. The constructor starts the process with one of two templates and waits until the service
 * name appears; for logind it then adds methods and seat0. Every helper goes through call, which
 * sends a blocking method call to the mocked service and throws on any reply that is not a normal
 * reply. Setup helpers such as addSession clear the recorded calls afterwards, so callNames and
 * methodCalls show only the calls made by the program under test.
 */
#include "tests/support/linux/DbusMock.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QThread>
#include <atomic>
#include <stdexcept>

namespace {

// The mock's control interface, used to add objects and methods and to read back the calls it
// recorded.
const QString kMock = QStringLiteral("org.freedesktop.DBus.Mock");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSeat = QStringLiteral("org.freedesktop.login1.Seat");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");
// A seat the template's AddSession may create for a session that has none;
// it is removed again at once.
const QString kNoSeat = QStringLiteral("nfnoseat");

// Object paths follow logind's layout: session "c1" lives at /org/freedesktop/login1/session/c1.
QString sessionPath(const QString& id) { return QStringLiteral("/org/freedesktop/login1/session/") + id; }
QString seatPath(const QString& seat) { return QStringLiteral("/org/freedesktop/login1/seat/") + seat; }

// logind's (so) and (uo) pairs.
QVariant reference(const QString& name, const QString& path)
{
    // Built as one structure so that it goes on the wire as a single (s o) value rather than two
    // arguments; an empty name with path "/" stands for no seat or no session.
    QDBusArgument argument;
    argument.beginStructure();
    argument << name << QDBusObjectPath(path);
    argument.endStructure();
    return QVariant::fromValue(argument);
}

// Every failure becomes a std::runtime_error that carries the message, so a test can be stopped
// from any depth, the constructor included.
[[noreturn]] void fail(const QString& what) { throw std::runtime_error(what.toStdString()); }

}  // namespace

DbusMock::DbusMock(const PrivateBus& bus, Service service)
{
    // The counter gives each instance its own connection name, so two mocks, whether alive
    // together or one after the other, never share a connection or disconnect each other's.
    static std::atomic<int> counter{0};
    m_connectionName = QStringLiteral("nightfold-test-mock-%1").arg(++counter);
    const QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), m_connectionName);
    if (!connection.isConnected())
        fail(QStringLiteral("the harness cannot reach its private bus: ") + connection.lastError().message());

    const QString python = QStringLiteral("/usr/bin/python3");
    if (!QFile::exists(python))
        fail(QStringLiteral("/usr/bin/python3 is missing: install python3-dbusmock (make deps)"));
    QString templateName;
    if (service == Service::Logind) {
        m_service = QStringLiteral("org.freedesktop.login1");
        templateName = QStringLiteral("logind");
    } else {
        m_service = QStringLiteral("org.freedesktop.Notifications");
        // Logind is one of dbusmock's built-in templates and is named by a word; the notifications
        // template is a file from the test support folder and is passed by its path.
        templateName = QStringLiteral(NIGHTFOLD_LINUX_TEST_SUPPORT_DIR "/notification_daemon_mock.py");
    }

    // The Debian python with its own modules, whatever python the caller's
    // environment prefers; both bus variables name the private bus, so the
    // system-bus template (logind) and the session-bus one land there alike.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("PYTHONPATH"));
    environment.remove(QStringLiteral("PYTHONHOME"));
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), bus.address());
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    m_process = std::make_unique<QProcess>();
    m_process->setProcessEnvironment(environment);
    // The mock keeps its own log, one file per service, in the bus folder.
    const QString log = bus.folder() + QStringLiteral("/mock-%1.log").arg(m_service);
    HarnessProcess::start(*m_process, python,
                          {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"), templateName,
                           QStringLiteral("-l"), log});

    QElapsedTimer waited;
    waited.start();
    // Polls every 20 ms until the service name is owned. A process that has exited, or 15 seconds
    // without the name, ends the wait with the mock's standard error in the failure.
    while (!connection.interface()->isServiceRegistered(m_service).value()) {
        if (m_process->state() == QProcess::NotRunning || waited.elapsed() > 15000) {
            const QString errors = QString::fromLocal8Bit(m_process->readAllStandardError());
            // A destructor does not run for a constructor that throws, so the process group is
            // ended here before fail throws.
            HarnessProcess::stop(*m_process);
            fail(QStringLiteral("python3-dbusmock did not start %1: %2").arg(m_service, errors));
        }
        QThread::msleep(20);
    }

    if (service == Service::Logind) {
        // The real KillUser takes (uid, signal number); the template's takes a string.
        addMethod(kLogindPath, kManager, QStringLiteral("KillUser"), QStringLiteral("ui"), QString(), QString());
        // And GetSeat answers NoSuchSeat for a seat that is not there.
        addMethod(kLogindPath, kManager, QStringLiteral("GetSeat"), QStringLiteral("s"), QStringLiteral("o"),
                  QStringLiteral("ret = '/org/freedesktop/login1/seat/' + args[0]\n"
                                 "if ret not in objects:\n"
                                 "    raise dbus.exceptions.DBusException('No seat ' + args[0],"
                                 " name='org.freedesktop.login1.NoSuchSeat')\n"));
        // seat0 is created before SwitchTo is added to it, because the AddMethod call is sent to
        // the object at kSeat0Path, which must already exist.
        call(kLogindPath, kMock, QStringLiteral("AddSeat"), {QStringLiteral("seat0")});
        addMethod(kSeat0Path, kSeat, QStringLiteral("SwitchTo"), QStringLiteral("u"), QString(), QString());
        // Drops the setup calls above, so a test's first look at the manager's calls sees only
        // calls made by the program under test.
        clearCalls(kLogindPath);
    }
}

DbusMock::~DbusMock()
{
    // The process is ended before the connection's name is released.
    stop();
    QDBusConnection::disconnectFromBus(m_connectionName);
}

void DbusMock::stop()
{
    if (m_process)
        HarnessProcess::stop(*m_process);
}

QVariantList DbusMock::call(const QString& path, const QString& interface, const QString& method,
                            const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(m_service, path, interface, method);
    message.setArguments(arguments);
    // Blocks for up to 10 seconds; a timeout comes back as an error reply and therefore throws
    // like any other error.
    const QDBusMessage reply = QDBusConnection(m_connectionName).call(message, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage)
        fail(QStringLiteral("mock %1 on %2 failed: %3: %4").arg(method, path, reply.errorName(), reply.errorMessage()));
    return reply.arguments();
}

void DbusMock::addMethod(const QString& path, const QString& interface, const QString& method,
                         const QString& inSignature, const QString& outSignature, const QString& code)
{
    call(path, kMock, QStringLiteral("AddMethod"), {interface, method, inSignature, outSignature, code});
}

QString DbusMock::addSession(const MockSession& session)
{
    // AddSession always takes a seat, so a seatless session is added on the placeholder seat; its
    // Seat property and the placeholder itself are undone further down.
    const QString seat = session.seat.isEmpty() ? kNoSeat : session.seat;
    QString previouslyActive;
    // The active session is looked up only on a real seat. For a seat that does not exist yet the
    // Get call throws, and previouslyActive stays empty.
    try {
        if (!session.seat.isEmpty())
            previouslyActive = activeSession(seat);
    } catch (const std::runtime_error&) {
        // A seat the mock has not made yet (seat1): AddSession makes it.
    }
    // AddSession takes the id, seat, uid, user and active flag, and returns the new object path as
    // its first value. For example, with c1 active on seat0, adding c2 with active false leaves c2
    // active in the template, so c1 is made active again. With active true, c1 is kept as it is
    // but its Active property is set to false.
    const QString path = call(kLogindPath, kMock, QStringLiteral("AddSession"),
                              {session.id, seat, session.uid, session.user, session.active})
                             .value(0)
                             .toString();
    // The template makes every new session its seat's active one; as logind
    // does, the one it replaces is no longer active.
    if (!session.seat.isEmpty() && !session.active)
        setActiveSession(seat, previouslyActive);
    else if (!previouslyActive.isEmpty() && previouslyActive != session.id)
        setSessionProperties(previouslyActive, {{QStringLiteral("Active"), false}});

    // Properties that AddSession does not take are set afterwards, one Properties.Set call for
    // each.
    QVariantMap properties{{QStringLiteral("Type"), session.type},
                           {QStringLiteral("Class"), session.sessionClass},
                           {QStringLiteral("LockedHint"), session.lockedHint},
                           {QStringLiteral("Remote"), session.remote},
                           {QStringLiteral("TTY"), session.tty}};
    // Left unset when empty, so the State that AddSession gave stays in place.
    if (!session.state.isEmpty())
        properties.insert(QStringLiteral("State"), session.state);
    // A seatless session's Seat is set to the empty pair ("", "/"); 0u keeps VTNr an unsigned
    // 32-bit value on the wire.
    if (session.seat.isEmpty()) {
        properties.insert(QStringLiteral("Seat"), reference(QString(), QStringLiteral("/")));
        properties.insert(QStringLiteral("VTNr"), 0u);
    }
    setSessionProperties(session.id, properties);
    if (session.seat.isEmpty())
        call(kLogindPath, kMock, QStringLiteral("RemoveObject"), {seatPath(kNoSeat)});
    clearCalls(kLogindPath);
    return path;
}

void DbusMock::removeSession(const QString& id)
{
    call(kLogindPath, kMock, QStringLiteral("RemoveObject"), {sessionPath(id)});
    // Only seat0 is checked: its ActiveSession becomes the empty pair when it named this id.
    if (activeSession(QStringLiteral("seat0")) == id)
        setActiveSession(QStringLiteral("seat0"), QString());
}

// Properties.Set rather than the Mock's UpdateProperties, which cannot pass
// on a struct such as a seat's ActiveSession.
void DbusMock::setProperties(const QString& path, const QString& interface, const QVariantMap& properties)
{
    // One Set call per property, each value wrapped in a QDBusVariant so that it goes out as the
    // variant that Set takes.
    for (auto property = properties.begin(); property != properties.end(); ++property)
        call(path, kProperties, QStringLiteral("Set"),
             {interface, property.key(), QVariant::fromValue(QDBusVariant(property.value()))});
}

void DbusMock::setSessionProperties(const QString& id, const QVariantMap& properties)
{
    setProperties(sessionPath(id), kSession, properties);
}

void DbusMock::setActiveSession(const QString& seat, const QString& id)
{
    setProperties(seatPath(seat), kSeat,
                  {{QStringLiteral("ActiveSession"), reference(id, id.isEmpty() ? QStringLiteral("/") : sessionPath(id))}});
}

QString DbusMock::activeSession(const QString& seat)
{
    const QVariantList answer =
        call(seatPath(seat), kProperties, QStringLiteral("Get"), {kSeat, QStringLiteral("ActiveSession")});
    // The Get reply is a variant holding the (s o) structure; only the id half is returned, and it
    // is empty when the seat has no active session.
    const QDBusArgument argument = answer.value(0).value<QDBusVariant>().variant().value<QDBusArgument>();
    QString id;
    QDBusObjectPath path;
    argument.beginStructure();
    argument >> id >> path;
    argument.endStructure();
    return id;
}

void DbusMock::setManagerProperty(const QString& name, const QVariant& value)
{
    setProperties(kLogindPath, kManager, {{name, value}});
}

void DbusMock::refuse(const QString& path, const QString& interface, const QString& method,
                      const QString& inSignature, const QString& errorName)
{
    // The error name is placed inside a single-quoted Python string, so it must not contain a
    // single quote.
    addMethod(path, interface, method, inSignature, QString(),
              QStringLiteral("raise dbus.exceptions.DBusException('refused by the test', name='%1')").arg(errorName));
}

void DbusMock::delay(const QString& path, const QString& interface, const QString& method,
                     const QString& inSignature, int seconds)
{
    // The added method sleeps inside the mock before answering. A caller whose timeout is longer
    // than this gets its reply late; a caller with a shorter timeout sees its own timeout first.
    addMethod(path, interface, method, inSignature, QString(), QStringLiteral("time.sleep(%1)").arg(seconds));
}

QStringList DbusMock::callNames(const QString& path)
{
    // GetCalls returns an array of (timestamp, name, arguments) structures; only the names are
    // kept, in the order the mock gives them.
    const QDBusArgument argument = call(path, kMock, QStringLiteral("GetCalls")).value(0).value<QDBusArgument>();
    QStringList names;
    argument.beginArray();
    while (!argument.atEnd()) {
        // The timestamp must still be read out to move the argument forward, even though it is not
        // used.
        qulonglong when = 0;
        QString name;
        QVariantList arguments;
        argument.beginStructure();
        argument >> when >> name >> arguments;
        argument.endStructure();
        names << name;
    }
    argument.endArray();
    return names;
}

QList<QVariantList> DbusMock::methodCalls(const QString& method, const QString& path)
{
    // GetMethodCalls returns a (timestamp, arguments) structure for each call of that one method
    // only.
    const QDBusArgument argument =
        call(path, kMock, QStringLiteral("GetMethodCalls"), {method}).value(0).value<QDBusArgument>();
    QList<QVariantList> calls;
    argument.beginArray();
    while (!argument.atEnd()) {
        qulonglong when = 0;
        QVariantList arguments;
        argument.beginStructure();
        argument >> when >> arguments;
        argument.endStructure();
        calls << arguments;
    }
    argument.endArray();
    return calls;
}

void DbusMock::clearCalls(const QString& path) { call(path, kMock, QStringLiteral("ClearCalls")); }

QList<ReceivedNotification> DbusMock::notifications()
{
    QList<ReceivedNotification> received;
    // Notify takes eight arguments. Index 5, the actions list, is skipped, and a recorded call
    // with any other count throws.
    for (const QVariantList& arguments : methodCalls(QStringLiteral("Notify"), kNotificationsPath)) {
        if (arguments.size() != 8)
            fail(QStringLiteral("the mock recorded a Notify with %1 arguments").arg(arguments.size()));
        ReceivedNotification notification;
        notification.appName = arguments.at(0).toString();
        notification.replacesId = arguments.at(1).toUInt();
        notification.icon = arguments.at(2).toString();
        notification.summary = arguments.at(3).toString();
        notification.body = arguments.at(4).toString();
        // qdbus_cast turns the demarshalled a{sv} dictionary into a QVariantMap.
        notification.hints = qdbus_cast<QVariantMap>(arguments.at(6));
        notification.expireTimeout = arguments.at(7).toInt();
        received << notification;
    }
    return received;
}

QList<uint> DbusMock::notifyCallerUids()
{
    const QDBusArgument argument =
        call(kNotificationsPath, kMock, QStringLiteral("GetNotifyCallerUids")).value(0).value<QDBusArgument>();
    QList<uint> uids;
    // The reply is a plain array of uint and is read in one step.
    argument >> uids;
    return uids;
}
