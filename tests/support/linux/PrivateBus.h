#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

// A dbus-daemon of the test's own, on a unix socket in a temporary folder,
// open to every uid (the notifier's child connects as an unprivileged user).
// It dies with its owner: stopped on destruction, killed with the test
// process if that crashes. Throws std::runtime_error when it cannot start.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    QString address() const { return m_address; }
    QString folder() const { return m_folder.path(); }
    // Ends the daemon now: what a program sees when the bus goes away.
    void stop();

private:
    QTemporaryDir m_folder;
    std::unique_ptr<QProcess> m_daemon;
    QString m_address;
};

// Starts a program in a process group of its own that gets SIGKILL when the
// test process ends, and ends the whole group: what the harness's processes
// share.
namespace HarnessProcess {
void start(QProcess& process, const QString& program, const QStringList& arguments);
void stop(QProcess& process);
}  // namespace HarnessProcess
