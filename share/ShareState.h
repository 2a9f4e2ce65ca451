#pragma once

#include <QByteArray>
#include <QDate>
#include <QMap>
#include <QString>

// What a machine remembers of the shared store between passes, in a file of
// its own (never the settings file): its own counts of today and yesterday,
// the last counts it learned of every other machine, the rules revision it
// took, and whether the store was away at the last pass. Pure values: the
// merge rules live here, apart from the database.
class ShareState {
public:
    // A user's minutes per machine on one day.
    using Counts = QMap<QString, int>;

    static ShareState fromJson(const QByteArray& bytes);  // damaged or empty: a fresh state
    QByteArray toJson() const;

    // This machine's own count: the settings file's, as counted.
    void setOwn(const QString& user, const QDate& day, int minutes);
    int own(const QString& user, const QDate& day) const;

    // What the store said of the other machines: each machine's count only
    // ever grows, so an older or replayed answer lowers nothing.
    void learn(const QString& user, const QDate& day, const Counts& others);
    int othersTotal(const QString& user, const QDate& day) const;
    Counts others(const QString& user, const QDate& day) const;

    // Keeps the given day and later.
    void forgetBefore(const QDate& day);

    qint64 rulesRevision = 0;
    bool storeAway = false;

    // Names fold: the system compares account names without regard to case.
    static QString key(const QString& user);

private:
    static QString dayKey(const QDate& day) { return day.toString(Qt::ISODate); }
    QMap<QString, QMap<QString, int>> m_own;                // user -> day -> minutes
    QMap<QString, QMap<QString, Counts>> m_others;          // user -> day -> machine -> minutes
};
