// Accounts of a network directory that lists nothing (LDAP or SSSD with
// enumeration off): the users with rules, and those locked by us, are found by
// name, and a directory account is locked and unlocked through the list of
// locked users alone.
#include "linux_host/LinuxHost.h"
#include "model/SettingsLayout.h"
#include "model/SettingsStream.h"
#include "tests/unit/linux/LinuxRootFixture.h"

#include <QFile>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace {
// Writes user records field by field, as the file's layout has them.
struct RecordWriter {
    SettingsWriter& out;
    void text(const QString& value) { out.writeText(value); }
    void flag(bool value) { out.writeFlag(value); }
    void number(double value) { out.writeNumber(value); }
    void integer(int value) { out.writeNumber(value); }
    void byte(int value) { out.writeByte(quint8(value)); }
    void moment(const LocalDateTime&, bool) { out.writeNumber(0); }
    void schedule(SettingsLayout::ScheduleRecord& record) { SettingsLayout::scheduleRecord(*this, record); }
};

QByteArray settingsFileFor(const QStringList& names)
{
    QByteArray bytes;
    SettingsWriter out(bytes);
    RecordWriter io{out};
    out.writeNumber(0);
    out.writeNumber(names.size());
    for (const QString& name : names) {
        SettingsLayout::UserRecord record;
        record.Name = name;
        SettingsLayout::userRecord(io, record);
    }
    return bytes;
}

class DirectoryAccountsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(::geteuid(), 0u) << "These tests lock accounts of a passwd database in a temporary folder with the real "
                                      "shadow tools (usermod --prefix), which need root. Run the unit tests as root, as CI does.";
        config.listsAccounts = false;
        host = std::make_unique<LinuxHost>(config);
    }

    QString listing() { return host->answer(Request::Shell{Request::ListAccounts{}}); }

    LinuxRoot root;
    LinuxHostConfig config = root.config();  // no bus: nobody is logged in
    std::unique_ptr<LinuxHost> host;
};
}  // namespace

TEST_F(DirectoryAccountsTest, UsersWithRulesAreFoundByNameWhenTheDirectoryListsNothing)
{
    EXPECT_EQ(listing(), QString());

    // Rules for a local and a directory account, for one that does not exist,
    // for root and for a name that differs only in case.
    root.write(QStringLiteral("/etc/nightfold.conf"),
               settingsFileFor({QStringLiteral("net"), QStringLiteral("bob"), QStringLiteral("ghost"), QStringLiteral("root"),
                                QStringLiteral("BOB")}),
               0600);
    EXPECT_EQ(listing(), QStringLiteral("1007    net\n1001    bob\n"));
    EXPECT_TRUE(host->answer(Request::Shell{Request::ReadAccount{QStringLiteral("net")}}).contains(QStringLiteral("realname: Network Nell\n")));

    // A damaged file gives the names read before the damage: here bob's record
    // ends three bytes into the length of his name.
    QByteArray damaged = settingsFileFor({QStringLiteral("net"), QStringLiteral("bob")});
    damaged.chop(155);
    root.write(QStringLiteral("/etc/nightfold.conf"), damaged, 0600);
    EXPECT_EQ(listing(), QStringLiteral("1007    net\n"));
}

TEST_F(DirectoryAccountsTest, ADirectoryAccountIsLockedByTheListAndFoundAgainToBeGivenBack)
{
    const QByteArray shadowBefore = root.read(QStringLiteral("/etc/shadow"));
    root.write(QStringLiteral("/etc/nightfold.conf"), settingsFileFor({QStringLiteral("net")}), 0600);
    ASSERT_EQ(listing(), QStringLiteral("1007    net\n"));

    EXPECT_EQ(host->answer(Request::Shell{Request::CreateProperty{QStringLiteral("net"), QStringLiteral("old_authority"), {QStringLiteral(";ShadowHash;")}}}),
              QString());
    EXPECT_EQ(host->answer(Request::Shell{Request::DestroyProperty{QStringLiteral("net"), QStringLiteral("authentication_authority")}}),
              QString());
    EXPECT_EQ(root.read(QStringLiteral("/var/lib/nightfold/locked-users")), QByteArray("net\n"));
    EXPECT_EQ(root.read(QStringLiteral("/etc/shadow")), shadowBefore);
    EXPECT_FALSE(host->answer(Request::Shell{Request::ReadAccount{QStringLiteral("net")}}).contains(QStringLiteral("authentication_authority")));

    // Its rules gone, the locked account is still listed, so the pass gives it back.
    root.write(QStringLiteral("/etc/nightfold.conf"), settingsFileFor({}), 0600);
    ASSERT_EQ(listing(), QStringLiteral("1007    net\n"));
    EXPECT_EQ(host->answer(Request::Shell{Request::CreateProperty{QStringLiteral("net"), QStringLiteral("authentication_authority"), {QStringLiteral(";ShadowHash;")}}}),
              QString());
    EXPECT_EQ(root.read(QStringLiteral("/var/lib/nightfold/locked-users")), QByteArray());
    EXPECT_TRUE(host->answer(Request::Shell{Request::ReadAccount{QStringLiteral("net")}}).contains(QStringLiteral("authentication_authority: ;ShadowHash;\n")));
    EXPECT_EQ(listing(), QString());
}
