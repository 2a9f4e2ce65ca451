/*
 * Carries out nightfold-share's commands against the shared store, each returning an Outcome of
 * lines to print or a one-sentence failure. init opens with the administrator's line, reads the
 * schema version and runs the bundled schema script in one locked transaction. addMachine, status
 * and writeRules go through openCurrent, which refuses a store whose schema is absent, older or
 * newer than kSchemaVersion. addMachine creates a machine's role or gives it a new password, and
 * prints the line that installMachine later turns into that machine's credential files.
 */
#include "share/ShareAdmin.h"

#include "share/MachineCredentials.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <map>

namespace {
ShareAdmin::Outcome failed(const QString& why) { return {false, {}, why}; }

// The schema's version, or why the store cannot be used as it is.
std::optional<int> schemaVersion(StoreConnection& store, QString& why)
{
    // to_regclass yields NULL rather than an error when the table is missing, so a fresh database
    // reads as version 0 instead of failing.
    const auto present = store.exec(QStringLiteral("SELECT to_regclass('nightfold.meta') IS NOT NULL"));
    if (present.error) {
        why = describe(present.error);
        return std::nullopt;
    }
    if (present.rows.isEmpty() || present.rows[0][0] != QStringLiteral("t"))
        return 0;
    const auto result = store.exec(QStringLiteral("SELECT value FROM nightfold.meta WHERE key = 'schema_version'"));
    if (result.error) {
        why = describe(result.error);
        return std::nullopt;
    }
    // A missing schema_version row or a NULL value also counts as no schema.
    if (result.rows.isEmpty() || !result.rows[0][0])
        return 0;
    return result.rows[0][0]->toInt();
}

// Opens the administrator's connection to a store of this program's schema.
std::unique_ptr<StoreConnection> openCurrent(const QString& line, QString& why)
{
    StoreConnection::Error error;
    auto store = StoreConnection::open(line, error, 10);
    if (!store) {
        why = describe(error);
        return nullptr;
    }
    const std::optional<int> version = schemaVersion(*store, why);
    if (!version)
        return nullptr;
    // Only a version equal to kSchemaVersion leaves why empty and hands the connection back; 0,
    // older and newer versions each set a reason, and the connection is dropped.
    if (*version == 0)
        why = QStringLiteral("the store has no schema yet: run nightfold-share init first");
    else if (*version < ShareAdmin::kSchemaVersion)
        why = QStringLiteral("the store's schema %1 is too old for this program (%2): run nightfold-share init to upgrade it")
                  .arg(*version).arg(ShareAdmin::kSchemaVersion);
    else if (*version > ShareAdmin::kSchemaVersion)
        why = QStringLiteral("the store's schema %1 is newer than this program knows (%2): use a newer nightfold-share")
                  .arg(*version).arg(ShareAdmin::kSchemaVersion);
    return why.isEmpty() ? std::move(store) : nullptr;
}

QString newPassword()
{
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    QString password;
    for (int i = 0; i < 32; ++i)
        password += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet) - 1)]);
    return password;
}
}  // namespace

namespace ShareAdmin {
QString roleOf(const QString& machineName) { return QStringLiteral("nightfold_m_") + machineName.toLower(); }

Outcome init(const QString& adminLine)
{
    StoreConnection::Error error;
    auto store = StoreConnection::open(adminLine, error, 30);
    if (!store)
        return failed(describe(error));
    QString why;
    const std::optional<int> version = schemaVersion(*store, why);
    if (!version)
        return failed(why);
    if (*version > kSchemaVersion)
        return failed(QStringLiteral("the store's schema %1 is newer than this program knows (%2): use a newer nightfold-share")
                          .arg(*version).arg(kSchemaVersion));
    QFile schema(QStringLiteral(":/nightfold-share/schema.sql"));
    if (!schema.open(QIODevice::ReadOnly))
        return failed(QStringLiteral("the schema is missing from this program"));
    // One transaction: a failed upgrade leaves the old schema as it was.
    // Roles are the cluster's: two inits at once wait for each other.
    const QString script = QStringLiteral("BEGIN; SELECT pg_advisory_xact_lock(7006011); ") + QString::fromUtf8(schema.readAll())
        + QStringLiteral("; COMMIT;");
    // When a statement fails, the script stops before its COMMIT, so ROLLBACK ends the open
    // transaction and releases the advisory lock it took.
    if (const auto run = store->exec(script); run.error) {
        store->run(QStringLiteral("ROLLBACK"));
        return failed(describe(run.error));
    }
    // version is the one read before the script ran, so a store found at 0 reports that it is now
    // 1, and one already at 1 reports current.
    return {true, {*version == kSchemaVersion ? QStringLiteral("The store's schema is current (%1).").arg(kSchemaVersion)
                                              : QStringLiteral("The store's schema is now %1.").arg(kSchemaVersion)},
            {}};
}

Outcome addMachine(const QString& adminLine, const QString& name)
{
    // One letter or digit, then up to 40 more letters, digits, '_', '.' or '-', for 1 to 41
    // characters; Kitchen-PC passes, and roleOf makes it nightfold_m_kitchen-pc.
    if (!QRegularExpression(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9_.-]{0,40}$")).match(name).hasMatch())
        return failed(QStringLiteral("a machine's name is letters, digits, '.', '_' and '-', at most 41, not ") + name);
    QString why;
    auto store = openCurrent(adminLine, why);
    if (!store)
        return failed(why);
    const QString role = roleOf(name);
    const QString password = newPassword();
    // The role and password reach DO (which takes no parameters) through
    // settings, and go in as literals the server quotes itself.
    const auto set = store->exec(QStringLiteral("SELECT set_config('nightfold.role', $1, false), set_config('nightfold.password', $2, false)"),
                                 {role.toUtf8(), password.toUtf8()});
    if (set.error)
        return failed(describe(set.error));
    // Passing false to set_config keeps both settings for the session rather than the transaction,
    // so this later DO block can read them. An existing role keeps its name and gets the new
    // password, and either way the role is granted nightfold_machine. The password setting is
    // emptied in the same round trip.
    const auto again = store->exec(QStringLiteral(
        "DO $$ BEGIN "
        "IF EXISTS (SELECT FROM pg_roles WHERE rolname = current_setting('nightfold.role')) THEN "
        "  EXECUTE format('ALTER ROLE %I LOGIN PASSWORD %L', current_setting('nightfold.role'), current_setting('nightfold.password')); "
        "ELSE "
        "  EXECUTE format('CREATE ROLE %I LOGIN PASSWORD %L IN ROLE nightfold_machine', current_setting('nightfold.role'), current_setting('nightfold.password')); "
        "END IF; "
        "EXECUTE format('GRANT nightfold_machine TO %I', current_setting('nightfold.role')); "
        "END $$; "
        "SELECT set_config('nightfold.password', '', false)"));
    if (again.error)
        return failed(describe(again.error));
    // The upsert lets add-machine run again for the same name, updating the row's role instead of
    // failing on the conflicting name.
    const auto row = store->exec(QStringLiteral("INSERT INTO nightfold.machines (name, role) VALUES ($1, $2) "
                                                "ON CONFLICT (name) DO UPDATE SET role = excluded.role"),
                                 {name.toUtf8(), role.toUtf8()});
    if (row.error)
        return failed(describe(row.error));

    // The line a machine connects with: where the administrator's went, as this role.
    static const QStringList kept{QStringLiteral("host"), QStringLiteral("hostaddr"), QStringLiteral("port"),
                                  QStringLiteral("dbname"), QStringLiteral("sslmode"), QStringLiteral("sslrootcert")};
    // usedSettings gives what the connection actually used; copying it into a map lets each kept
    // key be looked up, and the kept list fixes the order in the printed line.
    std::map<QString, QString> used;
    for (const auto& [key, value] : store->usedSettings())
        used[key] = value;
    QStringList parts;
    for (const QString& key : kept) {
        if (used.count(key))
            parts << key + QLatin1Char('=') + StoreConnection::quoteValue(used[key]);
    }
    // The password holds only letters and digits from newPassword's alphabet, so it goes in
    // unquoted, while the role may hold '.' or '-' and is quoted.
    parts << QStringLiteral("user=") + StoreConnection::quoteValue(role) << QStringLiteral("password=") + password;
    return {true, {parts.join(QLatin1Char(' '))}, {}};
}

Outcome status(const QString& adminLine, const QDate& day)
{
    QString why;
    auto store = openCurrent(adminLine, why);
    if (!store)
        return failed(why);
    // The one-row subquery fixes the day, and the LEFT JOIN keeps that row when nobody has
    // minutes, so the first row always carries the day. A null QDate binds as NULL, and coalesce
    // then takes the store's own day.
    const auto result = store->exec(
        QStringLiteral("SELECT d::text, m.user_name, m.machine, m.minutes FROM (SELECT coalesce($1::date, nightfold.server_day()) AS d) x "
                       "LEFT JOIN nightfold.minutes m ON m.day = x.d ORDER BY m.user_name, m.machine"),
        {day.isValid() ? std::optional<QByteArray>(day.toString(Qt::ISODate).toUtf8()) : std::nullopt});
    if (result.error)
        return failed(describe(result.error));
    Outcome outcome{true, {}, {}};
    QString shownDay = result.rows.isEmpty() ? QString() : result.rows[0][0].value_or(QString());
    outcome.lines << QStringLiteral("Minutes on ") + shownDay + QLatin1Char(':');
    QString current;
    int total = 0;
    const auto closeUser = [&] {
        if (!current.isEmpty())
            outcome.lines << QStringLiteral("  %1  total  %2").arg(current).arg(total);
    };
    // Rows arrive ordered by user, so a change of name closes the previous user's block. For ann
    // 30 on a, ann 15 on b and bob 10 on a, this prints both ann rows, then ann total 45, then
    // bob's row, then bob total 10 from the call after the loop.
    for (const auto& row : result.rows) {
        // Skips the row with NULL user columns that the LEFT JOIN yields for a day without
        // minutes.
        if (!row[1])
            continue;
        if (*row[1] != current) {
            closeUser();
            current = *row[1];
            total = 0;
        }
        total += row[3]->toInt();
        outcome.lines << QStringLiteral("  %1  %2  %3").arg(*row[1], *row[2], *row[3]);
    }
    closeUser();
    if (current.isEmpty())
        outcome.lines << QStringLiteral("  nobody has used a machine");
    return outcome;
}

Outcome installMachine(const QString& machineLine)
{
    const QString why = MachineCredentials::install(machineLine);
    if (!why.isEmpty())
        return failed(why);
    return {true, {QStringLiteral("This machine now shares through ") + MachineCredentials::serviceFile + QLatin1Char('.')}, {}};
}

Outcome writeRules(const QString& adminLine, const QByteArray& body)
{
    QString why;
    auto store = openCurrent(adminLine, why);
    if (!store)
        return failed(why);
    // The body is sent in bytea's text form, and the first cell of the answer becomes the only
    // line; an empty answer gives an empty line.
    const auto result = store->exec(QStringLiteral("SELECT nightfold.write_rules($1::bytea)"), {StoreConnection::byteaText(body)});
    if (result.error)
        return failed(describe(result.error));
    return {true, {result.rows.value(0).value(0).value_or(QString())}, {}};
}
}  // namespace ShareAdmin
