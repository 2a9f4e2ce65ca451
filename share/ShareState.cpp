/*
 * Holds a machine's remembered minutes and round-trips them through JSON. It uses two nested maps
 * keyed by case-folded user and ISO day: one for this machine's own counts and one for each other
 * machine's counts. learn merges the store's answers by keeping each machine's highest count,
 * othersTotal sums them, and forgetBefore drops old days. Each count that setOwn, learn or
 * fromJson stores passes through dayMinutes first.
 */
#include "share/ShareState.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace {
// A day's count is 0..1440 whatever a file or a store says.
int dayMinutes(qint64 value) { return int(std::clamp<qint64>(value, 0, 1440)); }
}  // namespace

// toCaseFolded makes Ann and ANN the same key in both maps.
QString ShareState::key(const QString& user) { return user.toCaseFolded(); }

ShareState ShareState::fromJson(const QByteArray& bytes)
{
    ShareState state;
    // Bytes that are not a JSON object give an empty object, and every lookup below then falls
    // back to zero, false or an empty map, which is the fresh state.
    const QJsonObject root = QJsonDocument::fromJson(bytes).object();
    state.rulesRevision = qint64(root.value(QLatin1String("rulesRevision")).toDouble());
    state.storeAway = root.value(QLatin1String("storeAway")).toBool();
    const QJsonObject own = root.value(QLatin1String("own")).toObject();
    for (auto user = own.begin(); user != own.end(); ++user) {
        const QJsonObject days = user.value().toObject();
        for (auto day = days.begin(); day != days.end(); ++day)
            state.m_own[user.key()][day.key()] = dayMinutes(day.value().toInteger());
    }
    const QJsonObject others = root.value(QLatin1String("others")).toObject();
    for (auto user = others.begin(); user != others.end(); ++user) {
        const QJsonObject days = user.value().toObject();
        for (auto day = days.begin(); day != days.end(); ++day) {
            const QJsonObject machines = day.value().toObject();
            for (auto machine = machines.begin(); machine != machines.end(); ++machine)
                state.m_others[user.key()][day.key()][machine.key()] = dayMinutes(machine.value().toInteger());
        }
    }
    return state;
}

QByteArray ShareState::toJson() const
{
    QJsonObject own;
    for (auto user = m_own.begin(); user != m_own.end(); ++user) {
        QJsonObject days;
        for (auto day = user->begin(); day != user->end(); ++day)
            days.insert(day.key(), day.value());
        own.insert(user.key(), days);
    }
    QJsonObject others;
    for (auto user = m_others.begin(); user != m_others.end(); ++user) {
        QJsonObject days;
        for (auto day = user->begin(); day != user->end(); ++day) {
            QJsonObject machines;
            for (auto machine = day->begin(); machine != day->end(); ++machine)
                machines.insert(machine.key(), machine.value());
            days.insert(day.key(), machines);
        }
        others.insert(user.key(), days);
    }
    QJsonObject root{{QLatin1String("rulesRevision"), double(rulesRevision)},
                     {QLatin1String("storeAway"), storeAway},
                     {QLatin1String("own"), own},
                     {QLatin1String("others"), others}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

void ShareState::setOwn(const QString& user, const QDate& day, int minutes) { m_own[key(user)][dayKey(day)] = dayMinutes(minutes); }

int ShareState::own(const QString& user, const QDate& day) const { return m_own.value(key(user)).value(dayKey(day), 0); }

void ShareState::learn(const QString& user, const QDate& day, const Counts& others)
{
    Counts& known = m_others[key(user)][dayKey(day)];
    for (auto machine = others.begin(); machine != others.end(); ++machine)
        known[machine.key()] = std::max(known.value(machine.key(), 0), dayMinutes(machine.value()));
}

ShareState::Counts ShareState::others(const QString& user, const QDate& day) const
{
    return m_others.value(key(user)).value(dayKey(day));
}

int ShareState::othersTotal(const QString& user, const QDate& day) const
{
    int total = 0;
    for (int minutes : others(user, day))
        total += minutes;
    return total;
}

void ShareState::forgetBefore(const QDate& day)
{
    // yyyy-MM-dd strings sort in date order, so plain string comparison finds the days before
    // first.
    const QString first = dayKey(day);
    const auto prune = [&](auto& byUser) {
        for (auto user = byUser.begin(); user != byUser.end();) {
            for (auto d = user->begin(); d != user->end();)
                d = d.key() < first ? user->erase(d) : std::next(d);
            // A user left with no days is dropped too, so the file carries no empty entries.
            user = user->isEmpty() ? byUser.erase(user) : std::next(user);
        }
    };
    prune(m_own);
    prune(m_others);
}
