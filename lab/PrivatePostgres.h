#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>

// A private PostgreSQL for a test program or a demonstration: initdb in a temporary folder,
// run as an unprivileged user when the tests run as root (nobody), listening
// on 127.0.0.1 only, on a free port, with password logins only. Stopped, and
// its folder removed, when the object goes, pass or fail; the server also
// dies with the test program.
class PrivatePostgres {
public:
    PrivatePostgres();
    ~PrivatePostgres();
    PrivatePostgres(const PrivatePostgres&) = delete;
    PrivatePostgres& operator=(const PrivatePostgres&) = delete;

    // Before the first start: the server also speaks TLS, with a
    // self-signed certificate for 127.0.0.1 (caFile() verifies it). Empty
    // when done, else why not.
    QString enableTls();
    QString caFile() const { return m_folder.filePath(QStringLiteral("server.crt")); }
    // Empty when it runs, else why not.
    QString start();
    void stop();
    // SIGSTOP and SIGCONT of the postmaster and its backends.
    void freeze();
    void thaw();
    // A copy of the stopped server's data folder, and the server started
    // again from it (the store restored from that backup).
    QString backup();
    QString restore();

    int port() const { return m_port; }
    qint64 pid() const { return m_pid; }
    // The superuser's connection line.
    QString adminLine(const QString& dbname = QStringLiteral("postgres")) const;
    QString lineAs(const QString& role, const QString& password) const;

private:
    QString runAsServerUser(const QStringList& command);
    QString waitUntilReady();
    void signalAll(int signal);

    QTemporaryDir m_folder;
    QString m_password = QStringLiteral("superuser-secret");
    int m_port = 0;
    qint64 m_pid = 0;
    bool m_initialised = false;
    bool m_tls = false;
};
