#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <sys/types.h>

// Every process of one account, found by its real uid in /proc and ended
// (SIGTERM, a bounded wait, SIGKILL) by a child process that has become that
// account before it signals: kill(-1, …) from there reaches only what the
// account itself could end, never root's or anyone else's. What logind's
// log-out leaves behind ends here: jobs of his crontab or at, processes left
// by setsid or nohup in a session that is closing.
struct UserProcessTiming {
    int afterTermMs = 3000;
    int afterKillMs = 2000;
    int pollMs = 100;
};

class UserProcesses {
public:
    struct Outcome {
        int found = 0;  // processes of the uid before the first signal
        int left = 0;   // still there at the end
        QStringList log;
    };

    UserProcesses(QString procFolder, UserProcessTiming timing = {});

    // The processes whose real uid is uid, by process id.
    QList<pid_t> of(uid_t uid) const;

    // Ends them; uid 0 is refused, as is an account the child cannot become.
    Outcome end(uid_t uid, gid_t gid, const QString& user);

private:
    // Sends the signal from a child that is uid and gid only; false if the child could not become him.
    bool signalAsUser(uid_t uid, gid_t gid, int signal, QString* error) const;
    // The processes left once none is, or the time is up.
    int leftAfter(uid_t uid, int ms) const;

    QString m_procFolder;
    UserProcessTiming m_timing;
};
