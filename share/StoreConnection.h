#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// The one file behind libpq. Every wait is bounded: the connection by
// connect_timeout, each statement by the server's statement_timeout and by a
// deadline of our own (a frozen server answers nothing, not even a timeout).
class StoreConnection {
public:
    enum class Problem {
        None,
        Unreachable,  // no server there, or the network is down
        Refused,      // the server would not log this role in (password, role, pg_hba)
        TimedOut,     // the server did not answer in time
        Denied,       // logged in, but the store refused the statement to this role
        Schema,       // the store has no (or another) schema
        Other,
    };
    struct Error {
        Problem problem = Problem::None;
        QString text;  // libpq's or the server's first line
        QString sqlState;
        explicit operator bool() const { return problem != Problem::None; }
    };
    struct Result {
        Error error;
        QList<QList<std::optional<QString>>> rows;  // text values, nullopt for NULL
    };
    using Parameter = std::optional<QByteArray>;  // text form, nullopt for NULL

    static constexpr int kDefaultTimeoutSeconds = 3;

    // line: a libpq connection line ("host=... user=..."), or empty for
    // libpq's environment and service file.
    static std::unique_ptr<StoreConnection> open(const QString& line, Error& error, int timeoutSeconds = kDefaultTimeoutSeconds);
    ~StoreConnection();
    StoreConnection(const StoreConnection&) = delete;
    StoreConnection& operator=(const StoreConnection&) = delete;

    Result exec(const QString& sql, const QList<Parameter>& parameters = {});
    // exec for statements that answer nothing useful: the error only.
    Error run(const QString& sql, const QList<Parameter>& parameters = {}) { return exec(sql, parameters).error; }

    // The settings the connection really used (host, port, dbname, sslmode, ...).
    QList<QPair<QString, QString>> usedSettings() const;
    QString userName() const;

    // A line's settings, or nullopt with why when libpq cannot read it.
    static std::optional<QList<QPair<QString, QString>>> parseLine(const QString& line, QString& why);
    // One value quoted for a connection line when it needs it.
    static QString quoteValue(const QString& value);
    // The bytea text form ("\x..."), both ways.
    static QByteArray byteaText(const QByteArray& bytes);
    static std::optional<QByteArray> fromByteaText(const QString& text);

private:
    struct Handle;
    explicit StoreConnection(std::unique_ptr<Handle> handle, int timeoutSeconds);
    std::unique_ptr<Handle> m_handle;
    int m_timeoutSeconds;
};

// A sentence for a person, naming the cause: "cannot reach the store: ...".
QString describe(const StoreConnection::Error& error);
