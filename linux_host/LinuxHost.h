#pragma once

#include "linux_host/AccountDatabase.h"
#include "linux_host/HostStore.h"
#include "linux_host/LinuxHostConfig.h"
#include "linux_host/LogindClient.h"
#include "linux_host/ShadowLock.h"
#include "machine/Machine.h"
#include "platform/SystemPaths.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <memory>
#include <optional>

// A Linux desktop answering the system's requests with its own services:
// accounts from the passwd database, locks by the shadow tools, sessions and
// power through logind, warnings as notifications in the user's own session,
// root's crontab through the cron tool. Answers are the old tools' texts, so
// the programs read them as they always did. Nothing a user's session says is
// trusted, and administrators and root are never locked, whoever asks.
class LinuxHost : public Machine {
public:
    explicit LinuxHost(LinuxHostConfig config);
    ~LinuxHost() override;
    LinuxHost(const LinuxHost&) = delete;
    LinuxHost& operator=(const LinuxHost&) = delete;

    QString answer(const Request::Shell& request) override;
    ToolOutcome answer(const Request::Privileged& request) override;

    // Where the programs' system paths lie on Linux; the programs put it in
    // force with ScopedSeams (Seams::places) when they run on this host.
    static SystemPaths::PlaceTable places();
    // The real file for a system path: its Linux place below the root.
    QString realPath(const QString& systemPath) const;

    // The lines the host logged (also written to the program's log), oldest first.
    QStringList takeLog();

    // The countdown's notification: how many minutes were left when it was
    // last shown, and its id on the user's bus; nullopt: none running.
    struct Countdown {
        QString user;
        uint uid = 0;
        qint64 endsAt = 0;      // the clock's seconds
        qint64 shownAt = 0;     // the clock's seconds, to the minute
        uint notificationId = 0;
    };
    std::optional<Countdown> countdown() const;

private:
    QString shell(const Request::Shell& request);
    void log(const QString& line);
    void logOnce(const QString& line);

    std::optional<LoginState> loginState();
    std::optional<LinuxAccount> standardAccount(const QString& name) const;
    bool isAdministrator(const LinuxAccount& account) const;

    // Accounts and their store (LinuxHostAccounts.cpp).
    QString listAccounts();
    QString readAccount(const QString& name);
    QString createProperty(const Request::CreateProperty& request);
    QString destroyProperty(const Request::DestroyProperty& request);
    // Sessions and the log-out (LinuxHostSessions.cpp).
    QString loginWindowOwners();
    QString terminalLogins();
    QString finderProcesses();
    QString logOut(const QString& name);
    void endEverything(const QString& user, const LoginState& state);
    void endWhatNoLogOutReaches(const QString& user);
    QString ask(Request::Question question);
    QString switchOut();
    QString whoAmI();

    // Power (LinuxHostPower.cpp).
    QString powerIfLoggedIn(const Request::PowerIfLoggedIn& request);
    QString powerOff();
    QString restart();
    QString sleep();

    // Processes (LinuxHostProcesses.cpp).
    QString processList() const;
    QString renice(const QString& priority, const QString& pid);
    QString killApplications(const Request::KillApplications& request);

    // Warnings and the countdown (LinuxHostNotices.cpp).
    QString open(const QString& path);

    // Cron and privileged runs (LinuxHostPrivileged.cpp).
    QString readCrontab(const QString& user);
    ToolOutcome catCrontab(const QString& user, const QString& path);
    QString installCrontab(const QString& user, const QString& file);

    ToolOutcome privileged(const Request::Privileged& request);
    ToolOutcome runTool(const QString& program, const QStringList& arguments) const;
    ToolOutcome stopAgents() const;
    ToolOutcome runAgent() const;
    QString makePlaceFor(const QString& systemPath) const;

    // Shows a notification to the user in front; false (logged) when it could not be shown.
    std::optional<uint> notifyUser(const QString& user, uint uid, const QString& summary, const QString& body,
                                   uint replacesId, bool critical);
    void tickCountdown();
    void saveCountdown(const std::optional<Countdown>& countdown) const;
    QString countdownFile() const;

    // The crontab tool's text with the agent's system path for its place, or back.
    static QByteArray agentPathToPlace(const QByteArray& crontab);
    static QByteArray agentPlaceToPath(const QByteArray& crontab);

    // A pass reads the listing and then every account one by one: the
    // listing's accounts and the store are taken once and serve those reads
    // for a moment; any change through the host drops them.
    struct Snapshot {
        QElapsedTimer age;
        QHash<QString, LinuxAccount> accounts;
        HostStoreContents store;
    };
    static constexpr int kSnapshotMs = 2000;
    const Snapshot* freshSnapshot() const;
    void dropSnapshot() { m_snapshot.reset(); }

    LinuxHostConfig m_config;
    std::optional<Snapshot> m_snapshot;
    // What logind said, for the questions of one moment of a pass; an action
    // on sessions or power drops it.
    std::optional<std::pair<QElapsedTimer, std::optional<LoginState>>> m_loginState;
    static constexpr int kLoginStateMs = 500;
    qint64 m_countdownMinute = -1;  // the clock's minute the countdown was last looked at
    AccountDatabase m_accounts;
    HostStore m_store;
    ShadowLock m_locks;
    std::unique_ptr<LogindClient> m_logind;
    QStringList m_log;
    QSet<QString> m_loggedOnce;
};
