/*
 * Escapes control and line-separating characters one UTF-16 unit at a time, so any message becomes
 * a single printable line.
 */
#include "log/LogText.h"

namespace {
QString escaped(char16_t c)
{
    switch (c) {
    case u'\n': return QStringLiteral("\\n");
    case u'\r': return QStringLiteral("\\r");
    case u'\t': return QStringLiteral("\\t");
    case u'\u2028': return QStringLiteral("\\u2028");
    case u'\u2029': return QStringLiteral("\\u2029");
    // Every other escaped code is below 0x100, so two hex digits suffice; for example, DEL becomes
    // \x7f.
    default: return QStringLiteral("\\x%1").arg(static_cast<int>(c), 2, 16, QLatin1Char('0'));
    }
}

// C0, DEL, C1 and the two Unicode line breakers.
bool breaksTheLine(char16_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == u'\u2028' || c == u'\u2029'; }
}  // namespace

namespace LogText {
QString oneLine(const QString& message)
{
    QString line;
    line.reserve(message.size());
    for (const QChar ch : message) {
        const char16_t c = ch.unicode();
        if (breaksTheLine(c))
            line += escaped(c);
        else
            line += ch;
    }
    return line;
}
}  // namespace LogText
