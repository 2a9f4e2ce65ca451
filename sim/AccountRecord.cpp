#include "sim/AccountRecord.h"

AccountRecord::AccountRecord(const QList<QPair<QString, QString>>& entries)
{
    for (const auto& [key, value] : entries)
        m_entries.append({key, {value}});
}

qsizetype AccountRecord::indexOf(const QString& key) const
{
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].first == key)
            return i;
    }
    return -1;
}

bool AccountRecord::has(const QString& key) const { return indexOf(key) >= 0; }

QString AccountRecord::value(const QString& key) const { return values(key).join(QLatin1Char(' ')); }

QStringList AccountRecord::values(const QString& key) const
{
    const qsizetype at = indexOf(key);
    return at < 0 ? QStringList() : m_entries[at].second;
}

void AccountRecord::setValues(const QString& key, const QStringList& values)
{
    const qsizetype at = indexOf(key);
    if (at < 0)
        m_entries.append({key, values});
    else
        m_entries[at].second = values;
}

bool AccountRecord::remove(const QString& key)
{
    const qsizetype at = indexOf(key);
    if (at < 0)
        return false;
    m_entries.removeAt(at);
    return true;
}

namespace {
// Each line break of a value is followed by one tab, so that the reader
// joins the value's later lines to it: no value can print a line that
// passes for another property.
QString folded(const QString& value)
{
    QString text;
    text.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        text += value[i];
        const bool lineBreak = value[i] == u'\n' || (value[i] == u'\r' && (i + 1 == value.size() || value[i + 1] != u'\n'));
        if (lineBreak)
            text += QLatin1Char('\t');
    }
    return text;
}
}  // namespace

QString AccountRecord::niutilText() const
{
    // niutil writes the key, a colon, then each value after a blank: a
    // property without values is the key and the colon alone.
    QString text;
    for (const auto& [key, values] : m_entries) {
        text += key + QLatin1Char(':');
        const QString joined = values.join(QLatin1Char(' '));
        if (!joined.isEmpty())
            text += QLatin1Char(' ') + folded(joined);
        text += QLatin1Char('\n');
    }
    return text;
}
