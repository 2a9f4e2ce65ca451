// "Turn On Nightfold" on a Linux desktop: the administrator's settings
// application is not root, so the agent it installs through the root helper
// must be one it can see (and judge outdated or not) without root's rights,
// while nobody but root can change anything on the way to it and the host's
// own files stay root's alone. The privileged runs are answered by the Linux
// host below a folder of the test's own; cron and the process list are the
// test's own too, so nothing reaches the machine's.
#include "linux_host/HostStore.h"
#include "linux_host/LinuxHost.h"
#include "model/Program.h"
#include "model/SettingsFile.h"
#include "platform/Seams.h"
#include "settings_app/app/AppGlobals.h"
#include "settings_app/app/SettingsMethods.h"
#include "tests/support/linux/LinuxHostSeams.h"
#include "tests/unit/linux/LinuxRootFixture.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <grp.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// A uid and gid no account of the machine has: the administrator, not root.
constexpr uid_t kAdministrator = 54329;

const QString kShipped = QStringLiteral("/usr/lib/nightfold/NightfoldStartup");
const QString kHostFolder = QStringLiteral("/var/lib/nightfold");
const QString kStartupItems = QStringLiteral("/var/lib/nightfold/StartupItems");
const QString kInstalled = QStringLiteral("/var/lib/nightfold/StartupItems/NightfoldStartup");

// What a process that is not root found, as the bits of its exit status.
enum Found { NotInstalled = 1, Outdated = 2, ReadAPrivateFile = 4, ListedTheHostFolder = 8, Planted = 16, NotDropped = 64 };

void setMode(const QString& file, mode_t mode) { ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), mode), 0) << file.toStdString(); }
}  // namespace

class TurnOnAsAdministrator : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(geteuid(), 0u) << "These tests must run as root: the root helper's runs are answered as root.";
        // The administrator must reach the test's root as he would reach "/".
        setMode(linuxRoot.path(), 0755);
        // The package's copy, as dpkg leaves it: root's, readable by all.
        linuxRoot.write(kShipped + QStringLiteral("/NightfoldAgent"), "#!/bin/sh\nexit 0\n");
        setMode(linuxRoot.real(kShipped + QStringLiteral("/NightfoldAgent")), 0755);
        linuxRoot.write(kShipped + QStringLiteral("/Images/Warning.tiff"), "picture", 0644);
        // A crontab tool of the test's own: it keeps one crontab in a file.
        const QString store = linuxRoot.real("/crontab-store");
        linuxRoot.write("/bin/crontab",
                        QStringLiteral("#!/bin/sh\n[ \"$1\" = -u ] && shift 2\nif [ \"$1\" = -l ]; then\n"
                                       "  [ -f '%1' ] && exec cat '%1'\n  echo 'no crontab for root' >&2; exit 1\nfi\n"
                                       "exec cp \"$1\" '%1'\n").arg(store).toUtf8());
        setMode(linuxRoot.real("/bin/crontab"), 0700);
        QDir().mkpath(linuxRoot.real("/tmp"));
        QDir().mkpath(linuxRoot.real("/proc"));  // no agent of the machine's is ever stopped

        config = linuxRoot.config();
        config.crontabProgram = linuxRoot.real("/bin/crontab");
        config.procFolder = linuxRoot.real("/proc");
        host = std::make_unique<LinuxHost>(config);
        services = std::make_unique<LinuxHostSeams::Services>(*host, unknown);
        seams.emplace(Seams{.commandRunner = [this] { return std::make_unique<LinuxHostSeams::Runner>(*host, unknown); },
                            .authorization = services.get(),
                            .rootFolder = linuxRoot.path(),
                            .temporaryFolder = QStringLiteral("/tmp"),
                            .places = LinuxHost::places()});
        Methods::setApplicationFolder(linuxRoot.real("/usr/lib/nightfold"));
        AppGlobals::resetForNewProcess();
        Methods::setProgram(Methods::Program::SettingsApplication);
        Methods::ReadPrefs();
    }

    void TearDown() override
    {
        EXPECT_EQ(unknown, QStringList()) << "every line the application issued has a request";
        Methods::DropRights();
        seams.reset();
        Methods::setApplicationFolder(QString());
        AppGlobals::resetForNewProcess();
        services.reset();
        host.reset();
    }

    // The host's own files, as the agent leaves them: the store with a lock
    // record, and so the list of locked users.
    void writeHostFiles()
    {
        HostStore store(config);
        ASSERT_TRUE(store.modify([](HostStoreContents& contents) {
            contents.accounts[QStringLiteral("bob")].lock = LockRecord{.uid = 1001, .expiry = QStringLiteral("1"),
                                                                     .lockedAt = QStringLiteral("2026-12-11T21:00:00Z")};
        }));
        ASSERT_TRUE(QFile::exists(config.hostFolder + QStringLiteral("/locked-users")));
    }

    // Runs CHECK in a child that is not root; what it found, or NotDropped.
    static int asAdministrator(const std::function<int()>& check)
    {
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kAdministrator) != 0 || ::setuid(kAdministrator) != 0
                || ::geteuid() == 0)
                ::_exit(NotDropped);
            ::_exit(check());
        }
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
            return NotDropped;
        return WEXITSTATUS(status);
    }

    // After "Turn On Nightfold": the administrator, not root, sees the agent
        // installed and up to date, can change nothing on the way to it and
        // cannot read the host's own files.
        void expectTheAdministratorsView()
        {
        ASSERT_EQ(linuxRoot.read(kInstalled + QStringLiteral("/NightfoldAgent")), "#!/bin/sh\nexit 0\n");
        EXPECT_TRUE(linuxRoot.read("/crontab-store").contains("/var/lib/nightfold/StartupItems/NightfoldStartup/NightfoldAgent"));

        const QStringList privateFiles = {QStringLiteral("/store.json"), QStringLiteral("/locked-users"), QStringLiteral("/store.lock")};
        const QStringList folders = {kHostFolder, kStartupItems, kInstalled, kInstalled + QStringLiteral("/Images")};
        const int found = asAdministrator([&] {
            int bits = 0;
            if (!Methods::isAgentInstalled())
                bits |= NotInstalled;
            if (Methods::agentNeedsUpdating())
                bits |= Outdated;
            for (const QString& file : privateFiles) {
                QFile own(config.hostFolder + file);
                if (own.open(QIODevice::ReadOnly))
                    bits |= ReadAPrivateFile;
            }
            if (!QDir(config.hostFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty())
                bits |= ListedTheHostFolder;
            // Something of his own in a folder on the way, or in place of the agent.
            for (const QString& folder : folders) {
                const int fd = ::open(QFile::encodeName(linuxRoot.real(folder + QStringLiteral("/planted"))).constData(),
                                      O_WRONLY | O_CREAT | O_EXCL, 0755);
                if (fd >= 0) {
                    ::close(fd);
                    bits |= Planted;
                }
            }
            if (QFile(linuxRoot.real(kInstalled + QStringLiteral("/NightfoldAgent"))).open(QIODevice::WriteOnly | QIODevice::Append))
                bits |= Planted;
            return bits;
        });
        EXPECT_EQ(found, 0) << "1: sees no agent, 2: judges it outdated, 4: read a host file, 8: listed the host folder, "
                               "16: planted a file, 64: could not drop root";

        // Root's, never writable by others, no set-id bits, on every step down to the agent's files.
        const QStringList way = folders + QStringList{kInstalled + QStringLiteral("/NightfoldAgent"), kInstalled + QStringLiteral("/Images/Warning.tiff")};
        for (const QString& step : way) {
            struct stat status {};
            ASSERT_EQ(::lstat(QFile::encodeName(linuxRoot.real(step)).constData(), &status), 0) << step.toStdString();
            EXPECT_EQ(status.st_uid, 0u) << step.toStdString();
            EXPECT_EQ(status.st_gid, 0u) << step.toStdString();
            EXPECT_EQ(status.st_mode & (S_IWGRP | S_IWOTH | S_ISUID | S_ISGID), 0u) << step.toStdString();
        }
        for (const QString& file : privateFiles) {
            struct stat status {};
            ASSERT_EQ(::lstat(QFile::encodeName(config.hostFolder + file).constData(), &status), 0) << file.toStdString();
            EXPECT_EQ(status.st_mode & 07777, 0600u) << file.toStdString();
        }
    }

    LinuxRoot linuxRoot;
    LinuxHostConfig config;
    QStringList unknown;
    std::unique_ptr<LinuxHost> host;
    std::unique_ptr<LinuxHostSeams::Services> services;
    std::optional<ScopedSeams> seams;
};


TEST_F(TurnOnAsAdministrator, OnAFreshMachine)
{
    writeHostFiles();
    Methods::installAgent();
    expectTheAdministratorsView();
}

// Earlier versions closed the host folder to all but root and took the old
// system's "chmod 6550" literally; the next version's agent, installed over
// its own, mends both.
TEST_F(TurnOnAsAdministrator, OverWhatAnEarlierVersionLeft)
{
    writeHostFiles();
    setMode(config.hostFolder, 0700);
    linuxRoot.write(kInstalled + QStringLiteral("/NightfoldAgent"), "#!/bin/sh\nexit 1\n");
    QFile older(linuxRoot.real(kInstalled + QStringLiteral("/NightfoldAgent")));
    ASSERT_TRUE(older.open(QIODevice::ReadWrite));
    ASSERT_TRUE(older.setFileTime(QDateTime::currentDateTime().addDays(-30), QFileDevice::FileModificationTime));
    older.close();
    linuxRoot.write(kInstalled + QStringLiteral("/Images/Warning.tiff"), "picture");
    for (const QString& step : {kInstalled + QStringLiteral("/NightfoldAgent"), kInstalled + QStringLiteral("/Images/Warning.tiff"),
                                kInstalled + QStringLiteral("/Images"), kInstalled, kStartupItems})
        setMode(linuxRoot.real(step), 06550);
    Methods::installAgent();
    expectTheAdministratorsView();
}

// Whatever mode or owner a privileged run asks for below the startup items,
// they stay root's and closed to others' changes.
TEST_F(TurnOnAsAdministrator, NoRunGivesTheStartupItemsAway)
{
    writeHostFiles();
    Methods::installAgent();
    const Request::Privileged asked[] = {
        Request::ChangeMode{true, "0777", SystemPaths::startupItemsFolder},
        Request::ChangeMode{false, "6777", SystemPaths::installedAgent},
        Request::ChangeMode{true, "2775", SystemPaths::installedFolder},
        Request::ChangeOwner{true, "bob:bob", SystemPaths::installedFolder},
        Request::ChangeOwner{false, "1001", SystemPaths::startupItemsFolder},
        Request::ChangeOwner{false, "0:bob", SystemPaths::installedAgent},
    };
    for (const auto& run : asked)
        EXPECT_EQ(host->answer(run).error, QString());
    expectTheAdministratorsView();
}
