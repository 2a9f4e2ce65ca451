#include "linux_host/AccountRecordText.h"

#include <QSet>

#include <algorithm>

namespace {
QString line(const QString& key, const QString& value)
{
    // As niutil prints it: a property without a value is the key and the colon alone.
    return value.isEmpty() ? key + QStringLiteral(":\n") : key + QStringLiteral(": ") + AccountRecordText::folded(value) + QLatin1Char('\n');
}

bool isListable(const QString& name)
{
    return !name.isEmpty() && std::none_of(name.cbegin(), name.cend(), [](QChar c) { return c.isSpace() || c.category() == QChar::Other_Control; });
}
}  // namespace

namespace AccountRecordText {
QString folded(const QString& value)
{
    QString text = value;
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
    for (const auto& [key, value] : stored) {
        if (key == QLatin1String("picture"))
            picture = value;
        else if (key == QLatin1String("hint"))
            hint = value;
    }

    QString text = line(QStringLiteral("name"), account.name) + line(QStringLiteral("realname"), account.fullName)
                   + line(QStringLiteral("uid"), QString::number(account.uid)) + line(QStringLiteral("gid"), QString::number(account.gid))
                   + line(QStringLiteral("home"), account.home) + line(QStringLiteral("shell"), account.shell)
                   + line(QStringLiteral("picture"), picture) + line(QStringLiteral("hint"), hint);
    if (!locked)
        text += line(QStringLiteral("authentication_authority"), kAuthority);
    text += line(QStringLiteral("passwd"), QStringLiteral("********"));
    for (const auto& [key, value] : stored) {
        if (!answeredHere.contains(key) && HostStore::isValidKey(key))
            text += line(key, value);
    }
    return text;
}

QString list(const QList<LinuxAccount>& accounts)
{
    QString text;
    for (const LinuxAccount& account : accounts) {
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
    return line(QStringLiteral("name"), QStringLiteral("admin")) + line(QStringLiteral("users"), listable.join(QLatin1Char(' ')));
}
}  // namespace AccountRecordText
