#pragma once

// The Linux host on account files of its own, with logind and the users'
// notification daemon mocked on a private bus.
#include "base/LosslessText.h"
#include "linux_host/LinuxHost.h"
#include "platform/SystemPaths.h"
#include "tests/support/CoreFixture.h"
#include "tests/support/linux/DbusMock.h"
#include "tests/support/linux/PrivateBus.h"
#include "tests/unit/linux/LinuxRootFixture.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <memory>
#include <unistd.h>

inline const QString kWarningScript =
    QStringLiteral("#!/bin/sh\ntitle=\"Nightfold\"\nmessage=\"Your time on this computer is almost up. Please save your work now.\"\n");
inline const QString kSettingsApplication = QStringLiteral("/usr/lib/nightfold/Nightfold");

inline QString shellAnswer(LinuxHost& host, const Request::Shell& request) { return host.answer(request); }

// The host on account files of its own, with logind and the users' notification
// daemon mocked on a private bus: nothing reaches the machine's own accounts,
// sessions or power.
class LinuxHostTest : public CoreFixture {
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        ASSERT_EQ(geteuid(), 0u) << "These tests must run as root: locks are made by the real usermod on a temporary "
                                    "root, and notifications are sent as the account's own uid.";
        bus = std::make_unique<PrivateBus>();
        logind = std::make_unique<DbusMock>(*bus, DbusMock::Service::Logind);
        notifications = std::make_unique<DbusMock>(*bus, DbusMock::Service::Notifications);
        linuxRoot.write(QStringLiteral("/var/lib/nightfold/StartupItems/NightfoldStartup/NightfoldWarning.app/Contents/MacOS/NightfoldWarning"),
                        kWarningScript.toUtf8(), 0755);
        linuxRoot.write(kSettingsApplication, "#!/bin/sh\n", 0755);
        host = makeHost();
    }

    void TearDown() override
    {
        host.reset();
        notifications.reset();
        logind.reset();
        bus.reset();
        CoreFixture::TearDown();
    }

    std::unique_ptr<LinuxHost> makeHost()
    {
        LinuxHostConfig config = linuxRoot.config();
        config.systemBusAddress = bus->address();
        config.userSessionBus = [this](unsigned) { return bus->address(); };
        config.logindCallTimeoutMs = 2000;
        config.notifyTimeLimitMs = 3000;
        config.logOutTiming = {.afterTerminateMs = 500, .afterSigtermMs = 500, .afterSigkillMs = 250, .pollMs = 250};
        config.logOutWait = [this](int) {
            if (duringLogOutWait)
                duringLogOutWait();
        };
        if (configure)
            configure(config);
        return std::make_unique<LinuxHost>(config);
    }

    void bobInFront() { logind->addSession({.id = "2", .uid = 1001, .user = "bob"}); }

    // The private bus lets in only uids the machine knows: the user who is
    // notified has the uid of the machine's "nobody".
    void noraInFront()
    {
        linuxRoot.write("/etc/passwd", linuxRoot.read("/etc/passwd") + "nora:x:65534:65534:Nora:/home/nora:/bin/bash\n");
        linuxRoot.write("/etc/shadow", linuxRoot.read("/etc/shadow") + "nora:$6$salt$hashofnora:19000:0:99999:7:::\n", 0640);
        linuxRoot.write("/etc/login.defs", "UID_MIN 1000\nUID_MAX 65534\n");
        logind->addSession({.id = "9", .uid = 65534, .user = "nora"});
    }

    QStringList actions()
    {
        QStringList names = logind->callNames();
        for (const char* reading : {"ListSessions", "GetSeat", "GetSession", "Get", "GetAll"})
            names.removeAll(QString::fromLatin1(reading));
        return names;
    }

    LinuxRoot linuxRoot;
    std::unique_ptr<PrivateBus> bus;
    std::unique_ptr<DbusMock> logind;
    std::unique_ptr<DbusMock> notifications;
    std::unique_ptr<LinuxHost> host;
    std::function<void()> duringLogOutWait;
    std::function<void(LinuxHostConfig&)> configure;
};

