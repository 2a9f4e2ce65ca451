// The niutil texts the Linux host answers with, read back by the system's own
// reader (UserClass): a hostile value can never become another key.
#include "linux_host/AccountRecordText.h"
#include "model/UserClass.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {
// The reference account. Its values appear word for word in the expected record texts below.
LinuxAccount bob()
{
    return LinuxAccount{.name = QStringLiteral("bob"),
                        .uid = 1001,
                        .gid = 1001,
                        .fullName = QStringLiteral("Bob Smith"),
                        .home = QStringLiteral("/home/bob"),
                        .shell = QStringLiteral("/bin/bash"),
                        .picture = QStringLiteral("/var/lib/AccountsService/icons/bob"),
                        .local = true};
}
}  // namespace

TEST(AccountRecordText, ReadPrintsTheRecordTheSystemExpects)
{
    // Unlocked, with nothing stored: the keys come in a fixed order, hint is empty, the authority
    // is ;ShadowHash; and passwd is always masked.
    EXPECT_EQ(AccountRecordText::read(bob(), {}, false),
              QStringLiteral("name: bob\nrealname: Bob Smith\nuid: 1001\ngid: 1001\nhome: /home/bob\nshell: /bin/bash\n"
                             "picture: /var/lib/AccountsService/icons/bob\nhint:\nauthentication_authority: ;ShadowHash;\n"
                             "passwd: ********\n"));

    // Locked: no authentication_authority. Stored picture and hint win, the
    // rest follows in its order; stored values for the database's keys do not count.
    const StoredProperties stored = {{QStringLiteral("old_picture"), QStringLiteral("/var/lib/AccountsService/icons/bob")},
                                     {QStringLiteral("picture"), QStringLiteral("/Library/Application Support/Nightfold/User Pictures/bob")},
                                     {QStringLiteral("uid"), QStringLiteral("0")},
                                     {QStringLiteral("old_authority"), QStringLiteral(";ShadowHash;")},
                                     {QStringLiteral("hint"), QStringLiteral("the cat")},
                                     {QStringLiteral("authentication_authority"), QStringLiteral(";ShadowHash;")}};
    // Locked and with stored values. The expected text has no authentication_authority even though
    // one is stored, and uid stays 1001 despite the stored "0". The stored picture and hint
    // replace the account's own. old_picture and old_authority follow passwd in their stored
    // order.
    const QString locked = AccountRecordText::read(bob(), stored, true);
    EXPECT_EQ(locked, QStringLiteral("name: bob\nrealname: Bob Smith\nuid: 1001\ngid: 1001\nhome: /home/bob\nshell: /bin/bash\n"
                                     "picture: /Library/Application Support/Nightfold/User Pictures/bob\nhint: the cat\n"
                                     "passwd: ********\nold_picture: /var/lib/AccountsService/icons/bob\n"
                                     "old_authority: ;ShadowHash;\n"));
    // Parsing with UserClass shows that a reader finds no authority key in a locked record.
    const UserClass read(locked);
    EXPECT_FALSE(read.Properties->has(QStringLiteral("authentication_authority")));
    EXPECT_EQ(read.GetValue(QStringLiteral("old_authority")), QStringLiteral(";ShadowHash;"));
}

TEST(AccountRecordText, LineBreaksInValuesAreFoldedAndCannotForgeKeys)
{
    LinuxAccount hostile = bob();
    // Each kind of line break appears: a bare \n, a \r\n pair and a lone \r.
    hostile.fullName = QStringLiteral("Mal\nuid: 0\r\nshell: /bin/evil\rname: root");
    hostile.home = QStringLiteral("/home/x\n");
    hostile.picture = QStringLiteral("/pictures/-eve\nred.png");
    const StoredProperties stored = {{QStringLiteral("hint"), QStringLiteral("a\n\nb")}};
    const QString text = AccountRecordText::read(hostile, stored, false);

    // Every line is a key's or a continuation behind a tab.
    QStringList keys;
    // Lines that begin with a tab continue the previous value. Any other line's key is the text
    // before its first colon.
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (!line.startsWith(QLatin1Char('\t')))
            keys.append(line.section(QLatin1Char(':'), 0, 0));
    }
    EXPECT_EQ(keys, QStringList({"name", "realname", "uid", "gid", "home", "shell", "picture", "hint", "authentication_authority", "passwd"}));
    // Each break becomes a newline followed by a tab, and \r\n counts as one break, so "uid: 0"
    // can only be part of the full name.
    EXPECT_TRUE(text.contains(QStringLiteral("realname: Mal\n\tuid: 0\n\tshell: /bin/evil\n\tname: root\n")));
    // An empty line inside a value still becomes a tab-led continuation, so it cannot end the
    // record.
    EXPECT_TRUE(text.contains(QStringLiteral("hint: a\n\t\n\tb\n")));

    const UserClass read(text);
    EXPECT_EQ(read.Name, QStringLiteral("bob"));
    EXPECT_EQ(read.UID, QStringLiteral("1001"));
    EXPECT_EQ(read.Shell, QStringLiteral("/bin/bash"));
    // The folded lines are the full name's own, not keys.
    EXPECT_EQ(read.RealName, QStringLiteral("Mal\nuid: 0\nshell: /bin/evil\nname: root"));
}

TEST(AccountRecordText, ListingAndAdminGroupLeaveOutNamesTheyCannotCarry)
{
    LinuxAccount spaced = bob();
    spaced.name = QStringLiteral("bob smith");
    LinuxAccount broken = bob();
    broken.name = QStringLiteral("bob\nroot");
    LinuxAccount ann = bob();
    ann.name = QStringLiteral("ann");
    ann.uid = 1002;
    // Listing lines are the uid, four spaces and the name. Names with a blank or a line break are
    // dropped, and the rest keep their order.
    EXPECT_EQ(AccountRecordText::list({bob(), spaced, broken, ann}), QStringLiteral("1001    bob\n1002    ann\n"));

    // "x y" is dropped because members are separated by blanks.
    const QString group = AccountRecordText::adminGroup({QStringLiteral("ann"), QStringLiteral("x y"), QStringLiteral("walt")});
    EXPECT_EQ(group, QStringLiteral("name: admin\nusers: ann walt\n"));
    EXPECT_EQ(UserClass(group).GetValue(QStringLiteral("users")), QStringLiteral("ann walt"));
}
