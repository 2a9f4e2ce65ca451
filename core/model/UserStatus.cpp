/*
 * Turns one user's time left into the status text the agent writes for him, and reads such a text
 * back. of() keeps moments as epoch seconds, and text() writes a format line followed by one "key
 * value" line per field, adding the three counting keys only for a counting state. parse() accepts
 * only what text() could have written and refuses the whole text at its first fault, while uidOf,
 * isPlainName and number bound each value so that no value can hold a line break.
 */
#include "model/UserStatus.h"

#include <QDateTime>
#include <QList>
#include <QRegularExpression>

namespace {
const QByteArray kFormat = QByteArrayLiteral("nightfold-status 1");

struct StateName {
    TimeLeft::State state;
    const char* name;
};
// The one table that both text() and parse() use to name states, so the two sides always agree on
// each spelling.
constexpr StateName kStates[] = {
    {TimeLeft::State::Administrator, "administrator"},
    {TimeLeft::State::NoLimit, "no-limit"},
    {TimeLeft::State::Locked, "locked"},
    {TimeLeft::State::Counting, "counting"},
};

std::optional<qint64> number(const QByteArray& text)
{
    // One to fifteen digits, never a sign: at most 999999999999999, which fits a qint64 with room
    // to spare, so toLongLong cannot overflow.
    static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,15}")));
    if (!digits.match(QString::fromLatin1(text)).hasMatch())
        return std::nullopt;
    return text.toLongLong();
}
}  // namespace

UserStatus UserStatus::of(const QString& name, uint uid, const TimeLeft& left, const LocalDateTime& now)
{
    UserStatus status;
    status.user = name;
    status.uid = uid;
    status.written = epochOf(now);
    status.state = left.state;
    // Only a counting state has an end; every other state leaves minutes, ends and until at zero
    // or empty, and text() leaves them out.
    if (left.state == TimeLeft::State::Counting) {
        status.minutes = left.minutes;
        status.ends = epochOf(left.endsAt);
        // parse() accepts only hours and minutes here, so only the first five characters of the
        // time text are kept.
        status.until = left.endsAt.timeText().left(5);
    }
    return status;
}

QByteArray UserStatus::text() const
{
    QByteArray stateName;
    for (const StateName& known : kStates) {
        if (known.state == state)
            stateName = known.name;
    }
    QByteArray out = kFormat + "\nuser " + user.toUtf8() + "\nuid " + QByteArray::number(uid) + "\nwritten "
                     + QByteArray::number(written) + "\nstate " + stateName + '\n';
    if (state == TimeLeft::State::Counting)
        out += "minutes " + QByteArray::number(minutes) + "\nends " + QByteArray::number(ends) + "\nuntil " + until.toUtf8()
               + '\n';
    return out;
}

std::optional<UserStatus> UserStatus::parse(const QByteArray& bytes)
{
    // Empty bytes fail the trailing newline test, and a text cut off mid-write lacks its last
    // newline and is refused.
    if (bytes.size() > maxBytes || !bytes.endsWith('\n'))
        return std::nullopt;
    // The final newline is dropped before splitting, so the last line is not an empty key; an
    // empty line inside the text still fails below for having no blank.
    const QList<QByteArray> lines = bytes.chopped(1).split('\n');
    if (lines.isEmpty() || lines.first() != kFormat)
        return std::nullopt;
    QList<QByteArray> keys;
    UserStatus status;
    bool stateKnown = false;
    for (const QByteArray& line : lines.mid(1)) {
        const qsizetype blank = line.indexOf(' ');
        // No blank, or a blank as the first character, means there is no key.
        if (blank <= 0)
            return std::nullopt;
        const QByteArray key = line.left(blank);
        const QByteArray value = line.mid(blank + 1);
        // A key given twice is refused rather than letting the later value win.
        if (keys.contains(key))
            return std::nullopt;
        keys.append(key);
        if (key == "user") {
            status.user = QString::fromUtf8(value);
            if (!isPlainName(status.user))
                return std::nullopt;
        } else if (key == "uid") {
            const std::optional<uint> uid = uidOf(QString::fromLatin1(value));
            if (!uid)
                return std::nullopt;
            status.uid = *uid;
        } else if (key == "state") {
            // A state name not in the table leaves stateKnown false, which refuses the text after
            // the loop.
            for (const StateName& known : kStates) {
                if (value == known.name) {
                    status.state = known.state;
                    stateKnown = true;
                }
            }
        } else if (key == "until") {
            static const QRegularExpression clock(QRegularExpression::anchoredPattern(QStringLiteral("([01][0-9]|2[0-3]):[0-5][0-9]")));
            if (!clock.match(QString::fromLatin1(value)).hasMatch())
                return std::nullopt;
            status.until = QString::fromLatin1(value);
        } else {
            // Every other key must carry a number; a key not named here is refused once its value
            // has proved numeric.
            const std::optional<qint64> n = number(value);
            if (!n)
                return std::nullopt;
            if (key == "written")
                status.written = *n;
            else if (key == "minutes")
                status.minutes = *n;
            else if (key == "ends")
                status.ends = *n;
            else
                return std::nullopt;
        }
    }
    const bool counting = status.state == TimeLeft::State::Counting;
    const qsizetype expected = counting ? 7 : 4;
    // Distinct keys are counted. Without counting, user, uid, written and state make the four;
    // with counting, the three extra keys can only be minutes, ends and until, since no other key
    // passes the loop and none repeats.
    if (!stateKnown || keys.size() != expected || !keys.contains("user") || !keys.contains("uid") || !keys.contains("written"))
        return std::nullopt;
    return status;
}

std::optional<uint> UserStatus::uidOf(const QString& text)
{
    // No leading zero and at most ten digits: "0" (root) and "007" are refused, and 9999999999
    // still fits a qulonglong before the range test.
    static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("[1-9][0-9]{0,9}")));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    const qulonglong value = text.toULongLong();
    // 4294967295 is (uid_t)-1, which names nobody.
    if (value >= 4294967295ULL)
        return std::nullopt;
    return uint(value);
}

bool UserStatus::isPlainName(const QString& name)
{
    // A first character that is not a hyphen, then up to 63 more: at most 64 characters, never a
    // blank or a line break.
    static const QRegularExpression plain(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9._][A-Za-z0-9._-]{0,63}")));
    return plain.match(name).hasMatch();
}

qint64 UserStatus::epochOf(const LocalDateTime& moment)
{
    // The fields are read as local wall time on this machine and turned into seconds since 1970
    // UTC.
    return QDateTime(moment.date(), QTime(moment.hour(), moment.minute(), moment.second()), Qt::LocalTime).toSecsSinceEpoch();
}
