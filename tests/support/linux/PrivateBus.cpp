/*
 * Starts a dbus-daemon of the tests' own. The constructor writes a configuration that listens on a
 * socket in a temporary folder and lets any user own names, send and eavesdrop. It then starts the
 * daemon through HarnessProcess and reads the address the daemon prints as its first line.
 * HarnessProcess puts each child in a process group of its own, which stop then signals as a
 * whole.
 */
#include "tests/support/linux/PrivateBus.h"

#include <QFile>
#include <csignal>
#include <stdexcept>
#include <sys/prctl.h>
#include <unistd.h>

namespace HarnessProcess {

void start(QProcess& process, const QString& program, const QStringList& arguments)
{
    // Runs in the child before exec: setpgid(0, 0) makes the child lead a group whose id is its
    // own pid, which stop relies on.
    process.setChildProcessModifier([] {
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    });
    process.start(program, arguments);
    if (!process.waitForStarted(5000))
        throw std::runtime_error(QStringLiteral("cannot start %1: %2").arg(program, process.errorString()).toStdString());
}

void stop(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    const pid_t group = pid_t(process.processId());
    ::kill(-group, SIGTERM);
    if (!process.waitForFinished(2000)) {
        ::kill(-group, SIGKILL);
        process.waitForFinished(2000);
    }
}

}  // namespace HarnessProcess

PrivateBus::PrivateBus()
{
    if (!m_folder.isValid())
        throw std::runtime_error("no temporary folder for the private bus");
    // Traversable by the unprivileged uid the notifier's child becomes.
    QFile::setPermissions(m_folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                               | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                               | QFileDevice::ReadOther | QFileDevice::ExeOther);
    const QString config = m_folder.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the private bus's configuration");
    file.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
  </policy>
</busconfig>
)")
                   .arg(m_folder.filePath(QStringLiteral("bus")))
                   .toUtf8());
    file.close();

    if (!QFile::exists(QStringLiteral("/usr/bin/dbus-daemon")))
        throw std::runtime_error("/usr/bin/dbus-daemon is missing: install the dbus-daemon package (make deps)");
    m_daemon = std::make_unique<QProcess>();
    m_daemon->setProcessChannelMode(QProcess::SeparateChannels);
    HarnessProcess::start(*m_daemon, QStringLiteral("/usr/bin/dbus-daemon"),
                          {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                           QStringLiteral("--nopidfile"), QStringLiteral("--print-address")});
    // Waits for a whole line, because --print-address ends the address with a newline. Five
    // seconds with no new output ends the constructor with the daemon's error output.
    while (!m_daemon->canReadLine()) {
        if (!m_daemon->waitForReadyRead(5000)) {
            const QString errors = QString::fromLocal8Bit(m_daemon->readAllStandardError());
            HarnessProcess::stop(*m_daemon);
            throw std::runtime_error(("the private dbus-daemon gave no address: " + errors).toStdString());
        }
    }
    m_address = QString::fromUtf8(m_daemon->readLine()).trimmed();
}

PrivateBus::~PrivateBus() { stop(); }

void PrivateBus::stop()
{
    if (m_daemon)
        HarnessProcess::stop(*m_daemon);
}
