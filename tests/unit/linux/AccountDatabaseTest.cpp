// The accounts of a passwd database, read without starting anything: which
// are standard, who is an administrator, which pictures count, which accounts
// the local shadow tools can lock, and hostile values kept as data.
#include "linux_host/AccountDatabase.h"
#include "tests/unit/linux/LinuxRootFixture.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <pwd.h>

namespace {
QStringList namesOf(const QList<LinuxAccount>& accounts)
{
    QStringList names;
    for (const LinuxAccount& account : accounts)
        names.append(account.name);
    return names;
}

LinuxAccount find(const QList<LinuxAccount>& accounts, const QString& name)
{
    for (const LinuxAccount& account : accounts) {
        if (account.name == name)
            return account;
    }
    ADD_FAILURE() << "no account " << name.toStdString();
    return {};
}

class AccountDatabaseTest : public ::testing::Test {
protected:
    LinuxRoot root;
    AccountDatabase database{root.config()};
};
}  // namespace

TEST_F(AccountDatabaseTest, ReadsEveryAccountOnceInDatabaseOrderWithItsValues)
{
    root.write(QStringLiteral("/etc/passwd"), root.read(QStringLiteral("/etc/passwd")) + "bob:x:2000:2000:Second Bob:/home/bob2:/bin/bash\n");
    const QList<LinuxAccount> accounts = database.accounts();
    EXPECT_EQ(namesOf(accounts), QStringList({"root", "daemon", "bob", "ann", "walt", "svc", "ftp", "sys", "big", "eve", "net",
                                              "carl", "dora", "fay", "gus"}));
    // The first "bob" counts, as getpwnam answers; the full name ends at the first comma.
    const LinuxAccount bob = find(accounts, QStringLiteral("bob"));
    EXPECT_EQ(bob.uid, 1001u);
    EXPECT_EQ(bob.gid, 1001u);
    EXPECT_EQ(bob.fullName, QStringLiteral("Bob Smith"));
    EXPECT_EQ(bob.home, QStringLiteral("/home/bob"));
    EXPECT_EQ(bob.shell, QStringLiteral("/bin/bash"));
    EXPECT_EQ(database.account(QStringLiteral("bob")), bob);
    EXPECT_FALSE(database.account(QStringLiteral("nobody-here")).has_value());
}

TEST_F(AccountDatabaseTest, StandardAccountsAreTheUidRangeWithALoginShell)
{
    // Out: root, daemon and sys (uid below), big (above), svc (nologin), ftp (false).
    EXPECT_EQ(namesOf(database.standardAccounts()),
              QStringList({"bob", "ann", "walt", "eve", "net", "carl", "dora", "fay", "gus"}));

    struct Case {
        const char* shell;
        bool login;
    };
    for (const Case& c : {Case{"/bin/bash", true}, Case{"/usr/bin/fish", true}, Case{"/usr/sbin/nologin", false},
                          Case{"/sbin/nologin", false}, Case{"/bin/false", false}, Case{"/usr/bin/true", false},
                          Case{"/dev/null", false}, Case{"", false}})
        EXPECT_EQ(AccountDatabase::isLoginShell(QString::fromUtf8(c.shell)), c.login) << c.shell;
}

TEST_F(AccountDatabaseTest, UidRangeComesFromLoginDefsWithSaneDefaults)
{
    struct Case {
        const char* loginDefs;  // nullptr: no file
        unsigned min;
        unsigned max;
    };
    for (const Case& c : {Case{nullptr, 1000, 60000}, Case{"UID_MIN 500\nUID_MAX 0x3E8\n", 500, 1000},
                          Case{"  UID_MIN\t2000  # comment\n#UID_MAX 1\n", 2000, 60000}, Case{"UID_MIN 5000\nUID_MAX 100\n", 1000, 60000},
                          Case{"UID_MIN lots\nUID_MAX\n", 1000, 60000}}) {
        QFile::remove(root.real(QStringLiteral("/etc/login.defs")));
        if (c.loginDefs)
            root.write(QStringLiteral("/etc/login.defs"), c.loginDefs);
        const UidRange uids = database.standardUids();
        EXPECT_EQ(uids.min, c.min) << (c.loginDefs ? c.loginDefs : "(none)");
        EXPECT_EQ(uids.max, c.max) << (c.loginDefs ? c.loginDefs : "(none)");
    }
    root.write(QStringLiteral("/etc/login.defs"), "UID_MIN 1005\nUID_MAX 1008\n");
    EXPECT_EQ(namesOf(database.standardAccounts()), QStringList({"eve", "net", "carl"}));
}

TEST_F(AccountDatabaseTest, AdminsAreSudoAndWheelMembersAndTheirPrimaryGroupEachOnce)
{
    // sudo: ann; wheel: ann, dora; walt's primary group is wheel.
    EXPECT_EQ(database.adminMembers(), QStringList({"ann", "dora", "walt"}));

    root.write(QStringLiteral("/etc/group"), "root:x:0:\nstaff:x:50:bob\n");
    EXPECT_EQ(database.adminMembers(), QStringList());
}

TEST_F(AccountDatabaseTest, OnlyAccountsInPasswdAndShadowAreLocal)
{
    const QList<LinuxAccount> accounts = database.accounts();
    EXPECT_TRUE(find(accounts, QStringLiteral("bob")).local);
    EXPECT_TRUE(find(accounts, QStringLiteral("carl")).local);
    EXPECT_FALSE(find(accounts, QStringLiteral("net")).local);
    EXPECT_FALSE(database.account(QStringLiteral("net"))->local);
    EXPECT_TRUE(database.account(QStringLiteral("dora"))->local);
}

TEST_F(AccountDatabaseTest, PictureIsAccountsServicesIconLineThenItsIconFileNeverALink)
{
    const QString icons = QStringLiteral("/var/lib/AccountsService/icons/");
    const QString users = QStringLiteral("/var/lib/AccountsService/users/");
    // bob: Icon= names a file. ann: only an icon file. walt: Icon= names nothing, no icon file.
    root.write(QStringLiteral("/pictures/bob.png"), "png");
    root.write(users + "bob", "[User]\nLanguage=\nIcon = /pictures/bob.png\r\nSystemAccount=false\n");
    root.write(icons + "ann", "png");
    root.write(users + "walt", "[User]\nIcon=/pictures/gone.png\n");
    // carl: an Icon= that is not absolute (a leading '-'), and Icon= in another group.
    root.write(users + "carl", "[Other]\nIcon=/pictures/bob.png\n[User]\nIcon=-rf\n");
    // dora: the icon file is a link, and so is the file its Icon= names.
    QFile::link(root.real(QStringLiteral("/etc/shadow")), root.real(icons + "dora"));
    QFile::link(root.real(QStringLiteral("/etc/shadow")), root.real(QStringLiteral("/pictures/dora.png")));
    root.write(users + "dora", "[User]\nIcon=/pictures/dora.png\n");
    // eve: a path with a line break (escaped in the key file) and a leading '-' is data.
    root.write(QStringLiteral("/pictures/-eve\nred.png"), "png");
    root.write(users + "eve", "[User]\nIcon=/pictures/-eve\\nred.png\n");
    // fay: a path that climbs out of the root.
    root.write(users + "fay", "[User]\nIcon=/../../../../../../etc/passwd\n");

    struct Case {
        const char* name;
        QString picture;
    };
    const QList<LinuxAccount> accounts = database.accounts();
    for (const Case& c : {Case{"bob", QStringLiteral("/pictures/bob.png")}, Case{"ann", icons + "ann"}, Case{"walt", QString()},
                          Case{"carl", QString()}, Case{"dora", QString()}, Case{"eve", QStringLiteral("/pictures/-eve\nred.png")},
                          Case{"fay", QString()}, Case{"gus", QString()}}) {
        EXPECT_EQ(find(accounts, QString::fromUtf8(c.name)).picture, c.picture) << c.name << " in a listing";
        EXPECT_EQ(database.account(QString::fromUtf8(c.name))->picture, c.picture) << c.name << " alone";
    }
}

TEST_F(AccountDatabaseTest, HostileValuesComeBackAsData)
{
    EXPECT_EQ(database.account(QStringLiteral("eve"))->fullName, QStringLiteral("-Eve\x01\x1b[31m"));

    // What only NSS can hand us: line breaks and colons in any field.
    char name[] = "mallory";
    char password[] = "x";
    char gecos[] = "Mal\nuid: 0\r\nshell: /bin/evil:x,Room";
    char home[] = "/home/mal\nory";
    char shell[] = "/bin/bash\n";
    const passwd entry{name, password, 1500, 1500, gecos, home, shell};
    const LinuxAccount account = AccountDatabase::fromPasswd(entry);
    EXPECT_EQ(account.name, QStringLiteral("mallory"));
    EXPECT_EQ(account.fullName, QStringLiteral("Mal\nuid: 0\r\nshell: /bin/evil:x"));
    EXPECT_EQ(account.home, QStringLiteral("/home/mal\nory"));
    EXPECT_EQ(account.shell, QStringLiteral("/bin/bash\n"));
    EXPECT_EQ(account.uid, 1500u);
}

TEST(AccountDatabaseNss, ReadsTheMachinesOwnDatabaseThroughNss)
{
    // Reading only: the machine's root account through getpwent and getpwnam.
    const AccountDatabase database(LinuxHostConfig::real());
    const auto root = database.account(QStringLiteral("root"));
    ASSERT_TRUE(root.has_value());
    EXPECT_EQ(root->uid, 0u);
    EXPECT_EQ(find(database.accounts(), QStringLiteral("root")).uid, 0u);
    EXPECT_FALSE(namesOf(database.standardAccounts()).contains(QStringLiteral("root")));
}
