/*
 * Keeps preferences in two parallel lists, names and values, that share each index. Every read and
 * write goes through find, which searches names case-insensitively. Typed getters store their
 * values as text and parse it back on read. Setters append unknown names and overwrite known ones,
 * and deletion removes the entry from both lists so they stay in step.
 */
#include "model/EasyPrefs.h"

#include "base/TextCompare.h"
#include "model/SettingsStream.h"

namespace EasyPrefs {
// Both lists start with one empty entry at index 0. They must always have the same length.
QStringList prefNames{QString()};
QStringList prefItems{QString()};

namespace {
qsizetype find(const QString& name)
{
    // The search starts at 1, so the empty slot 0 never matches. If names repeat, the lowest index
    // wins.
    for (qsizetype i = 1; i < prefNames.size(); ++i) {
        if (TextCompare::same(prefNames[i], name))
            return i;
    }
    // -1 tells callers the name is absent.
    return -1;
}

// The decimal number at the start of text (sign, digits, fraction, exponent),
// fraction dropped toward zero; 0 when the text does not begin with one.
int leadingInteger(const QString& text)
{
    const QString t = text.trimmed();
    qsizetype end = 0;
    const auto isDigitAt = [&t](qsizetype i) { return i < t.size() && t[i] >= QLatin1Char('0') && t[i] <= QLatin1Char('9'); };
    const auto skipDigits = [&](qsizetype i) {
        while (isDigitAt(i))
            ++i;
        return i;
    };
    if (end < t.size() && (t[end] == QLatin1Char('-') || t[end] == QLatin1Char('+')))
        ++end;
    const qsizetype mantissaStart = end;
    end = skipDigits(end);
    bool hasDigits = end > mantissaStart;
    if (end < t.size() && t[end] == QLatin1Char('.')) {
        const qsizetype fractionEnd = skipDigits(end + 1);
        hasDigits = hasDigits || fractionEnd > end + 1;
        end = fractionEnd;
    }
    if (!hasDigits)
        return 0;
    if (end < t.size() && (t[end] == QLatin1Char('e') || t[end] == QLatin1Char('E'))) {
        qsizetype exponent = end + 1;
        if (exponent < t.size() && (t[exponent] == QLatin1Char('-') || t[exponent] == QLatin1Char('+')))
            ++exponent;
        if (isDigitAt(exponent))
            end = skipDigits(exponent);
    }
    // Only the matched prefix is converted. For example, " 12.7abc" gives 12, "1e3x" gives 1000,
    // "1e" stops before the bare "e" and gives 1, ".5" gives 0, and "-" or "abc" gives 0 through
    // the hasDigits check.
    return clampToInt(t.left(end).toDouble());
}
}  // namespace

QString GetPrefString(const QString& name, const QString& defaultValue)
{
    const qsizetype at = find(name);
    return at < 0 ? defaultValue : prefItems[at];
}

int GetPrefNumber(const QString& name, int defaultValue)
{
    // A missing name returns the default as text, which parses back to the same number.
    return leadingInteger(GetPrefString(name, QString::number(defaultValue)));
}

bool GetPrefBoolean(const QString& name, bool defaultValue)
{
    // Only "true", in any letter case, reads as true. Values such as "1" or "yes" read as false.
    return TextCompare::same(GetPrefString(name, defaultValue ? QStringLiteral("true") : QStringLiteral("false")),
                             QStringLiteral("true"));
}

std::optional<QString> GetPrefFolderItem(const QString& name, const std::optional<QString>& defaultItem)
{
    // An empty stored path and an absent default both come back as nullopt.
    const QString path = GetPrefString(name, defaultItem.value_or(QString()));
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

bool GetPrefBoolean(const PrefKeys::Boolean& key) { return GetPrefBoolean(key.name, key.byDefault); }

int GetPrefNumber(const PrefKeys::Number& key) { return GetPrefNumber(key.name, key.byDefault); }

// A file-item key always defaults to none.
std::optional<QString> GetPrefFolderItem(const PrefKeys::FileItem& key) { return GetPrefFolderItem(key.name, std::nullopt); }

void SetPrefString(const QString& name, const QString& value)
{
    const qsizetype at = find(name);
    if (at < 0) {
        // A new name goes at the end of both lists, so the indices stay paired.
        prefNames.append(name);
        prefItems.append(value);
    } else {
        prefItems[at] = value;
    }
}

void SetPrefBoolean(const QString& name, bool value)
{
    SetPrefString(name, value ? QStringLiteral("true") : QStringLiteral("false"));
}

void SetPrefFolderItem(const QString& name, const std::optional<QString>& item)
{
    // nullopt removes the entry instead of storing an empty path.
    if (item)
        SetPrefString(name, *item);
    else
        DeletePref(name);
}

void DeletePref(const QString& name)
{
    const qsizetype at = find(name);
    if (at < 0)
        return;
    // The entry is removed at the same index in both lists so they stay parallel.
    prefNames.removeAt(at);
    prefItems.removeAt(at);
}

// Slot 0 is subtracted, so an empty store counts 0.
int count() { return static_cast<int>(prefNames.size()) - 1; }

void clear()
{
    // The reset restores the empty slot 0 that find and count rely on.
    prefNames = QStringList{QString()};
    prefItems = QStringList{QString()};
}
}  // namespace EasyPrefs
