// The real PAM account stage with the package's own profile line, read from
// packaging/pam-configs/nightfold, and the list written as the host writes it:
// a service file in a private folder (pam_start_confdir), never /etc/pam.d.
#include "linux_host/LockedUsersList.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <security/pam_appl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// No questions are answered: the account stage asks none.
int noConversation(int, const pam_message**, pam_response**, void*) { return PAM_CONV_ERR; }

// The profile's Account lines, each as a service file line.
QByteArray accountLines(const QByteArray& profile)
{
    QByteArray lines;
    bool inAccount = false;
    for (const QByteArray& line : profile.split('\n')) {
        if (!line.startsWith('\t') && !line.startsWith(' ')) {
            inAccount = line.trimmed() == "Account:";
            continue;
        }
        if (inAccount && !line.trimmed().isEmpty())
            lines += "account " + line.trimmed() + '\n';
    }
    return lines;
}

class PamAccountStageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        QFile profile(QStringLiteral(NIGHTFOLD_PAM_PROFILE));
        ASSERT_TRUE(profile.open(QIODevice::ReadOnly));
        QByteArray lines = accountLines(profile.readAll());
        ASSERT_TRUE(lines.contains("pam_listfile.so")) << lines.toStdString();
        ASSERT_TRUE(lines.contains(" file=/var/lib/nightfold/locked-users ")) << lines.toStdString();
        lines.replace("/var/lib/nightfold/locked-users", QFile::encodeName(list()));
        // What the rest of the stack would grant: the profile's line alone decides.
        lines += "account required pam_permit.so\n";
        QDir().mkpath(folder.filePath(QStringLiteral("pam")));
        QFile service(folder.filePath(QStringLiteral("pam/nightfold-test")));
        ASSERT_TRUE(service.open(QIODevice::WriteOnly));
        service.write(lines);
        ::mkdir(QFile::encodeName(folder.filePath(QStringLiteral("host"))).constData(), 0700);
    }

    QString list() const { return folder.filePath(QStringLiteral("host/locked-users")); }

    void writeList(const QStringList& names)
    {
        const int host = ::open(QFile::encodeName(folder.filePath(QStringLiteral("host"))).constData(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(host, 0);
        QString error;
        EXPECT_TRUE(LockedUsersList::bringInLine(host, names, &error)) << error.toStdString();
        ::close(host);
    }

    // PAM_SUCCESS, or why the account stage refused.
    int accountStage(const QString& user) const
    {
        const pam_conv conversation{noConversation, nullptr};
        pam_handle_t* handle = nullptr;
        const QByteArray confdir = QFile::encodeName(folder.filePath(QStringLiteral("pam")));
        const int started = pam_start_confdir("nightfold-test", user.toUtf8().constData(), &conversation, confdir.constData(), &handle);
        if (started != PAM_SUCCESS)
            return -1;
        const int result = pam_acct_mgmt(handle, PAM_SILENT);
        pam_end(handle, result);
        return result;
    }

    QTemporaryDir folder;
};
}  // namespace

TEST_F(PamAccountStageTest, ListedUsersAreRefusedAndEveryoneElsePasses)
{
    writeList({QStringLiteral("bob"), QStringLiteral("net"), QStringLiteral("bob\nann"), QStringLiteral("-")});
    const struct {
        const char* user;
        bool refused;
    } cases[] = {
        {"bob", true},  {"net", true},
        {"bobby", false}, {"bo", false},  // names are whole lines, never parts of them
        {"ann", false},                   // a name with a line break never became her line
        {"-", false},     {"root", false}, {"alice", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(accountStage(QString::fromLatin1(c.user)), c.refused ? PAM_AUTH_ERR : PAM_SUCCESS) << c.user;

    // Unlocked: let in at once.
    writeList({QStringLiteral("net")});
    EXPECT_EQ(accountStage(QStringLiteral("bob")), PAM_SUCCESS);
    EXPECT_EQ(accountStage(QStringLiteral("net")), PAM_AUTH_ERR);
}

// Errors must neither let a locked user in nor lock everyone out: without a
// list nobody is refused by it; a list PAM will not trust (writable by others)
// refuses everyone, so the host replaces such a file with a private one.
TEST_F(PamAccountStageTest, ErrorsAroundTheListNeitherLetInNorLockOut)
{
    EXPECT_EQ(accountStage(QStringLiteral("alice")), PAM_SUCCESS) << "no list yet";
    writeList({});
    EXPECT_FALSE(QFile::exists(list())) << "an empty list makes no file";
    EXPECT_EQ(accountStage(QStringLiteral("bob")), PAM_SUCCESS);

    writeList({QStringLiteral("bob")});
    ::chmod(QFile::encodeName(list()).constData(), 0666);
    EXPECT_EQ(accountStage(QStringLiteral("alice")), PAM_AUTH_ERR) << "pam_listfile distrusts a list others may write";
    writeList({QStringLiteral("bob")});
    EXPECT_EQ(accountStage(QStringLiteral("alice")), PAM_SUCCESS);
    EXPECT_EQ(accountStage(QStringLiteral("bob")), PAM_AUTH_ERR);
}
