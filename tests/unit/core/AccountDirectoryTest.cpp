/*
 * Tests how GetUsers and UserClass turn directory output into accounts, with a fake shell
 * answering niutil commands from a listing and per-account records kept in the fixture. GetUsers
 * lists the accounts, reads the record of each safe name, holds back damaged, unreadable,
 * case-twin and mismatched accounts, and picks out standard ones. UserClass parses a record into
 * fields and a case-blind PropertyList, and falls back through picture sources. Each test fills
 * listing and records before constructing GetUsers, since its construction issues the commands.
 */
#include "model/GetUsers.h"
#include "model/UserClass.h"
#include "platform/SystemPaths.h"
#include "tests/support/CoreFixture.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

namespace {
class AccountDirectoryTest : public CoreFixture {
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        // The list command answers with whatever listing holds at call time, so tests may fill it
        // after SetUp.
        shell.answer(QStringLiteral("niutil -list . /users"), [this](const QString&) { return listing; });
        const QString read = QStringLiteral("niutil -read . /users/");
        // Read commands are matched by prefix; the lambda strips it and returns the record stored
        // under the remaining name, or an empty string for a name with no record.
        shell.answer(read, [this, read](const QString& line) { return records.value(line.mid(read.size())); });
    }
    void TearDown() override
    {
        // The application picture hook is static state on UserClass, so it is cleared before the
        // next test runs.
        UserClass::setApplicationPicture({});
        CoreFixture::TearDown();
    }

    // Lists the accounts in this order, each answering with its record.
    void directory(const QList<QPair<QString, QString>>& accounts)
    {
        for (int i = 0; i < accounts.size(); ++i) {
            // Each account gets a line like "501 bob", numbered upward from 501 in the given
            // order.
            listing += QStringLiteral("%1 %2\n").arg(501 + i).arg(accounts[i].first);
            records.insert(accounts[i].first, accounts[i].second);
        }
    }
    static QString withShell(const QString& name, const QString& shell)
    {
        // A null shell leaves out the shell line, while an empty one writes "shell: " with nothing
        // after it, which is how noshell and emptyshell differ.
        return QStringLiteral("name: %1\n").arg(name) + (shell.isNull() ? QString() : QStringLiteral("shell: %1\n").arg(shell));
    }
    static QStringList names(const QList<std::shared_ptr<UserClass>>& accounts)
    {
        QStringList result;
        for (const auto& account : accounts)
            result << account->Name;
        return result;
    }
    // Encodes a solid-colour image as PNG in memory and stores the bytes with writeSystemFile at
    // the given path.
    void writePicture(const QString& systemPath, QSize size, QColor colour)
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(colour);
        QBuffer png;
        png.open(QIODevice::WriteOnly);
        image.save(&png, "PNG");
        writeSystemFile(systemPath, png.data());
    }

    // listing and records make up the fake directory: the text of the list command and each name's
    // read answer.
    QString listing;
    QHash<QString, QString> records;
};

struct RecordCase {
    const char* record;
    // Pointer to the UserClass string field a case checks, read back with .* in the loop.
    QString UserClass::*field;
    const char* expected;
};
}  // namespace

TEST_F(AccountDirectoryTest, RecordLinesFillTheFields)
{
    // Keys match in any case and split at the first colon; leading whitespace of a value is
    // dropped but trailing kept, home gains a slash (an empty home becomes "/"), and a key with a
    // leading space matches nothing, so Name stays empty.
    const RecordCase cases[] = {
        {"home: /Users/bob", &UserClass::Home, "/Users/bob/"},
        {"home: /Users/bob/", &UserClass::Home, "/Users/bob/"},
        {"home:", &UserClass::Home, "/"},
        {"home:   ", &UserClass::Home, "/"},
        {"realname: Bob Smith  ", &UserClass::RealName, "Bob Smith  "},
        {"name: bob robert", &UserClass::Name, "bob robert"},
        {"NAME: bob", &UserClass::Name, "bob"},
        {" name: bob", &UserClass::Name, ""},
        {"shell:/bin/zsh", &UserClass::Shell, "/bin/zsh"},
        {"name: bob\r\nshell: /bin/bash\r\n", &UserClass::Shell, "/bin/bash"},
        {"name: bob\rshell: /bin/tcsh\r", &UserClass::Shell, "/bin/tcsh"},
        {"picture: /Library/User Pictures/a:b.tif", &UserClass::Picture, "/Library/User Pictures/a:b.tif"},
        {"hint: \tcat", &UserClass::PasswordHint, "cat"},
        {"uid: 501\ngid: 20", &UserClass::UID, "501"},
        {"uid: 501\ngid: 20", &UserClass::GID, "20"},
        // A line that begins with a tab goes on with the value before it, its line end kept.
        {"picture: /Users/bob/a\n\tb.tif\nshell: /bin/bash", &UserClass::Picture, "/Users/bob/a\nb.tif"},
        {"picture: a\r\n\tb\r\tc\n\t\td\nshell: /bin/bash", &UserClass::Picture, "a\r\nb\rc\n\td"},
        {"picture: Eagle.tif\n\tshell: /usr/bin/false\nshell: /bin/bash", &UserClass::Shell, "/bin/bash"},
        {"realname: Bob\n\t\n\t", &UserClass::RealName, "Bob\n\n"},
    };
    // In the continuation cases one leading tab is removed per line, so "\t\td" adds "\td", and a
    // continued "\tshell: ..." stays part of the picture value, leaving Shell to the later real
    // line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        const UserClass account(QString::fromUtf8(c.record));
        EXPECT_EQ(account.*c.field, QString::fromUtf8(c.expected));
        // None of these records is damaged, line ends in \r and \r\n included.
        EXPECT_EQ(account.Damage, QString());
    }
}

// No value may stand for another property: a key that occurs twice (in any
// case) cannot be told from a forged line, so the record is damaged; the
// first value stays, and nothing acts on it.
TEST_F(AccountDirectoryTest, ARecordWhoseLinesCouldStandForOthersIsDamaged)
{
    // The reported key is the later spelling, and two lines without a colon both count as the
    // empty key.
    const struct {
        const char* record;
        const char* damage;
    } cases[] = {
        {"name: bob\nshell: /bin/bash\nshell: /usr/bin/false", "the key \"shell\" occurs twice"},
        {"name: bob\nshell: /bin/bash\nShell: /usr/bin/false", "the key \"Shell\" occurs twice"},
        {"\tshell: /bin/bash\nname: bob", "a continued value follows no property"},
        {"name: bob\nno colon\nnor here", "the key \"\" occurs twice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        const UserClass account(QString::fromUtf8(c.record));
        EXPECT_EQ(account.Damage, QString::fromUtf8(c.damage));
        // Even a damaged record keeps its first name value filled in.
        EXPECT_EQ(account.Name, QStringLiteral("bob"));
    }
    EXPECT_EQ(UserClass(QStringLiteral("name: bob\nshell: /bin/bash\nshell: /usr/bin/false")).Shell, QStringLiteral("/bin/bash"));
}

// Listed accounts that cannot be managed this time: none of them is among
// the records, and each is said once.
TEST_F(AccountDirectoryTest, DamagedUnreadableAndCaseTwinAccountsAreHeld)
{
    directory({
        {QStringLiteral("bob"), withShell(QStringLiteral("bob"), QStringLiteral("/bin/bash")) + QStringLiteral("Shell: /usr/bin/false\n")},
        {QStringLiteral("carol"), QStringLiteral("niutil: can't open directory /users/carol: No such directory\n")},
        {QStringLiteral("dave"), withShell(QStringLiteral("dave"), QStringLiteral("/bin/bash"))},
        {QStringLiteral("Dave"), withShell(QStringLiteral("Dave"), QStringLiteral("/bin/bash"))},
        {QStringLiteral("erin"), withShell(QStringLiteral("erin"), QStringLiteral("/bin/bash"))},
    });
    const GetUsers users;
    // Held names come in listing order, and the one good account is Get(1), so positions start at
    // 1.
    EXPECT_EQ(users.HeldNames(), QStringList({"bob", "carol", "dave", "Dave"}));
    ASSERT_EQ(users.Count(), 1);
    EXPECT_EQ(users.Get(1)->Name, QStringLiteral("erin"));
    // Case twins are not even read.
    EXPECT_FALSE(shell.commands.contains(QStringLiteral("niutil -read . /users/dave")));
    // One log line per held account, with a case-twin pair sharing a single line that names both.
    EXPECT_EQ(debugLog, QStringList({
                            "The directory record of \"bob\" is damaged (the key \"Shell\" occurs twice); the account is left as it is.",
                            "The directory record of \"carol\" cannot be read; the account is left as it is.",
                            "The accounts \"dave\" and \"Dave\" differ only in case; neither is managed.",
                        }));
}

TEST_F(AccountDirectoryTest, PropertiesHoldEveryLine)
{
    // Four lines give four entries, because name and NAMES are different words and the colonless
    // line sits under the empty key; GetValue matches in any case, keeps trailing spaces and gives
    // a null string for an absent key.
    const UserClass account(QStringLiteral("name: bob\nauthentication_authority: ;ShadowHash; \nno colon here\nNAMES: robert"));
    EXPECT_EQ(account.GetValue(QStringLiteral("Names")), QStringLiteral("robert"));
    EXPECT_EQ(account.GetValue(QStringLiteral("AUTHENTICATION_AUTHORITY")), QStringLiteral(";ShadowHash; "));
    EXPECT_EQ(account.GetValue(QStringLiteral("missing")), QString());
    ASSERT_TRUE(account.Properties);
    EXPECT_TRUE(account.Properties->has(QString()));  // the line without a colon
    EXPECT_EQ(account.Properties->entries().size(), 4);
}

// Short records are searched in place, long ones through an index: the same
// case-blind answers on both sides of the change, for keys set before it too.
TEST_F(AccountDirectoryTest, LongAndShortPropertyListsFindKeysAlike)
{
    for (const int keys : {3, 16, 17, 60}) {
        SCOPED_TRACE(keys);
        PropertyList list;
        for (int i = 0; i < keys; ++i)
            EXPECT_TRUE(list.add(QStringLiteral("Key%1").arg(i), QStringLiteral("v%1").arg(i)));
        // A non-ASCII capital checks that case folding reaches beyond ASCII letters.
        EXPECT_TRUE(list.add(QStringLiteral("\u00C4rger"), QStringLiteral("umlaut")));
        // add refuses a key already present in any case and returns false, so v0 survives and the
        // entry count does not grow.
        EXPECT_FALSE(list.add(QStringLiteral("KEY0"), QStringLiteral("again")));
        // set on a present key changes its value in place, while set on an absent key appends,
        // which is why the entries end at keys + 2.
        list.set(QStringLiteral("kEy1"), QStringLiteral("changed"));
        list.set(QStringLiteral("new"), QStringLiteral("appended"));
        EXPECT_EQ(list.valueOr(QStringLiteral("key0")), QStringLiteral("v0"));
        EXPECT_EQ(list.valueOr(QStringLiteral("KEY1")), QStringLiteral("changed"));
        EXPECT_EQ(list.valueOr(QStringLiteral("\u00E4RGER")), QStringLiteral("umlaut"));
        EXPECT_EQ(list.value(QStringLiteral("NEW")), QStringLiteral("appended"));
        EXPECT_EQ(list.valueOr(QStringLiteral("key%1").arg(keys - 1)), QStringLiteral("v%1").arg(keys - 1));
        EXPECT_FALSE(list.has(QStringLiteral("key%1").arg(keys)));
        EXPECT_EQ(list.entries().size(), keys + 2);
        EXPECT_EQ(list.entries().constFirst().first, QStringLiteral("Key0"));  // the key as first written
    }
}

TEST_F(AccountDirectoryTest, ListingReadsEveryNamedAccountInOrder)
{
    // Only bob and carol are read: carol's extra spaces and \r\n are trimmed, while the line
    // without a space, the empty line and the rest after "503" yield no read command.
    listing = QStringLiteral("501 bob\nnoblank\r\n502   carol  \r\n\n503 \r504\tdave\n");
    records.insert(QStringLiteral("bob"), withShell(QStringLiteral("bob"), QStringLiteral("/bin/bash")));
    records.insert(QStringLiteral("carol"), withShell(QStringLiteral("carol"), QStringLiteral("/bin/zsh")));
    const GetUsers users;
    EXPECT_EQ(shell.commands,
              QStringList({"niutil -list . /users", "niutil -read . /users/bob", "niutil -read . /users/carol"}));
    ASSERT_EQ(users.Count(), 2);
    EXPECT_EQ(users.Get(1)->Name, QStringLiteral("bob"));
    EXPECT_EQ(users.Get(2)->Name, QStringLiteral("carol"));
    // Positions outside 1 to Count, zero and negatives included, give nullptr.
    for (const int outside : {0, 3, -1})
        EXPECT_EQ(users.Get(outside), nullptr) << outside;
}

TEST_F(AccountDirectoryTest, UnsafeNamesNeverReachACommandLine)
{
    // Shell metacharacters, spaces, non-ASCII letters, a leading dash and dot-only names are each
    // dropped before any read; the good name shows that dots, underscores, digits and hyphens
    // pass.
    const QStringList unsafe = {"bob; rm -rf /", "$(x)", "a b", "jürgen", "-rf", "..", ".", "`id`", "bob\\", "x|y", "bob'"};
    for (const QString& name : unsafe)
        listing += QStringLiteral("600 ") + name + QLatin1Char('\n');
    directory({{QStringLiteral("ok.name_1-2"), withShell(QStringLiteral("ok.name_1-2"), QStringLiteral("/bin/bash"))}});
    const GetUsers users;
    EXPECT_EQ(shell.commands, QStringList({"niutil -list . /users", "niutil -read . /users/ok.name_1-2"}));
    EXPECT_EQ(users.Count(), 1);
}

TEST_F(AccountDirectoryTest, StandardAccountsHaveALoginShellAndASafeNameAndAreNotRoot)
{
    // Of the ten listed accounts only bob and nulla are standard: a missing or empty shell, a
    // false shell in any case, or /dev/null rules an account out.
    directory({
        {QStringLiteral("bob"), withShell(QStringLiteral("bob"), QStringLiteral("/bin/bash"))},
        {QStringLiteral("noshell"), withShell(QStringLiteral("noshell"), QString())},
        {QStringLiteral("emptyshell"), withShell(QStringLiteral("emptyshell"), QString(""))},
        {QStringLiteral("daemon"), withShell(QStringLiteral("daemon"), QStringLiteral("/usr/bin/false"))},
        {QStringLiteral("shouty"), withShell(QStringLiteral("shouty"), QStringLiteral("/bin/FALSE"))},
        {QStringLiteral("nobody"), withShell(QStringLiteral("nobody"), QStringLiteral("/dev/null"))},
        {QStringLiteral("root"), withShell(QStringLiteral("root"), QStringLiteral("/bin/sh"))},
        {QStringLiteral("Root"), withShell(QStringLiteral("Root"), QStringLiteral("/bin/sh"))},
        {QStringLiteral("renamed"), withShell(QStringLiteral("bob;reboot"), QStringLiteral("/bin/bash"))},
        {QStringLiteral("nulla"), withShell(QStringLiteral("nulla"), QStringLiteral("/bin/zsh"))},
    });
    const GetUsers users;
    // root and Root differ only in case, and "renamed" reads as another account: none is read as a record.
    EXPECT_EQ(users.Count(), 7);
    EXPECT_EQ(users.HeldNames(), QStringList({"root", "Root", "renamed"}));
    QList<std::shared_ptr<UserClass>> standard{std::make_shared<UserClass>(QStringLiteral("name: kept"))};
    users.FetchStandardUsers(standard);
    EXPECT_EQ(names(standard), QStringList({"kept", "bob", "nulla"}));  // appended, not replaced
}

TEST_F(AccountDirectoryTest, TruncatedNameIsTheFirstEightCharacters)
{
    // Truncation counts code points, so the emoji's two UTF-16 units count once: "a😀bcdefghij"
    // keeps a, the emoji and six more letters.
    const QPair<QString, QString> cases[] = {
        {"bob", "bob"}, {"abcdefgh", "abcdefgh"}, {"administrator", "administ"}, {"", ""}, {"a😀bcdefghij", "a😀bcdefg"},
    };
    for (const auto& [name, expected] : cases) {
        UserClass account;
        account.Name = name;
        EXPECT_EQ(account.truncatedName(), expected) << name.toStdString();
    }
}

TEST_F(AccountDirectoryTest, PictureFallsBackInOrder)
{
    const QString own = QStringLiteral("/Library/User Pictures/Animals/Cat.png");
    // With picture pointing here, the account draws its old_picture instead, and Picture becomes
    // that path.
    const QString stamped = QStringLiteral("/Library/Application Support/Nightfold/User Pictures/bob.tif");
    // The blank picture comes from the program folder and is written or removed anew for each
    // case.
    const QString blank = SystemPaths::programFolder() + QStringLiteral("/Images/BlankUser.pict");
    const QString notAnImage = QStringLiteral("/Library/User Pictures/notes.png");
    writePicture(own, {100, 60}, Qt::red);
    writePicture(stamped, {48, 48}, Qt::blue);
    writeSystemFile(notAnImage, "not an image");
    // Image the application hook returns; its size and colour tell it apart from the picture
    // files.
    const QImage hook = [] {
        QImage image(128, 128, QImage::Format_RGB32);
        image.fill(Qt::yellow);
        return image;
    }();

    struct Case {
        const char* what;
        QString picture;
        bool blankExists;
        bool applicationPicture;
        QSize size;
        QColor colour;
    };
    // Own and stamped pictures win even over the hook and are scaled to 48 by 48; missing, absent
    // or unreadable ones fall to the hook if set, otherwise to the blank, also 48 square; with no
    // blank a 1 by 1 image results, and only the hook's image comes back unscaled.
    const Case cases[] = {
        {"own picture", own, true, true, {48, 48}, Qt::red},
        {"stamped copy draws the original", stamped, true, false, {48, 48}, Qt::red},
        {"missing picture", QStringLiteral("/nowhere.png"), true, false, {48, 48}, Qt::green},
        {"no picture", QString(), true, false, {48, 48}, Qt::green},
        {"not an image", notAnImage, true, false, {48, 48}, Qt::green},
        {"nothing at all", notAnImage, false, false, {1, 1}, {}},
        {"settings application", notAnImage, true, true, {128, 128}, Qt::yellow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing the blank through SystemPaths::resolve lets each case decide afresh whether it
        // exists.
        QFile::remove(SystemPaths::resolve(blank));
        if (c.blankExists)
            writePicture(blank, {20, 20}, Qt::green);
        // nullptr clears the hook; the lambda captures hook by reference, and hook lives on past
        // every case.
        UserClass::setApplicationPicture(c.applicationPicture ? std::function<QImage()>([&hook] { return hook; }) : nullptr);
        // old_picture always names the own picture, so only the stamped case draws through it.
        UserClass account(QStringLiteral("name: bob\npicture: %1\nold_picture: %2\n").arg(c.picture, own));

        const QImage picture = account.GetPicture();
        EXPECT_EQ(picture.size(), c.size);
        // The 1 by 1 result carries no colour to check, which the case marks with an invalid
        // QColor.
        if (c.colour.isValid()) {
            EXPECT_EQ(QColor(picture.pixel(picture.width() / 2, picture.height() / 2)), c.colour);
        }
        EXPECT_EQ(account.Picture, c.picture == stamped ? own : c.picture);
    }
    EXPECT_TRUE(shell.commands.isEmpty());  // the directory is never touched
}

TEST_F(AccountDirectoryTest, ScaledPictureIs32By32)
{
    const QString own = QStringLiteral("/Library/User Pictures/Cat.png");
    writePicture(own, {100, 60}, Qt::red);
    for (const QString& picture : {own, QStringLiteral("/nowhere.png")}) {
        UserClass account(QStringLiteral("picture: ") + picture);
        const QImage scaled = account.ScaledPicture();
        // The result is 32 square whatever the source; for the missing file only the size is
        // checked.
        EXPECT_EQ(scaled.size(), QSize(32, 32));
        if (picture == own) {
            EXPECT_EQ(QColor(scaled.pixel(16, 16)), QColor(Qt::red));
        }
    }
}
