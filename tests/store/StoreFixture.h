#pragma once

#include "base/LocalDateTime.h"
#include "share/StoreConnection.h"
#include "sim/SimulatedMachine.h"
#include "sim/SimulatedPass.h"
#include "lab/PrivatePostgres.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

// One simulated machine of a lab: its own root folder, the agent installed,
// a child "bob" with a daily limit, and (given a line) the store's credentials.
class LabMachine {
public:
    LabMachine(const QString& name, const QString& credentialsLine, double dailyHours, const LocalDateTime& setUpAt);

    SimulatedPass::Outcome passAt(const LocalDateTime& at);
    // The child sits down here, or leaves (the login window in front).
    void childSitsDown();
    void childLeaves();
    bool childLocked() const { return machine.isLocked(QStringLiteral("bob")); }
    // This machine's own count in its settings file.
    int ownMinutes();

    const QString name;
    QTemporaryDir root;
    SimulatedMachine machine;
    QStringList log;  // every line the agent logged here
};

// The store on a private server, started once for the test program; each
// test gets a fresh schema, machine roles, and the store's day fixed.
class StoreFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    static PrivatePostgres& server();
    static QString adminLine() { return server().adminLine(); }
    // Runs SQL as the superuser; fails the test on an error.
    static void sql(const QString& statement, const QList<StoreConnection::Parameter>& parameters = {});
    // The line add-machine prints for NAME.
    static QString addMachine(const QString& name);
    // The store's count of a user on a day, per machine and in total.
    static int storedMinutes(const QString& user, const QDate& day, const QString& machine = {});
    static void fixStoreDay(const QDate& day);

    // A Wednesday.
    static LocalDateTime at(int hour, int minute) { return LocalDateTime::fromParts(2026, 12, 9, hour, minute); }
    static QDate day() { return QDate(2026, 12, 9); }
};
