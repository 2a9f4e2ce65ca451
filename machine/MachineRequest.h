#pragma once

#include <QString>
#include <QStringList>
#include <variant>

// What the system asks of the machine, as typed requests. The programs keep
// issuing the old OS's exact command lines (the contract every machine and
// test checks); CommandRecogniser turns each line into one of these, and a
// Machine (the simulated one, the Linux host) carries it out. Values are as
// the tool would receive them: quoting is gone, nothing here is shell text.
// Requests compare by value, so a test can say which one a line stands for.
namespace Request {

// niutil -list . /users
struct ListAccounts { bool operator==(const ListAccounts&) const = default; };
// niutil -read . /users/NAME
struct ReadAccount { QString name; bool operator==(const ReadAccount&) const = default; };
// niutil -read . /groups/admin
struct ReadAdminGroup { bool operator==(const ReadAdminGroup&) const = default; };
// niutil -createprop . /users/NAME KEY [VALUE ...]
struct CreateProperty { QString name; QString key; QStringList values; bool operator==(const CreateProperty&) const = default; };
// niutil -destroyprop . /users/NAME KEY
struct DestroyProperty { QString name; QString key; bool operator==(const DestroyProperty&) const = default; };
// niutil with a path that names no user (a directory it cannot open)
struct NoSuchDirectory { QString path; bool operator==(const NoSuchDirectory&) const = default; };

// ps -auxcwww | awk '/loginwindow/{print $1}': the owners of login windows
// (one per logged-in user), names cut to 8 characters.
struct LoginWindowOwners { bool operator==(const LoginWindowOwners&) const = default; };
// (/bin/ps -axc | /usr/bin/grep Finder || echo "yes"): the Finders running.
struct FinderProcesses { bool operator==(const FinderProcesses&) const = default; };
// /usr/bin/users | /usr/bin/grep -qwF NAME && /sbin/shutdown -h +0 (or && /sbin/reboot)
struct PowerIfLoggedIn { QString name; bool restart = false; bool operator==(const PowerIfLoggedIn&) const = default; };
// kill `ps -axuc | awk '/loginw/...' | awk '$2 == "NAME" {print $1}'`: end the login of NAME, the
// whole name (the old listing printed 8 characters; a name of 8 may stand for a longer one).
struct LogOut { QString name; bool operator==(const LogOut&) const = default; };
// /usr/bin/who | /usr/bin/awk '$2 != "console" {print $1}': the users of logins away from the
// console (remote shells, text consoles), whole names.
struct TerminalLogins { bool operator==(const TerminalLogins&) const = default; };
// who am i
struct WhoAmI { bool operator==(const WhoAmI&) const = default; };
// sw_vers
struct SystemVersion { bool operator==(const SystemVersion&) const = default; };
// ps -axww -o user,pid,command
struct ProcessList { bool operator==(const ProcessList&) const = default; };
// renice PRIORITY PID (as the words came: the tool judges them)
struct Renice { QString priority; QString pid; bool operator==(const Renice&) const = default; };

// /usr/bin/osascript -e SCRIPT, for the four questions the system asks.
enum class Question {
    StartupDisk,          // return path to startup disk as text
    FrontApplicationPath, // return path to frontmost application as text
    FinderUser,           // tell application "Finder" to return system attribute "USER"
    FrontApplicationName, // tell application "Finder" to return name of first process whose frontmost ...
};
struct Ask { Question question; bool operator==(const Ask&) const = default; };

// /System/Library/CoreServices/Menu Extras/User.menu/Contents/Resources/CGSession -suspend
struct SwitchOut { bool operator==(const SwitchOut&) const = default; };
// file CGSession: is the fast-user-switching tool there?
struct SwitchOutToolPresent { bool operator==(const SwitchOutToolPresent&) const = default; };
// /sbin/shutdown -h +0
struct PowerOff { bool operator==(const PowerOff&) const = default; };
// /sbin/reboot
struct Restart { bool operator==(const Restart&) const = default; };
// .../DozeOff (any absolute path ending in the sleep helper's name)
struct Sleep { QString helper; bool operator==(const Sleep&) const = default; };
// /usr/bin/false
struct DoNothing { bool operator==(const DoNothing&) const = default; };
// /usr/bin/open PATH: the warning application or the settings application
struct Open { QString path; bool operator==(const Open&) const = default; };
// killall as the real tool reads its words: -u USER, then process names (none:
// every process of the user). user empty: no -u given.
struct KillApplications { QString user; QStringList names; bool operator==(const KillApplications&) const = default; };
// A tool the machine knows, called in a way it refuses: its usage text is the answer.
struct Usage { QString answer; bool operator==(const Usage&) const = default; };
// crontab [-u USER] -l; user empty: the shell's own user
struct ReadCrontab { QString user; bool operator==(const ReadCrontab&) const = default; };
// crontab [-u USER] FILE
struct InstallCrontab { QString user; QString file; bool operator==(const InstallCrontab&) const = default; };

using Shell = std::variant<ListAccounts, ReadAccount, ReadAdminGroup, CreateProperty, DestroyProperty, NoSuchDirectory,
                           LoginWindowOwners, TerminalLogins, FinderProcesses, PowerIfLoggedIn, LogOut, WhoAmI, SystemVersion, ProcessList,
                           Renice, Ask, SwitchOut, SwitchOutToolPresent, PowerOff, Restart, Sleep, DoNothing, Open,
                           KillApplications, Usage, ReadCrontab, InstallCrontab>;

// Privileged runs (tool and argument list, as the superuser; no shell).
// /bin/echo
struct Echo { QStringList words; bool operator==(const Echo&) const = default; };
// /bin/cp [-f] [-R|-r] FROM TO
struct Copy { bool recursive = false; QString from; QString to; bool operator==(const Copy&) const = default; };
// /bin/rm
struct Remove { bool recursive = false; bool force = false; QStringList paths; bool operator==(const Remove&) const = default; };
// /usr/sbin/chown
struct ChangeOwner { bool recursive = false; QString owner; QString path; bool operator==(const ChangeOwner&) const = default; };
// /usr/sbin/chmod
struct ChangeMode { bool recursive = false; QString mode; QString path; bool operator==(const ChangeMode&) const = default; };
// /usr/bin/killall NightfoldAgent
struct StopAgents { bool operator==(const StopAgents&) const = default; };
// /bin/cat PATH
struct ReadFile { QString path; bool operator==(const ReadFile&) const = default; };
// /usr/bin/touch PATH
struct Touch { QString path; bool operator==(const Touch&) const = default; };
// the installed agent, no arguments
struct RunAgent { bool operator==(const RunAgent&) const = default; };

using Privileged = std::variant<Echo, Copy, Remove, ChangeOwner, ChangeMode, StopAgents, ReadFile, Touch, RunAgent>;

}  // namespace Request

// What a privileged run gives back: like the real runner, only standard
// output returns to the caller; standard error is kept for the log.
struct ToolOutcome {
    bool executed = true;  // false: the tool could not be executed
    QString output;
    QString error;
    bool operator==(const ToolOutcome&) const = default;
};
