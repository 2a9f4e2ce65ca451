/*
 * Builds the texts niutil prints for one user record, the user listing and the admin group, from
 * LinuxAccount values and stored properties. Every key and value goes through appendLine, which
 * folds a value with line breaks, so a value cannot start a line of its own; list and adminGroup
 * drop names that would break their space-separated layout.
 */
#include "linux_host/AccountRecordText.h"

#include <QSet>

#include <algorithm>

namespace {
// As niutil prints it: a property without a value is the key and the colon
// alone. Appended in place: a pass prints every account's record.
template <typename Key>
void appendLine(QString& text, const Key& key, const QString& value)
{
    text += key;
    // An empty value prints "hint:\n", with no space after the colon.
    if (value.isEmpty()) {
        text += QLatin1String(":\n");
        return;
    }
    text += QLatin1String(": ");
    // Only values holding a break are folded; "a\nb" prints "key: a\n\tb\n".
    if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')))
        text += AccountRecordText::folded(value);
    else
        text += value;
    text += QLatin1Char('\n');
}

QString line(const QString& key, const QString& value)
{
    QString text;
    appendLine(text, key, value);
    return text;
}

bool isListable(const QString& name)
{
    // White space or a control character would split a "UID NAME" line or the space-separated
    // users list.
    return !name.isEmpty() && std::none_of(name.cbegin(), name.cend(), [](QChar c) { return c.isSpace() || c.category() == QChar::Other_Control; });
}
}  // namespace

namespace AccountRecordText {
QString folded(const QString& value)
{
    QString text = value;
    // "\r\n" goes first so it becomes one break, not two; "x\r\ny\rz" ends as "x\n\ty\n\tz".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QLatin1String("\n\t"));
    return text;
}

QString read(const LinuxAccount& account, const StoredProperties& stored, bool locked)
{
    static const QSet<QString> answeredHere = {
        QStringLiteral("name"),  QStringLiteral("realname"), QStringLiteral("uid"),     QStringLiteral("gid"),
        QStringLiteral("home"),  QStringLiteral("shell"),    QStringLiteral("picture"), QStringLiteral("hint"),
        QStringLiteral("passwd"), QStringLiteral("authentication_authority")};
    QString picture = account.picture;
    QString hint;
    // If stored holds a key twice, its last value wins.
    for (const auto& [key, value] : stored) {
        if (key == QLatin1String("picture"))
            picture = value;
        else if (key == QLatin1String("hint"))
            hint = value;
    }

    QString text;
    text.reserve(256 + account.fullName.size() + account.home.size() + picture.size() + hint.size());
    appendLine(text, QLatin1StringView("name"), account.name);
    appendLine(text, QLatin1StringView("realname"), account.fullName);
    appendLine(text, QLatin1StringView("uid"), QString::number(account.uid));
    appendLine(text, QLatin1StringView("gid"), QString::number(account.gid));
    appendLine(text, QLatin1StringView("home"), account.home);
    appendLine(text, QLatin1StringView("shell"), account.shell);
    appendLine(text, QLatin1StringView("picture"), picture);
    appendLine(text, QLatin1StringView("hint"), hint);
    // A locked account prints no authentication_authority line at all.
    if (!locked)
        appendLine(text, QLatin1StringView("authentication_authority"), kAuthority);
    // The password is always masked, whatever the shadow file holds.
    appendLine(text, QLatin1StringView("passwd"), QStringLiteral("********"));
    for (const auto& [key, value] : stored) {
        // Keys answered above are never printed twice, and keys HostStore::isValidKey refuses are
        // not printed.
        if (!answeredHere.contains(key) && HostStore::isValidKey(key))
            text += line(key, value);
    }
    return text;
}

QString list(const QList<LinuxAccount>& accounts)
{
    QString text;
    for (const LinuxAccount& account : accounts) {
        // leftJustified(7) pads the uid: uid 1000 and name ann give "1000    ann".
        if (isListable(account.name))
            text += QString::number(account.uid).leftJustified(7) + QLatin1Char(' ') + account.name + QLatin1Char('\n');
    }
    return text;
}

QString adminGroup(const QStringList& members)
{
    QStringList listable;
    for (const QString& member : members) {
        if (isListable(member))
            listable.append(member);
    }
    // With no listable member the second line prints as "users:".
    return line(QStringLiteral("name"), QStringLiteral("admin")) + line(QStringLiteral("users"), listable.join(QLatin1Char(' ')));
}
}  // namespace AccountRecordText
