/*
 * Lists the local directory's accounts and decides which ones to manage. It splits the listing
 * into names and drops any name that isn't safe for a command line. It then sets aside names that
 * collide with another when letter case is ignored. For each remaining name it reads the full
 * record and keeps the account only when that record is undamaged and carries the same name. Every
 * account set aside goes into myHeld.
 */
#include "model/GetUsers.h"

#include "base/StringStuff.h"
#include "base/TextCompare.h"
#include "log/AppDebugLog.h"
#include "platform/CommandRunner.h"

#include <QHash>
#include <algorithm>

namespace {
// Quotes each name and joins them, for example giving "a" and "b".
QString quotedNames(const QStringList& names)
{
    QStringList quoted;
    for (const QString& name : names)
        quoted.append(StringStuff::Quote(name));
    return quoted.join(QStringLiteral(" and "));
}
}  // namespace

GetUsers::GetUsers()
{
    auto runner = CommandRunner::create();
    runner->Execute(QStringLiteral("niutil -list . /users"));
    QString listing = runner->Result();
    // CRLF and bare CR line ends become LF before the split, so every line format yields one name
    // per line.
    listing.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    listing.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList names;
    QHash<QString, QStringList> byFoldedName;
    for (const QString& line : listing.split(QLatin1Char('\n'))) {
        // The name is the trimmed text after the blank in each listing line.
        const QString name = StringStuff::GetAfter(line, QStringLiteral(" ")).trimmed();
        // Only names an account can have reach the shell unquoted.
        if (name.isEmpty() || !isSafeShortName(name))
            continue;
        names.append(name);
        // Names are grouped by their case-folded form, so "Ann" and "ann" land in one group.
        byFoldedName[name.toCaseFolded()].append(name);
    }
    for (const QString& name : names) {
        // Every comparison of names ignores case: two accounts whose names
        // differ only so would share one set of rules and be mistaken for
        // each other by the log-out. Neither is managed.
        const QStringList& alike = byFoldedName[name.toCaseFolded()];
        if (alike.size() > 1) {
            // The collision is logged only once, for the group's first name, but every name in the
            // group is held.
            if (alike.constFirst() == name)
                App::DebugLog(QStringLiteral("The accounts ") + quotedNames(alike)
                              + QStringLiteral(" differ only in case; neither is managed."));
            myHeld.append(name);
            continue;
        }
        // The name already passed isSafeShortName, so it is appended to the command bare.
        runner->Execute(QStringLiteral("niutil -read . /users/") + name);
        auto account = std::make_shared<UserClass>(runner->Result());
        if (!account->Damage.isEmpty()) {
            App::DebugLog(QStringLiteral("The directory record of ") + StringStuff::Quote(name) + QStringLiteral(" is damaged (")
                          + account->Damage + QStringLiteral("); the account is left as it is."));
            myHeld.append(name);
        } else if (account->Name != name) {
            App::DebugLog(QStringLiteral("The directory record of ") + StringStuff::Quote(name)
                          + QStringLiteral(" cannot be read; the account is left as it is."));
            myHeld.append(name);
        } else {
            myUsers.append(account);
        }
    }
}

GetUsers::~GetUsers() { myUsers.clear(); }

int GetUsers::Count() const { return static_cast<int>(myUsers.size()); }

std::shared_ptr<UserClass> GetUsers::Get(int index) const
{
    // The index is 1-based: 1 returns the first account, while 0 and anything past Count return
    // nullptr.
    if (index < 1 || index > Count())
        return nullptr;
    return myUsers[index - 1];
}

void GetUsers::FetchStandardUsers(QList<std::shared_ptr<UserClass>>& list) const
{
    for (const auto& account : myUsers) {
        // The shell test is a substring match ignoring case, so any shell path containing "false"
        // or "null" excludes the account.
        if (account->Shell.isEmpty() || TextCompare::contains(account->Shell, QStringLiteral("false"))
            || TextCompare::contains(account->Shell, QStringLiteral("null")) || TextCompare::same(account->Name, QStringLiteral("root"))
            || !isSafeShortName(account->Name))
            continue;
        list.append(account);
    }
}

bool GetUsers::isSafeShortName(const QString& name)
{
    // No leading '-' (it would read as an option) and no "." or ".." (they name
    // other directory records than the account's).
    if (name.isEmpty() || name.startsWith(QLatin1Char('-')) || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    // Only ASCII is accepted, so a name with an accented letter such as "josé" is unsafe.
    return std::all_of(name.cbegin(), name.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'.' || u == u'_' || u == u'-';
    });
}
