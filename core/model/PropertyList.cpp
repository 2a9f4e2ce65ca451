/*
 * Keeps a record's properties in order and matches keys by their case-folded text. A parallel list
 * holds each entry's folded key at the same position. Lookups search that list in place until it
 * passes kSearchedInPlace entries; after that, a hash from folded key to position answers them.
 * Set changes a found entry's value but keeps the key's first spelling and position.
 */
#include "model/PropertyList.h"

#include "log/RuntimeError.h"

namespace {
// Case-blind equal keys fold to the same text. Keys are nearly always plain
// lower-case ASCII, already folded: they are used as they are, unallocated.
QString folded(const QString& key)
{
    for (const QChar c : key) {
        const char16_t u = c.unicode();
        // Any non-ASCII or upper-case character sends the whole key to full case folding, so
        // "Name" is folded while "name" comes back as it is.
        if (u >= 0x80 || (u >= u'A' && u <= u'Z'))
            return key.toCaseFolded();
    }
    return key;
}
}  // namespace

qsizetype PropertyList::indexOf(const QString& foldedKey) const
{
    if (!m_index.isEmpty())
        return m_index.value(foldedKey, -1);
    return m_folded.indexOf(foldedKey);
}

void PropertyList::append(const QString& key, const QString& foldedKey, const QString& value)
{
    m_entries.append({key, value});
    m_folded.append(foldedKey);
    // The seventeenth entry builds the hash from every folded key, its own included; each later
    // append adds only its own key.
    if (m_entries.size() == kSearchedInPlace + 1) {
        for (qsizetype i = 0; i < m_folded.size(); ++i)
            m_index.insert(m_folded[i], i);
    } else if (!m_index.isEmpty()) {
        m_index.insert(foldedKey, m_entries.size() - 1);
    }
}

void PropertyList::set(const QString& key, const QString& value)
{
    const QString foldedKey = folded(key);
    const qsizetype at = indexOf(foldedKey);
    if (at >= 0)
        m_entries[at].second = value;
    else
        append(key, foldedKey, value);
}

bool PropertyList::add(const QString& key, const QString& value)
{
    const QString foldedKey = folded(key);
    if (indexOf(foldedKey) >= 0)
        return false;
    append(key, foldedKey, value);
    return true;
}

bool PropertyList::has(const QString& key) const { return indexOf(folded(key)) >= 0; }

QString PropertyList::value(const QString& key) const
{
    const qsizetype at = indexOf(folded(key));
    if (at < 0)
        throw RuntimeError(RuntimeError::Kind::KeyNotFound, QStringLiteral("no property %1").arg(key));
    return m_entries[at].second;
}

QString PropertyList::valueOr(const QString& key, const QString& fallback) const
{
    const qsizetype at = indexOf(folded(key));
    return at < 0 ? fallback : m_entries[at].second;
}
