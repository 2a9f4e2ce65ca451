/*
 * Builds the settings application on a simulated machine below the test's root, then takes it
 * apart again in reverse order. SetUp runs the base fixture first, then fills the machine with
 * accounts, keeps its seams, counts agent runs and writes the fresh agent before the application
 * folder is handed to Methods. TearDown closes windows and clears the button's tick wait and the
 * application folder before the seams are dropped and the base fixture ends. Tests build on it
 * with prepareAgent, which places an installed agent whose modification time is set against the
 * fresh agent's.
 */
#pragma once

#include "model/Program.h"
#include "platform/SystemPaths.h"
#include "settings_app/app/SettingsMethods.h"
#include "settings_app/controls/AuthenticateButton.h"
#include "sim/SimulatedMachine.h"
#include "tests/support/CoreFixture.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>
#include <optional>

// The settings application on a simulated machine below the test's root:
// alice (an administrator) and bob, the application in /Applications/Nightfold
// with its fresh agent beside it, every agent run counted.
class AppMachineFixture : public CoreFixture {
protected:
    void SetUp() override
    {
        // The base fixture is set up before the machine is touched here, and it is torn down last
        // in TearDown.
        CoreFixture::SetUp();
        ASSERT_TRUE(machine.prepareFolders());
        machine.addAccount(QStringLiteral("alice"), QStringLiteral("Alice Admin"));
        machine.addAccount(QStringLiteral("bob"), QStringLiteral("Bob Smith"));
        machine.addAdmin(QStringLiteral("alice"));
        // The seams stay in force for the whole test and are reset in TearDown before the base
        // fixture tears down.
        machineSeams.emplace(machine.seams());
        // Each agent pass adds one to agentRuns, so a test can check how many times the agent ran.
        machine.setAgentPass([this] { ++agentRuns; });
        Methods::setProgram(Methods::Program::SettingsApplication);
        applicationFolder = SystemPaths::resolve(QStringLiteral("/Applications/Nightfold"));
        // The fresh agent has to exist before prepareAgent reads its modification time.
        writeFile(freshAgent(), "fresh agent");
        Methods::setApplicationFolder(applicationFolder);
        // The button calls its tick wait once per animation frame, so an empty wait lets an
        // animation run through without pausing.
        AuthenticateButton::setTickWait([] {});
    }

    void TearDown() override
    {
        // Windows are closed while the tick wait and the application folder are still set.
        closeAllWindows();
        AuthenticateButton::setTickWait(nullptr);
        Methods::setApplicationFolder(QString());
        machineSeams.reset();
        CoreFixture::TearDown();
    }

    static void closeAllWindows()
    {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible())
                window->close();
        }
        // Closing may only schedule a deletion; delivering the posted DeferredDelete events
        // carries those deletions out now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static void writeFile(const QString& realPath, const QByteArray& bytes)
    {
        // Missing parent folders are created first. Truncate replaces any earlier content.
        QDir().mkpath(QFileInfo(realPath).absolutePath());
        QFile file(realPath);
        // ASSERT_TRUE in a void helper returns only from this helper, and the calling test carries
        // on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    static void setModified(const QString& realPath, const QDateTime& when)
    {
        QFile file(realPath);
        // ReadWrite opens the file without truncating it, so only the time changes and the content
        // stays.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
    }

    QString freshAgent() const { return applicationFolder + QStringLiteral("/NightfoldStartup/NightfoldAgent"); }
    QString installedAgent() const { return SystemPaths::resolve(SystemPaths::installedAgent); }

    enum class Agent { Missing, Outdated, Current };
    // Puts the agent's folder in place as an earlier install left it.
    void prepareAgent(Agent state)
    {
        // A missing agent means nothing is written at all.
        if (state == Agent::Missing)
            return;
        writeFile(installedAgent(), "installed agent");
        const QDateTime fresh = QFileInfo(freshAgent()).lastModified();
        // Outdated puts the installed agent one hour before the fresh one (fresh at 10:00 gives
        // 09:00). Current gives it the same time.
        setModified(installedAgent(), state == Agent::Outdated ? fresh.addSecs(-3600) : fresh);
    }

    SimulatedMachine machine;
    std::optional<ScopedSeams> machineSeams;
    int agentRuns = 0;
    QString applicationFolder;
};
