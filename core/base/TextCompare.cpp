#include "base/TextCompare.h"

namespace {
// Case folding maps letters to letters only, so a needle of ASCII digits,
// blanks and punctuation matches exactly where it matches case-blind; the
// exact search spares every haystack character its fold.
bool hasNoCase(const QString& needle)
{
    for (const QChar c : needle) {
        const char16_t u = c.unicode();
        if (u >= 0x80 || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z'))
            return false;
    }
    return true;
}

Qt::CaseSensitivity caseFor(const QString& needle) { return hasNoCase(needle) ? Qt::CaseSensitive : Qt::CaseInsensitive; }
}  // namespace

namespace TextCompare {
bool same(const QString& a, const QString& b)
{
    // Folding keeps every character one UTF-16 unit wide, so texts of
    // different lengths never fold alike.
    return a.size() == b.size() && QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

bool contains(const QString& haystack, const QString& needle) { return haystack.contains(needle, caseFor(needle)); }

qsizetype indexOf(const QString& haystack, const QString& needle, qsizetype from)
{
    return haystack.indexOf(needle, from, caseFor(needle));
}
}  // namespace TextCompare
