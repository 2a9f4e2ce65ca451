/*
 * Marks each managed user as administrator or not. It runs one directory query for the
 * administrators' group record, splits its "users" value into member names, and then compares
 * every user in Globals::Users against that list. Errors inside the routine are handled under its
 * label.
 */
#include "model/AdminGroup.h"

#include "base/TextCompare.h"
#include "log/ErrorAndLoggingGlobals.h"
#include "model/Globals.h"
#include "model/NightfoldUser.h"
#include "model/UserClass.h"
#include "platform/CommandRunner.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

namespace {
// Old OS name, see docs/GLOSSARY.md: niutil.
const QString kAdminGroup = QStringLiteral("niutil -read . /groups/admin");

// The members the group record lists under "users" (blank- or comma-separated).
QStringList groupMembers(const QString& groupRecord)
{
    // Both blanks and commas separate names, and SkipEmptyParts drops the empty pieces. So "ann,
    // bob  carl" gives three names.
    static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
    return UserClass(groupRecord).GetValue(QStringLiteral("users")).split(separators, Qt::SkipEmptyParts);
}

bool isMember(const QStringList& members, const QString& name)
{
    // Each name must equal a member as a whole, letter case aside, so "ann" does not match the
    // member "anna".
    return std::any_of(members.cbegin(), members.cend(), [&](const QString& member) { return TextCompare::same(member, name); });
}
}  // namespace

namespace Methods {
void determineAdminStatus()
{
    handled("Methods.determineAdminStatus", [] {
        auto runner = CommandRunner::create();
        runner->Execute(kAdminGroup);
        const QStringList members = groupMembers(runner->Result());
        runner->Close();
        // Counting starts at 1 because slot 0 of Globals::Users holds no user.
        for (int i = 1; i <= Globals::userCount(); ++i) {
            // Empty slots are skipped, and their users keep no isAdmin value from this pass.
            if (const auto& user = Globals::Users.at(i))
                user->isAdmin = isMember(members, user->Name);
        }
    });
}
}  // namespace Methods
