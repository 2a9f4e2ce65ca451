#pragma once

#include <QString>
#include <QStringList>
#include <variant>

// What the system asks of the machine, as typed requests. The programs keep
// issuing the old OS's exact command lines (the contract every machine and
// test checks); CommandRecogniser turns each line into one of these, and a
// Machine (the simulated one, the Linux host) carries it out. Values are as
// the tool would receive them: quoting is gone, nothing here is shell text.
namespace Request {

// niutil -list . /users
struct ListAccounts {};
// niutil -read . /users/NAME
struct ReadAccount { QString name; };
// niutil -read . /groups/admin
struct ReadAdminGroup {};
// niutil -createprop . /users/NAME KEY [VALUE ...]
struct CreateProperty { QString name; QString key; QStringList values; };
// niutil -destroyprop . /users/NAME KEY
struct DestroyProperty { QString name; QString key; };
// niutil with a path that names no user (a directory it cannot open)
struct NoSuchDirectory { QString path; };

// ps -auxcwww | awk '/loginwindow/{print $1}': the owners of login windows
// (one per logged-in user), names cut to 8 characters.
struct LoginWindowOwners {};
// (/bin/ps -axc | /usr/bin/grep Finder || echo "yes"): the Finders running.
struct FinderProcesses {};
// /usr/bin/users | /usr/bin/grep -qwF NAME && /sbin/shutdown -h +0 (or && /sbin/reboot)
struct PowerIfLoggedIn { QString name; bool restart = false; };
// kill `ps -axuc | awk '/loginw/...' | awk '$2 == "NAME8" {print $1}'`: end the login of NAME8.
struct LogOut { QString shortName8; };
// who am i
struct WhoAmI {};
// sw_vers
struct SystemVersion {};
// ps -axww -o user,pid,command
struct ProcessList {};
// renice PRIORITY PID (as the words came: the tool judges them)
struct Renice { QString priority; QString pid; };

// /usr/bin/osascript -e SCRIPT, for the four questions the system asks.
enum class Question {
    StartupDisk,          // return path to startup disk as text
    FrontApplicationPath, // return path to frontmost application as text
    FinderUser,           // tell application "Finder" to return system attribute "USER"
    FrontApplicationName, // tell application "Finder" to return name of first process whose frontmost ...
};
struct Ask { Question question; };

// /System/Library/CoreServices/Menu Extras/User.menu/Contents/Resources/CGSession -suspend
struct SwitchOut {};
// file CGSession: is the fast-user-switching tool there?
struct SwitchOutToolPresent {};
// /sbin/shutdown -h +0
struct PowerOff {};
// /sbin/reboot
struct Restart {};
// .../DozeOff (any absolute path ending in the sleep helper's name)
struct Sleep { QString helper; };
// /usr/bin/false
struct DoNothing {};
// /usr/bin/open PATH: the warning application or the settings application
struct Open { QString path; };
// killall as the real tool reads its words: -u USER, then process names (none:
// every process of the user). user empty: no -u given.
struct KillApplications { QString user; QStringList names; };
// A tool the machine knows, called in a way it refuses: its usage text is the answer.
struct Usage { QString answer; };
// crontab [-u USER] -l; user empty: the shell's own user
struct ReadCrontab { QString user; };
// crontab [-u USER] FILE
struct InstallCrontab { QString user; QString file; };

using Shell = std::variant<ListAccounts, ReadAccount, ReadAdminGroup, CreateProperty, DestroyProperty, NoSuchDirectory,
                           LoginWindowOwners, FinderProcesses, PowerIfLoggedIn, LogOut, WhoAmI, SystemVersion, ProcessList,
                           Renice, Ask, SwitchOut, SwitchOutToolPresent, PowerOff, Restart, Sleep, DoNothing, Open,
                           KillApplications, Usage, ReadCrontab, InstallCrontab>;

// Privileged runs (tool and argument list, as the superuser; no shell).
struct Echo { QStringList words; };                              // /bin/echo
struct Copy { bool recursive = false; QString from; QString to; }; // /bin/cp [-f] [-R|-r] FROM TO
struct Remove { bool recursive = false; bool force = false; QStringList paths; }; // /bin/rm
struct ChangeOwner { bool recursive = false; QString owner; QString path; }; // /usr/sbin/chown
struct ChangeMode { bool recursive = false; QString mode; QString path; };   // /usr/sbin/chmod
struct StopAgents {};                                            // /usr/bin/killall NightfoldAgent
struct ReadFile { QString path; };                               // /bin/cat PATH
struct Touch { QString path; };                                  // /usr/bin/touch PATH
struct RunAgent {};                                              // the installed agent, no arguments

using Privileged = std::variant<Echo, Copy, Remove, ChangeOwner, ChangeMode, StopAgents, ReadFile, Touch, RunAgent>;

}  // namespace Request

// What a privileged run gives back: like the real runner, only standard
// output returns to the caller; standard error is kept for the log.
struct ToolOutcome {
    bool executed = true;  // false: the tool could not be executed
    QString output;
    QString error;
};
