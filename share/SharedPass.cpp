/*
 * Runs one sharing pass. It reads the remembered state, records each local user's minutes for
 * today, and in one query reports them to the store and learns the other machines' minutes and any
 * newer rules. It then sets every user's otherMinutes and saves the state. When the credentials
 * fail their check or the store fails, the pass keeps the last learned counts and marks the store
 * away, logging only the change of state.
 */
#include "share/SharedPass.h"

#include "log/AppDebugLog.h"
#include "model/Globals.h"
#include "model/NightfoldUser.h"
#include "platform/Clock.h"
#include "platform/SystemPaths.h"
#include "share/MachineCredentials.h"
#include "share/SharedRules.h"
#include "share/StoreConnection.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {
// A text[] or integer[] literal: every element quoted, nothing in it read as syntax.
QByteArray arrayLiteral(const QStringList& values)
{
    QStringList quoted;
    for (QString value : values)
        quoted << QLatin1Char('"') + value.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""))
                      + QLatin1Char('"');
    return (QLatin1Char('{') + quoted.join(QLatin1Char(',')) + QLatin1Char('}')).toUtf8();
}

void saveState(const ShareState& state)
{
    // The file is readable by all and writable only by its owner; QSaveFile replaces it only on
    // commit, so a failed write leaves the previous state in place.
    QSaveFile file(SystemPaths::resolve(SharedPass::stateFile));
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    file.write(state.toJson());
    file.commit();
}

struct Answer {
    StoreConnection::Error error;
    QJsonObject others;  // folded user -> machine -> minutes
    qint64 revision = 0;
    std::optional<QByteArray> rules;
};

Answer askStore(const ShareState& state, const QDate& today, const QStringList& users)
{
    Answer answer;
    // The files are checked before connecting, and a failed check is reported like any other store
    // error, so the pass goes on as if the store were away.
    const QString why = MachineCredentials::whyNotSound();
    if (!why.isEmpty()) {
        answer.error = {StoreConnection::Problem::Other, why, {}};
        return answer;
    }
    const auto connection = StoreConnection::open(MachineCredentials::connectionLine(), answer.error);
    if (!connection)
        return answer;
    QStringList todays;
    QStringList yesterdays;
    for (const QString& user : users) {
        // users, todays and yesterdays are built in one loop, so position n in each array is the
        // same user.
        todays << QString::number(state.own(user, today));
        yesterdays << QString::number(state.own(user, today.addDays(-1)));
    }
    // One round trip: the report, the others' counts and the rules revision
    // (the rules themselves only when newer).
    const StoreConnection::Result result = connection->exec(
        QStringLiteral("SELECT o.others, r.revision, CASE WHEN r.revision > $5::bigint THEN r.body END "
                       "FROM (SELECT nightfold.report($1::date, $2::text[], $3::integer[], $4::integer[]) AS others) o "
                       "LEFT JOIN nightfold.rules r ON r.id = 1"),
        {today.toString(Qt::ISODate).toUtf8(), arrayLiteral(users), arrayLiteral(todays), arrayLiteral(yesterdays),
         QByteArray::number(state.rulesRevision)});
    answer.error = result.error;
    if (answer.error)
        return answer;
    // Anything but one row of three columns is treated as a schema mismatch.
    if (result.rows.size() != 1 || result.rows[0].size() != 3) {
        answer.error = {StoreConnection::Problem::Schema, QStringLiteral("an answer of another shape"), {}};
        return answer;
    }
    const auto& row = result.rows[0];
    answer.others = QJsonDocument::fromJson(row[0].value_or(QString()).toUtf8()).object();
    // A NULL revision, from a missing rules row, reads as 0, and the body column is NULL unless
    // the store's revision is higher than the one sent as $5.
    answer.revision = row[1].value_or(QStringLiteral("0")).toLongLong();
    if (row[2])
        answer.rules = StoreConnection::fromByteaText(*row[2]);
    return answer;
}
}  // namespace

namespace SharedPass {
ShareState readState()
{
    QFile file(SystemPaths::resolve(stateFile));
    // A missing or unreadable file reads as empty bytes, and so as a fresh state.
    return ShareState::fromJson(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
}

void run()
{
    if (!MachineCredentials::installed())
        return;
    const QDate today = Clock::now().date();
    ShareState state = readState();
    // Keeps today and yesterday, the two days reported to the store.
    state.forgetBefore(today.addDays(-1));
    QStringList users;
    for (int i = 1; i <= Globals::userCount(); ++i) {
        const auto& user = Globals::Users[i];
        users << ShareState::key(user->Name);
        state.setOwn(user->Name, today, user->activeMinutes);
    }

    const Answer answer = askStore(state, today, users);
    if (answer.error) {
        // Logs only the change from present to away, so a long outage writes one line.
        if (!state.storeAway)
            App::DebugLog(QStringLiteral("The shared store is away (") + describe(answer.error)
                          + QStringLiteral("); going on with the last known minutes and rules."));
        state.storeAway = true;
    } else {
        if (state.storeAway)
            App::DebugLog(QStringLiteral("The shared store is back."));
        state.storeAway = false;
        for (auto user = answer.others.begin(); user != answer.others.end(); ++user) {
            ShareState::Counts counts;
            const QJsonObject machines = user.value().toObject();
            for (auto machine = machines.begin(); machine != machines.end(); ++machine)
                counts.insert(machine.key(), machine.value().toInt());
            state.learn(user.key(), today, counts);
        }
        // Repeating the revision check here means a replayed answer cannot bring back older rules.
        if (answer.rules && answer.revision > state.rulesRevision) {
            const QString why = SharedRules::apply(*answer.rules);
            if (why.isEmpty())
                App::DebugLog(QStringLiteral("Taking the shared rules (revision %1)...").arg(answer.revision));
            else
                App::DebugLog(why);
            state.rulesRevision = answer.revision;  // a damaged body is not asked for again
        }
    }
    // Runs after both branches: while the store is away, the totals come from what was learned
    // earlier today, and after midnight, before any answer arrives, they are 0.
    for (int i = 1; i <= Globals::userCount(); ++i)
        Globals::Users[i]->otherMinutes = state.othersTotal(Globals::Users[i]->Name, today);
    saveState(state);
}
}  // namespace SharedPass
