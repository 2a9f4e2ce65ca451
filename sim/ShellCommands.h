#pragma once

#include "machine/MachineRequest.h"
#include "sim/MachineState.h"

#include <QString>
#include <optional>

// Answers the system's shell requests on the simulated machine, acting on its
// state, with the texts the old tools printed. A request this machine has no
// model for (a killall without a user) gives no answer.
class ShellCommands {
public:
    explicit ShellCommands(MachineState& state) : m_state(state) {}

    std::optional<QString> answer(const Request::Shell& request);

private:
    QString carryOut(const Request::ListAccounts&);
    QString carryOut(const Request::ReadAccount& request);
    QString carryOut(const Request::ReadAdminGroup&);
    QString carryOut(const Request::CreateProperty& request);
    QString carryOut(const Request::DestroyProperty& request);
    QString carryOut(const Request::NoSuchDirectory& request);
    QString carryOut(const Request::LoginWindowOwners&);
    QString carryOut(const Request::TerminalLogins&);
    QString carryOut(const Request::FinderProcesses&);
    QString carryOut(const Request::PowerIfLoggedIn& request);
    QString carryOut(const Request::LogOut& request);
    QString carryOut(const Request::WhoAmI&);
    QString carryOut(const Request::SystemVersion&);
    QString carryOut(const Request::ProcessList&);
    QString carryOut(const Request::Renice& request);
    QString carryOut(const Request::Ask& request);
    QString carryOut(const Request::SwitchOut&);
    QString carryOut(const Request::SwitchOutToolPresent&);
    QString carryOut(const Request::PowerOff&);
    QString carryOut(const Request::Restart&);
    QString carryOut(const Request::Sleep&);
    QString carryOut(const Request::DoNothing&) { return QString(); }
    QString carryOut(const Request::Open& request);
    std::optional<QString> carryOut(const Request::KillApplications& request);
    QString carryOut(const Request::Usage& request) { return request.answer; }
    QString carryOut(const Request::ReadCrontab& request);
    QString carryOut(const Request::InstallCrontab& request);

    QString askedQuestion(Request::Question question) const;
    // The user the shell runs as: the one in front, else root.
    QString shellUser() const;
    // Names of the logins as /usr/bin/users prints them: sorted, cut to 8.
    QString usersLine() const;

    MachineState& m_state;
};
