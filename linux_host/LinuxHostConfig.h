#pragma once

#include "linux_host/SessionLogOut.h"
#include "linux_host/UserProcesses.h"

#include <QString>
#include <functional>
#include <unistd.h>

// Where the Linux host finds the machine it acts on. Only the real programs
// build one with the real places (LinuxHostConfig::real()); tests build their
// own with a folder of their own as the root and a private bus.
struct LinuxHostConfig {
    // The folder that holds etc/passwd, etc/shadow, etc/group, etc/login.defs
    // and var/lib/AccountsService. At "/" accounts are read through NSS (so
    // network directories count too); below any other root, from its files.
    QString rootFolder = QStringLiteral("/");
    // The system bus, where logind is: an address, "system" for the machine's
    // own (the D-Bus library's, which honours DBUS_SYSTEM_BUS_ADDRESS), or
    // empty: no bus (nobody is logged in, nothing is powered down).
    QString systemBusAddress;
    // The address of a user's own session bus, by uid.
    std::function<QString(unsigned uid)> userSessionBus;
    // Whether the account database lists its accounts. A network directory
    // (LDAP, SSSD) often has listing off and answers lookups by name only;
    // tests turn it off to stand for one.
    bool listsAccounts = true;
    // The shadow tool that locks and unlocks accounts; run with "--prefix ROOT"
    // when the root is not "/".
    QString usermodProgram = QStringLiteral("/usr/sbin/usermod");
    // Whether the program may read the host's own files, which are root's
    // alone: the agent and the root helper may; the settings application,
    // run by an administrator, reads the accounts as the passwd database has
    // them.
    bool readsHostFiles = ::geteuid() == 0;
    // How long one run of the shadow tool may take before it is killed.
    int toolTimeoutMs = 15000;
    // The host's own files (a real path): var/lib/nightfold below the root.
    QString hostFolder = QStringLiteral("/var/lib/nightfold");
    // The cron tool that reads and installs a user's crontab.
    QString crontabProgram = QStringLiteral("/usr/bin/crontab");
    // The running processes (read only: the process listing, the agents to stop).
    QString procFolder = QStringLiteral("/proc");
    // How long logind may take to answer one call, and a log-out's grace periods.
    int logindCallTimeoutMs = 3000;
    LogOutTiming logOutTiming{};
    // How a log-out waits between its checks; empty: the thread sleeps.
    std::function<void(int milliseconds)> logOutWait{};
    // Whose processes a log-out may end after logind's steps: every process
    // of that real uid, signalled by a child that has become him. Empty: no
    // one's (tests name a throwaway uid of their own).
    std::function<bool(uid_t uid)> endsProcessesOf{};
    UserProcessTiming userProcessTiming{};
    // How long a notification to a user's session may take.
    int notifyTimeLimitMs = 5000;

    // The real machine: root "/", the system bus, /run/user/UID/bus.
    static LinuxHostConfig real();
    // A machine whose files live below rootFolder; the host folder below it too.
    static LinuxHostConfig below(const QString& rootFolder);

    bool readsThroughNss() const { return rootFolder == QLatin1String("/"); }
    // The real path of a system path ("/etc/passwd") below the root.
    QString resolve(const QString& systemPath) const;
};
