/*
 * Turns typed text into a QTime. read matches one pattern, splits it into hour and minute digits,
 * applies an am or pm half and checks the ranges. mayBecomeTime only vets the characters while
 * typing, and shown formats a time for display.
 */
#include "settings_app/app/TypedTime.h"

#include <QRegularExpression>

std::optional<QTime> TypedTime::read(const QString& typed)
{
    // Hours and minutes with a separator, or the digits alone ("8", "815",
    // "0815"), then an optional half of the day.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*(?:(\d{1,2})[:.](\d{2})|(\d{1,4}))\s*(?:([ap])\.?\s*(?:m\.?)?)?\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(typed);
    if (!match.hasMatch())
        return std::nullopt;
    int hour = 0;
    int minute = 0;
    if (match.hasCaptured(3)) {
        const QString digits = match.captured(3);
        // For the digits alone, up to two are all hour and more give the last two to the minutes.
        // So "815" and "0815" are 8:15, and "8" is 8:00 because an empty minute part reads as 0.
        const qsizetype hourDigits = digits.size() <= 2 ? digits.size() : digits.size() - 2;
        hour = digits.left(hourDigits).toInt();
        minute = digits.mid(hourDigits).toInt();
    } else {
        hour = match.captured(1).toInt();
        minute = match.captured(2).toInt();
    }
    if (match.hasCaptured(4)) {
        // 12 am is midnight, 12 pm noon.
        if (hour < 1 || hour > 12)
            return std::nullopt;
        // E.g. "12 am" gives 12 % 12 = 0, midnight, and "8 pm" gives 8 + 12 = 20.
        hour = hour % 12 + (match.captured(4).compare(QLatin1String("p"), Qt::CaseInsensitive) == 0 ? 12 : 0);
    }
    // Catches either form out of range, such as "25:00", or "960" read as 9:60.
    if (hour > 23 || minute > 59)
        return std::nullopt;
    return QTime(hour, minute);
}

bool TypedTime::mayBecomeTime(const QString& typed)
{
    static const QRegularExpression allowed(QStringLiteral(R"(^[0-9:.\sapmAPM]*$)"));
    return allowed.match(typed).hasMatch();
}

QString TypedTime::shown(QTime time)
{
    return time.toString(QStringLiteral("H:mm"));
}
