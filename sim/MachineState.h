#pragma once

#include "base/LocalDateTime.h"
#include "platform/Clock.h"
#include "sim/AccountRecord.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

enum class PowerState { Awake, Asleep, ShutDown, Restarting };
// What is in front: a user's desktop, the login window, the system's
// authentication dialog, or nothing that answers (no window server).
enum class FrontKind { LoginWindow, User, AuthDialog, NoDesktop };

struct SimAccount {
    int directoryId = 0;  // niutil's own id, shown by -list
    AccountRecord record;
};

struct SimProcess {
    QString user;
    int pid = 0;
    QString command;
    int priority = 0;
};

// One login session: its loginwindow process, its Finder (0 = none) and the
// applications the user runs, the front one among them.
struct SimLogin {
    QString user;
    int loginwindowPid = 0;
    int finderPid = 0;
    LocalDateTime since;
    QStringList applications;
    QString frontApplication;
};

struct OpenedApplication {
    LocalDateTime at;
    QString path;
    QString user;  // who was in front; empty when nobody
};

struct MachineEvent {
    LocalDateTime at;
    QString text;
};

// Everything the simulated machine is, and the changes its tools make. Each
// change a person would notice is noted as an event at Clock::now().
class MachineState {
public:
    static const QString loginwindowCommand;
    static const QString finderCommand;
    static const QString cgsessionPath;

    QList<SimAccount> accounts;
    AccountRecord adminGroup;
    QString osVersion = QStringLiteral("10.3");
    bool cgsessionPresent = true;
    PowerState power = PowerState::Awake;
    // The time zone its clock shows; whoever may set it can move it.
    ClockSource::Zone zone{QStringLiteral("UTC"), 0};
    FrontKind front = FrontKind::LoginWindow;
    QString frontUser;
    QList<SimLogin> logins;
    QList<SimProcess> processes;  // all but the logins' own processes
    int nextPid = 400;
    QMap<QString, QString> crontabs;  // every user but root, whose crontab is its file
    QList<OpenedApplication> openedApplications;
    QMap<QString, QString> fileModes;   // system path -> mode, as chmod set it
    QMap<QString, QString> fileOwners;  // system path -> owner, as chown set it
    QList<MachineEvent> events;
    int suspendsToIgnore = 0;
    // Lines osascript writes to standard error before each answer, as a
    // machine with broken scripting additions or a chatty system log does.
    QStringList osascriptNoise;
    // The shared store: the connection line add-machine printed (its agent's
    // credentials below the root folder are written from it) and the name
    // the lab knows the machine by. Empty: the machine counts alone.
    QString share;
    QString machineName;

    SimAccount* findAccount(const QString& name);
    const SimAccount* findAccount(const QString& name) const;
    SimLogin* findLogin(const QString& name);
    const SimLogin* findLogin(const QString& name) const;
    SimLogin* frontLogin();
    const SimLogin* frontLogin() const;

    // 10.1 and 10.2 lock through the password, later systems through the
    // authentication authority.
    bool isOlderSystem() const;
    bool isLocked(const AccountRecord& record) const;
    QString productVersion() const;
    // Shut down or restarting: nothing runs until the machine is powered on.
    bool isOff() const { return power == PowerState::ShutDown || power == PowerState::Restarting; }
    QString buildVersion() const;

    // Every process, logins included, in pid order.
    QList<SimProcess> processTable() const;
    int takePid() { return nextPid++; }

    QString crontab(const QString& user) const;
    bool hasCrontab(const QString& user) const;
    bool setCrontab(const QString& user, const QString& text);

    // Changes made by the machine's tools.
    void setUserProperty(const QString& name, const QString& key, const QStringList& values);
    void destroyUserProperty(const QString& name, const QString& key);
    void endLogin(const QString& name);
    void switchOutFront();
    void setPower(PowerState state);
    bool closeApplication(const QString& user, const QString& application);
    // killall -u USER without a name: every process of the user ends (a
    // login with them). False when the user had none.
    bool killEveryProcessOf(const QString& user);
    void openApplication(const QString& path, const QString& event);
    int killAgents();
    void note(const QString& text);

private:
    void noteLockChange(const QString& name, bool wasLocked);
};

QString powerStateName(PowerState state);
QString frontKindName(FrontKind kind);
