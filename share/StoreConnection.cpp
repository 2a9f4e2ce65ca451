/*
 * Wraps one libpq connection. open builds it from a connection line plus fixed timeout and
 * application settings. exec sends one statement or script without blocking and waits on the
 * socket under its own deadline. A failure from either step comes back as an Error, whose Problem
 * is picked from the message text when connecting and from the SQLSTATE for statements; describe
 * turns that Error into a sentence. When exec's deadline passes, the connection is closed and the
 * handle cleared, so later exec calls report a lost connection and usedSettings and userName
 * return empty.
 */
#include "share/StoreConnection.h"

#include <libpq-fe.h>
#include <poll.h>

#include <QElapsedTimer>
#include <vector>

// Owns the PGconn. Its destructor closes the connection on every return from open after the handle
// exists, and again when the StoreConnection goes away.
struct StoreConnection::Handle {
    PGconn* conn = nullptr;
    ~Handle()
    {
        if (conn)
            PQfinish(conn);
    }
};

namespace {
// Trims the whole text, then returns its first line, trimmed. For example, "could not connect\nIs
// the server running?" gives "could not connect". A null text gives an empty string.
QString firstLine(const char* text)
{
    const QString all = QString::fromUtf8(text ? text : "").trimmed();
    const QStringList lines = all.split(QLatin1Char('\n'));
    // libpq puts the cause last ("connection to server ... failed: FATAL: ...").
    return lines.isEmpty() ? QString() : lines.first().trimmed();
}

// Fragments are tested in order on the lowercased text, so a message containing both "timeout
// expired" and "password" counts as TimedOut. Anything unmatched, including an empty text, counts
// as Unreachable.
StoreConnection::Problem connectionProblem(const QString& text)
{
    const QString t = text.toLower();
    if (t.contains(QLatin1String("timeout expired")))
        return StoreConnection::Problem::TimedOut;
    if (t.contains(QLatin1String("password")) || t.contains(QLatin1String("pg_hba.conf"))
        || t.contains(QLatin1String("role \"")) || t.contains(QLatin1String("not permitted to log in"))
        || t.contains(QLatin1String("authentication")))
        return StoreConnection::Problem::Refused;
    // Both fragments must appear; a message naming a database without saying it does not exist
    // falls through to Unreachable.
    if (t.contains(QLatin1String("database \"")) && t.contains(QLatin1String("does not exist")))
        return StoreConnection::Problem::Schema;
    return StoreConnection::Problem::Unreachable;
}

// Matches exact SQLSTATE codes, and any code starting with "08" counts as Unreachable. An empty
// state matches nothing and ends as Other.
StoreConnection::Problem statementProblem(const QString& state)
{
    if (state == QLatin1String("42501"))
        return StoreConnection::Problem::Denied;
    if (state == QLatin1String("57014"))
        return StoreConnection::Problem::TimedOut;
    if (state == QLatin1String("3F000") || state == QLatin1String("42883") || state == QLatin1String("42P01"))
        return StoreConnection::Problem::Schema;
    if (state.startsWith(QLatin1String("08")))
        return StoreConnection::Problem::Unreachable;
    return StoreConnection::Problem::Other;
}
}  // namespace

StoreConnection::StoreConnection(std::unique_ptr<Handle> handle, int timeoutSeconds)
    : m_handle(std::move(handle)), m_timeoutSeconds(timeoutSeconds)
{
}

StoreConnection::~StoreConnection() = default;

std::unique_ptr<StoreConnection> StoreConnection::open(const QString& line, Error& error, int timeoutSeconds)
{
    error = {};
    const QByteArray dbname = line.toUtf8();
    // connect_timeout is at least 2, so a timeoutSeconds of 1 still allows 2 seconds to connect.
    // statement_timeout takes the unclamped value in milliseconds: the default 3 gives 3000.
    const QByteArray timeout = QByteArray::number(std::max(2, timeoutSeconds));
    const QByteArray options = "-c statement_timeout=" + QByteArray::number(timeoutSeconds * 1000);
    // The line first, expanded; the bounds after it win over anything it says.
    std::vector<const char*> keys{"dbname", "connect_timeout", "options", "application_name", nullptr};
    // An empty line passes NULL for dbname, leaving libpq to its defaults. The expand_dbname
    // argument of 1 lets a non-empty dbname be read as a whole connection line. Both arrays end in
    // nullptr, which libpq takes as the end of the list.
    std::vector<const char*> values{dbname.isEmpty() ? nullptr : dbname.constData(), timeout.constData(), options.constData(),
                                    "nightfold", nullptr};
    auto handle = std::make_unique<Handle>();
    handle->conn = PQconnectdbParams(keys.data(), values.data(), 1);
    if (!handle->conn) {
        error = {Problem::Other, QStringLiteral("out of memory"), {}};
        return nullptr;
    }
    if (PQstatus(handle->conn) != CONNECTION_OK) {
        // Line breaks become blanks so the whole message, not just its first line, is kept on one
        // line as the error text.
        const QString text = QString::fromUtf8(PQerrorMessage(handle->conn)).trimmed().replace(QLatin1Char('\n'), QLatin1Char(' '));
        error = {connectionProblem(text), text, {}};
        return nullptr;
    }
    // The server's notices ("already exists, skipping") are not for people.
    PQsetNoticeProcessor(handle->conn, [](void*, const char*) {}, nullptr);
    // The constructor is private, hence new rather than make_unique.
    return std::unique_ptr<StoreConnection>(new StoreConnection(std::move(handle), timeoutSeconds));
}

StoreConnection::Result StoreConnection::exec(const QString& sql, const QList<Parameter>& parameters)
{
    Result result;
    PGconn* conn = m_handle->conn;
    // A connection abandoned by an earlier timeout has a null conn and lands here as well.
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        result.error = {Problem::Unreachable, QStringLiteral("the connection was lost"), {}};
        return result;
    }
    std::vector<const char*> values;
    for (const Parameter& p : parameters)
        values.push_back(p ? p->constData() : nullptr);
    const QByteArray text = sql.toUtf8();
    // Without parameters the simple protocol, which also runs a script of many statements.
    const int sent = values.empty() ? PQsendQuery(conn, text.constData())
                                    : PQsendQueryParams(conn, text.constData(), int(values.size()), nullptr, values.data(),
                                                        nullptr, nullptr, 0);
    if (!sent) {
        result.error = {Problem::Unreachable, firstLine(PQerrorMessage(conn)), {}};
        return result;
    }
    // Our own deadline: a stopped server cannot even time a statement out.
    QElapsedTimer clock;
    clock.start();
    // The deadline is one second past the statement timeout, so the server's own timeout normally
    // arrives first; the default of 3 gives 4000 ms.
    const qint64 deadline = qint64(m_timeoutSeconds) * 1000 + 1000;
    while (true) {
        // PQflush returns -1 on a send failure, 1 while output is still queued, and 0 once all is
        // sent. The loop ends when everything is sent and a whole result has arrived, or on any
        // failure; errors are then read from the results below.
        const int flushed = PQflush(conn);
        if (flushed < 0)
            break;
        if (flushed == 0 && !PQisBusy(conn))
            break;
        const qint64 left = deadline - clock.elapsed();
        if (left <= 0) {
            // Abandoned: the handle is closed, never waited on again.
            PQfinish(conn);
            m_handle->conn = nullptr;
            // deadline / 1000 rounds down, so 4000 ms reads as 4 seconds.
            result.error = {Problem::TimedOut, QStringLiteral("no answer within %1 seconds").arg(deadline / 1000), {}};
            return result;
        }
        pollfd fd{PQsocket(conn), short(POLLIN | (flushed == 1 ? POLLOUT : 0)), 0};
        // Waits at most the time left. An interrupted wait goes round again; any other poll
        // failure stops waiting, and whatever results exist are read.
        if (::poll(&fd, 1, int(left)) < 0 && errno != EINTR)
            break;
        // Failing here means the connection broke. The status check after the results reports that
        // unless a statement error was already taken.
        if (!PQconsumeInput(conn))
            break;
    }
    // Every result is drained and cleared, even after an error, so the connection is ready for the
    // next exec. Rows from all result sets of a script are appended together, in order.
    while (PGresult* r = PQgetResult(conn)) {
        const ExecStatusType status = PQresultStatus(r);
        if (status == PGRES_TUPLES_OK) {
            for (int row = 0; row < PQntuples(r); ++row) {
                QList<std::optional<QString>> values;
                for (int col = 0; col < PQnfields(r); ++col)
                    values.append(PQgetisnull(r, row, col) ? std::nullopt
                                                           : std::optional<QString>(QString::fromUtf8(PQgetvalue(r, row, col))));
                result.rows.append(values);
            }
        } else if (status != PGRES_COMMAND_OK && !result.error) {
            // A missing SQLSTATE field gives an empty state, which statementProblem maps to Other.
            const QString state = QString::fromLatin1(PQresultErrorField(r, PG_DIAG_SQLSTATE));
            const char* primary = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
            result.error = {statementProblem(state), firstLine(primary ? primary : PQresultErrorMessage(r)), state};
        }
        PQclear(r);
    }
    // Catches a connection that broke while results came in without producing a failed result of
    // its own.
    if (!result.error && PQstatus(conn) != CONNECTION_OK)
        result.error = {Problem::Unreachable, firstLine(PQerrorMessage(conn)), {}};
    return result;
}

QList<QPair<QString, QString>> StoreConnection::usedSettings() const
{
    QList<QPair<QString, QString>> settings;
    if (!m_handle->conn)
        return settings;
    PQconninfoOption* options = PQconninfo(m_handle->conn);
    // Settings with no value or an empty value are left out.
    for (PQconninfoOption* o = options; o && o->keyword; ++o) {
        if (o->val && *o->val)
            settings.append({QString::fromUtf8(o->keyword), QString::fromUtf8(o->val)});
    }
    PQconninfoFree(options);
    return settings;
}

QString StoreConnection::userName() const
{
    return m_handle->conn ? QString::fromUtf8(PQuser(m_handle->conn)) : QString();
}

std::optional<QList<QPair<QString, QString>>> StoreConnection::parseLine(const QString& line, QString& why)
{
    char* message = nullptr;
    PQconninfoOption* options = PQconninfoParse(line.toUtf8().constData(), &message);
    if (!options) {
        why = firstLine(message);
        PQfreemem(message);
        return std::nullopt;
    }
    QList<QPair<QString, QString>> settings;
    // Unlike usedSettings, an empty value is kept here; only keywords libpq left unset are
    // skipped.
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        if (o->val)
            settings.append({QString::fromUtf8(o->keyword), QString::fromUtf8(o->val)});
    }
    PQconninfoFree(options);
    return settings;
}

QString StoreConnection::quoteValue(const QString& value)
{
    static const QString plain = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-/:@+,");
    // An empty value, or one with any character outside plain, is quoted. For example, "my db"
    // becomes 'my db' and it's becomes 'it\'s'.
    const bool needsQuotes =
        value.isEmpty() || std::any_of(value.begin(), value.end(), [](QChar c) { return !plain.contains(c); });
    if (!needsQuotes)
        return value;
    QString quoted = value;
    // Backslashes are doubled before quotes are escaped, so the backslash added for a quote is not
    // doubled again.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// Lowercase hex after the prefix: the bytes 0x01 0xAB become \x01ab.
QByteArray StoreConnection::byteaText(const QByteArray& bytes) { return "\\x" + bytes.toHex(); }

std::optional<QByteArray> StoreConnection::fromByteaText(const QString& text)
{
    if (!text.startsWith(QLatin1String("\\x")))
        return std::nullopt;
    const QByteArray hex = text.mid(2).toLatin1();
    // An odd count of characters after the prefix cannot be whole bytes, so it is refused.
    if (hex.size() % 2 != 0)
        return std::nullopt;
    return QByteArray::fromHex(hex);
}

QString describe(const StoreConnection::Error& error)
{
    // None gives an empty text. Other, and any value outside the listed cases, falls through to
    // the generic sentence after the switch.
    switch (error.problem) {
    case StoreConnection::Problem::None:
        return {};
    case StoreConnection::Problem::Unreachable:
        return QStringLiteral("cannot reach the store's server: ") + error.text;
    case StoreConnection::Problem::Refused:
        return QStringLiteral("the store's server refused the login (wrong password, or no such role): ") + error.text;
    case StoreConnection::Problem::TimedOut:
        return QStringLiteral("the store's server did not answer in time: ") + error.text;
    case StoreConnection::Problem::Denied:
        return QStringLiteral("the store refused this to the role: ") + error.text;
    case StoreConnection::Problem::Schema:
        return QStringLiteral("the store has no schema of ours (run nightfold-share init): ") + error.text;
    case StoreConnection::Problem::Other:
        break;
    }
    return QStringLiteral("the store answered with an error: ") + error.text;
}
