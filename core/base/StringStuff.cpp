/*
 * Small text helpers for building command lines: splitting a text at the first separator that
 * TextCompare::indexOf finds, and quoting a value for a shell's double quotes.
 */
#include "base/StringStuff.h"

#include "base/TextCompare.h"

namespace StringStuff {
QString GetAfter(const QString& source, const QString& separator)
{
    const qsizetype at = TextCompare::indexOf(source, separator);
    // GetAfter("a=b=c", "=") gives "b=c", and GetBefore gives "a".
    return at < 0 ? QString() : source.mid(at + separator.size());
}

QString GetBefore(const QString& source, const QString& separator)
{
    const qsizetype at = TextCompare::indexOf(source, separator);
    return at < 0 ? QString() : source.left(at);
}

QString Quote(const QString& value)
{
    QString quoted;
    quoted.reserve(value.size() + 2);
    quoted += QLatin1Char('"');
    for (const QChar c : value) {
        // Each of the four characters gets a backslash before it, so a$b becomes "a\$b".
        if (c == QLatin1Char('"') || c == QLatin1Char('$') || c == QLatin1Char('`') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    return quoted;
}
}  // namespace StringStuff
