#pragma once

#include "machine/Machine.h"
#include "platform/Seams.h"
#include "sim/MachineState.h"
#include "sim/PrivilegedTools.h"
#include "sim/ShellCommands.h"
#include "sim/SimAuthorizationServices.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// One command the machine received, shell line or privileged run.
struct CommandLogEntry {
    LocalDateTime at;
    bool privileged = false;
    QString line;  // the shell line, or the tool and its arguments joined by blanks
    QString tool;  // privileged runs: the tool and its exact arguments
    QStringList arguments;
    bool known = true;
    // False when the machine was shut down or restarting: nothing ran, nothing came back.
    bool answered = true;
    PowerState power = PowerState::Awake;  // the machine's state when the command came
    QString output;
    QString error;  // privileged runs: what the tool wrote to standard error

    // The line, marked "[privileged] " for privileged runs and "[no answer] "
    // for those a machine that was off never ran.
    QString text() const;
};

// A model of the old desktop OS that answers the exact command lines and
// privileged runs the system issues, so the real code runs against it. Files
// live below SystemPaths::root(), which whoever runs the machine sets; with
// no root folder set no file is touched. Nothing reaches a real shell once
// its seams are in force (ScopedSeams(machine.seams())). Lines and runs are
// recognised as on every machine (CommandRecogniser); this one answers them
// on its model.
//
// A new machine runs 10.3, is awake with the login window in front, has the
// system accounts (root, daemon, nobody, unknown, www), an admin group holding
// root, and an agent process in its process table.
class SimulatedMachine : public Machine {
public:
    static const QString defaultPicture;
    static const QString stockPicturesFolder;  // a system path
    // The stock pictures' system paths, TIFF and JPEG.
    static QStringList stockPictures();

    SimulatedMachine();
    SimulatedMachine(const SimulatedMachine&) = delete;
    SimulatedMachine& operator=(const SimulatedMachine&) = delete;

    // This machine as the shell and the privileged runner, for a ScopedSeams
    // that must end before the machine does.
    Seams seams();

    // What the runners call: recognised, answered and logged.
    QString runShell(const QString& commandLine);
    // False when the tool was not executed (unknown to the machine, or missing).
    bool runPrivileged(const QString& tool, const QStringList& arguments, QString& output);

    // A request answered on the model, without the log or the power check.
    QString answer(const Request::Shell& request) override;
    ToolOutcome answer(const Request::Privileged& request) override;

    // The installed agent's run: one pass through the hook the owner sets.
    // False (nothing run) when the agent is not installed below the root.
    void setAgentPass(std::function<void()> pass) { m_agentPass = std::move(pass); }
    bool runAgentPass();
    // A started agent is in the process table (a killall may have taken the last one out).
    void startAgentProcess();

    // Builders. Unknown names raise a SimError.
    AccountRecord& addAccount(const QString& name, const QString& realName, const QString& shell = QStringLiteral("/bin/bash"),
                              const QString& picture = defaultPicture);
    void addAdmin(const QString& name);
    void logIn(const QString& name, bool inFront = true);
    void bringToFront(const QString& name);
    void showLoginWindow();
    void showAuthDialog();
    void showNoDesktop();
    void setFrontApplication(const QString& name, const QString& application);
    void setFinderRunning(const QString& name, bool running);
    // "10.1", "10.2" or "10.3" (old OS versions, see docs/GLOSSARY.md); CGSession only on 10.3.
    void setOsVersion(const QString& version);
    void setCGSessionPresent(bool present) { m_state.cgsessionPresent = present; }
    // The power button: a sleeping machine wakes; one that was shut down or
    // restarting starts up with the login window and answers again.
    void wake() { m_state.power = PowerState::Awake; }
    // The next count suspends leave the user in front (a switch that did not take).
    void ignoreNextSuspends(int count) { m_state.suspendsToIgnore = count; }
    int addProcess(const QString& user, const QString& command);
    // The folders every machine has (/etc, /tmp, /var/log, /var/cron/tabs,
    // /Library/Application Support, /Library/StartupItems) below the root,
    // and the stock account pictures in /Library/User Pictures (TIFF and
    // JPEG, defaultPicture among them; pictures already there are kept).
    // False when one could not be made: the disk's answer, as SimFileSystem gives it.
    bool prepareFolders();

    // The administrator prompt of the privileged runner.
    void setPromptAnswer(PromptAnswer answer) { m_authorization.setPromptAnswer(answer); }
    int promptCount() const { return m_authorization.promptCount(); }
    SimAuthorizationServices& authorization() { return m_authorization; }

    // Reading the machine.
    MachineState& state() { return m_state; }
    const MachineState& state() const { return m_state; }
    const AccountRecord* account(const QString& name) const;
    bool isLocked(const QString& name) const;
    bool isLoggedIn(const QString& name) const { return m_state.findLogin(name) != nullptr; }
    FrontKind front() const { return m_state.front; }
    QString frontUser() const;
    PowerState power() const { return m_state.power; }
    QString crontab(const QString& user) const { return m_state.crontab(user); }
    bool setCrontab(const QString& user, const QString& text) { return m_state.setCrontab(user, text); }

    const QList<MachineEvent>& events() const { return m_state.events; }
    QStringList eventTexts() const;
    void noteEvent(const QString& text) { m_state.note(text); }
    const QList<CommandLogEntry>& commandLog() const { return m_log; }
    QStringList commandLines() const;     // shell lines, in order
    QStringList privilegedRuns() const;   // "tool arg1 arg2 ...", in order
    QStringList unknownCommands() const;  // texts of both kinds the machine did not know
    QStringList unansweredCommands() const;  // texts of both kinds that came while the machine was off
    void clearLogs();                     // forgets commands and events

    // DIR/machine.json. A failure raises a SimError; a failed load leaves the
    // machine as it was.
    void save(const QString& folder) const;
    void load(const QString& folder);

private:
    SimAccount& requireAccount(const QString& name);
    SimLogin& requireLogin(const QString& name);
    void addSystemAccount(const QString& name, const QString& realName, int uid, const QString& shell, const QString& home);
    qsizetype beginEntry(CommandLogEntry entry);

    MachineState m_state;
    ShellCommands m_shell{m_state};
    PrivilegedTools m_tools{m_state, [this] { return runAgentPass(); }};
    SimAuthorizationServices m_authorization{*this};
    std::function<void()> m_agentPass;
    QList<CommandLogEntry> m_log;
};
