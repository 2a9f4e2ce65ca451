#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// One directory record (an account or a group) as the directory keeps it:
// keys in record order, each with its values (a property may hold several,
// or none). niutil prints a property's values on one line, separated by
// blanks, so two values and one value with a blank read alike there; the
// record keeps them apart. Keys are matched exactly, as the directory does.
class AccountRecord {
public:
    using Entry = QPair<QString, QStringList>;

    AccountRecord() = default;
    // One value per key.
    explicit AccountRecord(const QList<QPair<QString, QString>>& entries);

    bool has(const QString& key) const;
    // The values as niutil prints them: joined by blanks.
    QString value(const QString& key) const;
    QStringList values(const QString& key) const;
    // Replaces the values in place, or appends a new key at the end.
    void set(const QString& key, const QString& value) { setValues(key, {value}); }
    void setValues(const QString& key, const QStringList& values);
    // False when the record had no such key.
    bool remove(const QString& key);
    const QList<Entry>& entries() const { return m_entries; }

    QString name() const { return value(QStringLiteral("name")); }
    // "key: value" lines, as "niutil -read" prints the record; a value's
    // later lines each follow a tab.
    QString niutilText() const;

    friend bool operator==(const AccountRecord&, const AccountRecord&) = default;

private:
    qsizetype indexOf(const QString& key) const;

    QList<Entry> m_entries;
};
