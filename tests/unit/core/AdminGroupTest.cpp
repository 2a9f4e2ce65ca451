// Administrators are the members the group record lists.
#include "model/AdminGroup.h"
#include "model/Globals.h"
#include "model/NightfoldUser.h"
#include "tests/support/CoreFixture.h"

namespace {
// The group record as niutil prints it, answered by the fake shell.
class AdminStatusTest : public CoreFixture {};

TEST_F(AdminStatusTest, AdministratorsAreTheMembersTheGroupRecordLists)
{
    struct Case {
        const char* record;
        const char* user;
        bool isAdmin;
    };
    // Membership, not any mention: neither the group's own name nor a name
    // inside another word makes an administrator.
    const Case cases[] = {
        {"name: admin\ngid: 80\nusers: root alice\n", "alice", true},
        {"name: admin\ngid: 80\nusers: root alice\n", "ALICE", true},
        {"name: admin\ngid: 80\nusers: root alice\n", "bob", false},
        {"name: admin\ngid: 80\nusers: root alice\n", "min", false},
        {"name: admin\ngid: 80\nusers: root alice\n", "admin", false},
        {"name: admin\ngid: 80\nusers: root alice\n", "ali", false},
        {"name: admin\ngid: 80\nusers: root,alice, carol\n", "carol", true},
        {"name: admin\ngid: 80\n", "root", false},
        {"", "alice", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 / %2").arg(c.user, c.record).toStdString());
        FakeShell groupShell;
        groupShell.answer("niutil -read . /groups/admin", c.record);
        const ScopedSeams groupSeams({.commandRunner = groupShell.factory()});
        auto user = std::make_shared<NightfoldUser>();
        user->Name = c.user;
        user->isAdmin = !c.isAdmin;
        Globals::Users = {nullptr, user};
        Methods::determineAdminStatus();
        EXPECT_EQ(user->isAdmin, c.isAdmin);
        EXPECT_EQ(groupShell.commands, QList<QString>{"niutil -read . /groups/admin"});
    }
}
}  // namespace
