#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

// An account record's properties in record order; keys matched without regard
// to case, a later line with the same key replacing the earlier value.
class PropertyList {
public:
    void set(const QString& key, const QString& value);
    // Appends a key the list does not hold yet; false, and nothing changed, when it does.
    bool add(const QString& key, const QString& value);
    bool has(const QString& key) const;
    // Raises a key-not-found error when the key is missing.
    QString value(const QString& key) const;
    QString valueOr(const QString& key, const QString& fallback = {}) const;
    const QList<QPair<QString, QString>>& entries() const { return m_entries; }

private:
    // Position in m_entries by folded key. A record of a few lines is
    // searched in place; past that a hash keeps a long record (its lines are
    // text users can make long) linear to read.
    qsizetype indexOf(const QString& foldedKey) const;
    void append(const QString& key, const QString& foldedKey, const QString& value);

    static constexpr qsizetype kSearchedInPlace = 16;
    QList<QPair<QString, QString>> m_entries;
    QList<QString> m_folded;  // m_entries' keys folded, in the same order
    QHash<QString, qsizetype> m_index;  // filled once the list outgrows kSearchedInPlace
};
