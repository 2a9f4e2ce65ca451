#pragma once

#include "linux_host/LogindClient.h"
#include "tests/support/QStringPrinter.h"
#include "tests/support/linux/DbusMock.h"
#include "tests/support/linux/PrivateBus.h"

#include <gtest/gtest.h>
#include <memory>

// A private bus with the logind mock on it, and a client of ours on that bus.
// Nothing here reaches the machine's own logind.
class LogindFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        bus = std::make_unique<PrivateBus>();
        logind = std::make_unique<DbusMock>(*bus, DbusMock::Service::Logind);
        client = std::make_unique<LogindClient>(bus->address(), 2000);
    }

    // A fresh bus and logind, for a case of a table.
    void restart()
    {
        client.reset();
        logind.reset();
        bus.reset();
        SetUp();
    }

    // Bob at the machine on seat0, also logged in over ssh; the display
    // manager's greeter waits in the background on seat0.
    void bobAtTheMachine()
    {
        logind->addSession({.id = "c1", .uid = 120, .user = "gdm", .active = false, .type = "wayland",
                            .sessionClass = "greeter"});
        logind->addSession({.id = "2", .uid = 1001, .user = "bob"});
        logind->addSession({.id = "5", .seat = "", .uid = 1001, .user = "bob", .active = false, .type = "tty",
                            .remote = true, .tty = "pts/0"});
    }

    // Declared in this order so that they end in the reverse one.
    std::unique_ptr<PrivateBus> bus;
    std::unique_ptr<DbusMock> logind;
    std::unique_ptr<LogindClient> client;
};
