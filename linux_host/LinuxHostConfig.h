#pragma once

#include <QString>
#include <functional>
#include <sys/types.h>

// Where the Linux host finds the machine's services. Only the real programs
// build it with the real endpoints (thisMachine()); tests point every field at
// private ones, so nothing here ever defaults to the machine the tests run on.
struct LinuxHostConfig {
    // The bus logind answers on.
    QString systemBusAddress;
    // The session bus of a logged-in user, where that user's notification
    // daemon listens.
    std::function<QString(uid_t uid)> userBusAddress;

    static LinuxHostConfig thisMachine();
};
