#pragma once

#include "platform/Seams.h"
#include "sim/SimulatedMachine.h"

#include <QString>
#include <optional>

// The machine the settings application runs against in "nightfold-sim gui DIR":
// DIR/machine.json loaded and installed as the shell and the privileged runner,
// its files below DIR, its administrator prompt accepting. The application
// lives on the machine too (/Applications/Nightfold, with the agent's folder
// beside it, so that turning the agent on copies it from there). Each run of
// the installed agent is a real pass in a child "nightfold-sim pass DIR"
// process: the pass starts from fresh process state, which this process must
// keep for the running application.
class SimGuiMachine {
public:
    // program: the nightfold-sim executable that runs the passes.
    SimGuiMachine(QString folder, QString program) : m_folder(std::move(folder)), m_program(std::move(program)) {}
    ~SimGuiMachine();
    SimGuiMachine(const SimGuiMachine&) = delete;
    SimGuiMachine& operator=(const SimGuiMachine&) = delete;

    // Both raise a SimError when DIR/machine.json cannot be read or written.
    // open logs the person running the application in, at the machine: the
    // account named, or else the first administrator the admin group lists
    // (root, which cannot log in to a desktop, aside); with neither, nobody.
    // A name without an account is a SimError.
    void open(const QString& user = QString());
    // Saves DIR/machine.json and gives the seams in force before open() back.
    // A login open() made ends again, without an event, and what was in front
    // before comes back when it still can. Leaving without close() (an error
    // on the way out) gives the seams back unsaved.
    void close();

    // Who runs the application; empty when nobody could be logged in.
    QString user() const { return m_user; }

    SimulatedMachine& machine() { return m_machine; }
    static const QString applicationFolder;  // a system path

private:
    void prepareApplicationFolder();
    void runAgentPass();
    void giveBack();
    QString firstAdministrator() const;
    void logInUser(const QString& user);
    void logOutUser();

    QString m_folder;
    QString m_program;
    SimulatedMachine m_machine;
    QString m_user;
    bool m_loggedInHere = false;  // the login is open()'s, to end at close()
    FrontKind m_frontBefore = FrontKind::LoginWindow;
    QString m_frontUserBefore;
    // In force while open: the root folder, then the machine as shell and runner.
    std::optional<ScopedSeams> m_rootSeams;
    std::optional<ScopedSeams> m_machineSeams;
};
