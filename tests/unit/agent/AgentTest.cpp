/*
 * Unit tests of the agent's parts, run on the CoreFixture. They cover the dated debug log, which
 * goes to a file and is copied to the console, and the renice of the agent's own process, picked
 * from a ps listing. They also cover the folders the agent makes and the link and owner checks
 * along their paths, when it opens the settings application, the pass lock, and the picture
 * formats and images it needs. Each test drives commands through the fake shell and compares the
 * shell's record and the caught log lines with exact expected lists.
 */
#include "agent/AgentApp.h"
#include "agent/AgentMethods.h"
#include "agent/AgentProcess.h"
#include "agent/PassLock.h"
#include "agent/PictureFormats.h"
#include "log/RuntimeError.h"
#include "model/EasyPrefs.h"
#include "model/LaunchNightfold.h"
#include "platform/SystemPaths.h"
#include "tests/support/CoreFixture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLockFile>
#include <QProcess>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The listing command that getMoreCPU runs; the fake shell answers it by this prefix.
const QString kListing = QStringLiteral("ps -axww -o user,pid,command");
const QString kAgentPath = QStringLiteral("/Library/StartupItems/NightfoldStartup/NightfoldAgent");
const QString kSkipLine = QStringLiteral("NightfoldAgent: Another pass is still running; this minute is skipped.");

class AgentTest : public CoreFixture {
protected:
    // The whole agent log file, which is empty when the file does not exist.
    QString logFile() const { return QString::fromUtf8(readSystemFile(SystemPaths::agentLogFile)); }
};
}  // namespace

TEST_F(AgentTest, DebugLogAppendsOneDatedLinePerCallAndCopiesItToTheConsole)
{
    AgentApp::DebugLog(QStringLiteral("Going to sleep..."));
    // Advancing one minute shows that each line takes the clock's time at the moment it is
    // written.
    clock.advanceMinutes(1);
    AgentApp::DebugLog(QStringLiteral("Shutting down..."));
    const QStringList lines{QStringLiteral("2026-12-11 12:00:00 NightfoldAgent: Going to sleep..."),
                            QStringLiteral("2026-12-11 12:01:00 NightfoldAgent: Shutting down...")};
    // The file gets lines that each end in a newline; the console list holds the same lines
    // without it.
    EXPECT_EQ(logFile(), lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    EXPECT_EQ(consoleLines, lines);
}

TEST_F(AgentTest, ALongLineIsCutOnTheConsoleOnly)
{
    // 300 characters plus the timestamp and prefix go past the console's cut, which keeps 255
    // UTF-8 bytes; the file keeps the whole line.
    const QString message(300, QLatin1Char('x'));
    AgentApp::DebugLog(message);
    ASSERT_EQ(consoleLines.size(), 1);
    EXPECT_EQ(consoleLines[0].toUtf8().size(), 255);
    EXPECT_EQ(logFile(), QStringLiteral("2026-12-11 12:00:00 NightfoldAgent: ") + message + QLatin1Char('\n'));
}

TEST_F(AgentTest, ALineTheLogFileCannotTakeIsDroppedButStillReachesTheConsole)
{
    // A folder made at the log file's own path makes opening the file for writing fail.
    ASSERT_TRUE(QDir().mkpath(SystemPaths::resolve(SystemPaths::agentLogFile)));
    EXPECT_NO_THROW(AgentApp::DebugLog(QStringLiteral("Locking user \"Bob\"...")));
    EXPECT_EQ(consoleLines, QStringList{QStringLiteral("2026-12-11 12:00:00 NightfoldAgent: Locking user \"Bob\"...")});
}

TEST_F(AgentTest, GetMoreCpuRenicesTheFirstAgentLineOfTheListing)
{
    const struct {
        const char* name;
        QString listing;
        QString renice;  // empty: no renice
    } cases[] = {
        {"plain listing", "USER PID COMMAND\nroot 1 /sbin/init\nroot 4242 " + kAgentPath + "\nroot 4250 ps -axww\n",
         "renice -20 4242"},
        {"tabs, runs of blanks and CR LF", "USER\tPID  COMMAND\r\nroot \t  77   " + kAgentPath + "\r\n", "renice -20 77"},
        {"first of two, any case", "ROOT 12 /library/startupitems/nightfoldstartup/nightfoldagent\nroot 13 " + kAgentPath + "\n",
         "renice -20 12"},
        {"no agent line", "USER PID COMMAND\nroot 1 /sbin/init\n", ""},
        {"no number where the id belongs", "root `reboot` " + kAgentPath + "\n", ""},
        // Only root's process running the agent itself counts: anyone can put its name in arguments.
        {"the agent's name in root's arguments", "root 12 /bin/sh -c " + kAgentPath + "\nroot 13 " + kAgentPath + "\n", "renice -20 13"},
        {"another owner's process of that name", "bob 12 /Users/bob/NightfoldAgent\nroot 13 " + kAgentPath + "\n", "renice -20 13"},
        {"a line of no owner, forged by a line break in arguments",
         "bob 12 /usr/bin/yes x\n 12 " + kAgentPath + "\nroot 13 " + kAgentPath + "\n", "renice -20 13"},
        {"a whole line forged as root's", "bob 12 /usr/bin/yes x\nroot 12 " + kAgentPath + "\nroot 13 " + kAgentPath + "\n",
         "renice -20 13"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigning a fresh shell resets both its responders and its command record. The factory's
        // runners captured this member's address, so they keep reaching the new state.
        shell = FakeShell();
        shell.answer(kListing, c.listing);
        Methods::getMoreCPU();
        // The listing always runs first; renice -20 follows with the qualifying pid, for example
        // 4242 for the plain listing.
        QStringList expected{kListing};
        if (!c.renice.isEmpty())
            expected.append(c.renice);
        EXPECT_EQ(shell.commands, expected);
    }
    // No case, not even a forged or malformed line, writes to the debug log.
    EXPECT_TRUE(debugLog.isEmpty());
}

// Only the agent writes there: its folders are the superuser's, mode 0755,
// put right when they are not, and never changed recursively.
TEST_F(AgentTest, CreateNeededFoldersMakesThePictureFoldersTheSuperusersAlone)
{
    const QString support = SystemPaths::resolve(SystemPaths::nightfoldSupportFolder);
    const QString pictures = SystemPaths::resolve(SystemPaths::userPicturesFolder);
    Methods::createNeededFolders();
    for (const QString& folder : {support, pictures}) {
        ASSERT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
        // The User flags match the Owner flags because the test process owns these folders;
        // together the flags amount to mode 0755.
        EXPECT_EQ(QFile::permissions(folder), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser
                                                  | QFile::ExeUser | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                                  | QFile::ExeOther);
    }
    // Opened to everybody by an older agent, with a user's file inside.
    ASSERT_EQ(::chmod(QFile::encodeName(support).constData(), 0777), 0);
    // A file with mode 0600 is placed inside, to check that the repair does not reach into the
    // folder.
    writeSystemFile(SystemPaths::nightfoldSupportFolder + QStringLiteral("/planted"), "x");
    ASSERT_EQ(::chmod(QFile::encodeName(support + QStringLiteral("/planted")).constData(), 0600), 0);
    // The second call puts the folder back to 0755 and leaves the planted file's 0600 as it was.
    Methods::createNeededFolders();
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(support).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    ASSERT_EQ(::stat(QFile::encodeName(support + QStringLiteral("/planted")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    // Making and repairing the folders runs no shell command and writes no log line.
    EXPECT_EQ(shell.commands, QStringList());
    EXPECT_EQ(debugLog, QStringList());
}

TEST_F(AgentTest, CreateNeededFoldersRefusesALinkOrAnotherOwnersFolderOnTheWay)
{
    const QString pictures = SystemPaths::resolve(SystemPaths::userPicturesFolder);
    const struct {
        const char* name;
        std::function<void()> plant;
        QString refusal;
    } cases[] = {
        {"pictures folder is a link",
         [&] {
             QDir().mkpath(SystemPaths::resolve(QStringLiteral("/etc")));
             QDir().mkpath(SystemPaths::resolve(SystemPaths::nightfoldSupportFolder));
             // The pictures folder is replaced by a link to /etc; following it would put "User
             // Pictures" inside /etc, which the case checks never appears.
             ASSERT_TRUE(QFile::link(SystemPaths::resolve(QStringLiteral("/etc")), pictures));
         },
         SystemPaths::userPicturesFolder + QStringLiteral(" is a link")},
        {"support folder of another owner",
         [&] {
             QDir().mkpath(pictures);
             // Gives the support folder to a uid other than the superuser's; the assert fails when
             // the test process may not change owners.
             ASSERT_EQ(::chown(QFile::encodeName(SystemPaths::resolve(SystemPaths::nightfoldSupportFolder)).constData(), 65534, 65534), 0);
         },
         SystemPaths::nightfoldSupportFolder + QStringLiteral(" is not the superuser's")},
        {"Application Support is a link",
         [&] {
             QDir().mkpath(SystemPaths::resolve(QStringLiteral("/elsewhere")));
             QDir().mkpath(SystemPaths::resolve(QStringLiteral("/Library")));
             // Application Support is made a link to /elsewhere; following it would leave the
             // support folder under /elsewhere, which is checked below.
             ASSERT_TRUE(QFile::link(SystemPaths::resolve(QStringLiteral("/elsewhere")),
                                     SystemPaths::resolve(SystemPaths::applicationSupportFolder)));
         },
         SystemPaths::applicationSupportFolder + QStringLiteral(" is a link")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // /Library and /etc are removed before every case, so one case's link or owner change
        // never reaches the next.
        QDir(SystemPaths::resolve(QStringLiteral("/Library"))).removeRecursively();
        QDir(SystemPaths::resolve(QStringLiteral("/etc"))).removeRecursively();
        debugLog.clear();
        c.plant();
        Methods::createNeededFolders();
        // Each refusal is a single log line that names the offending path and the reason.
        EXPECT_EQ(debugLog, QStringList{QStringLiteral("The pictures folder is refused: ") + c.refusal + QLatin1Char('.')});
        EXPECT_FALSE(QFileInfo::exists(SystemPaths::resolve(QStringLiteral("/etc/User Pictures"))));
        EXPECT_FALSE(QFileInfo::exists(SystemPaths::resolve(QStringLiteral("/elsewhere/Nightfold"))));
    }
}

TEST_F(AgentTest, LaunchNightfoldOpensTheRecordedApplicationOrThePackagesOnlyWhenItExists)
{
    const QString application = QStringLiteral("/Applications/My Apps/Nightfold");
    const QString packaged = QStringLiteral("/Applications/Nightfold.app");
    const struct {
        const char* name;
        std::optional<QString> appLocation;
        QString present;
        QStringList commands;
        QStringList log;
    } cases[] = {
        {"recorded and present", application, application, {QStringLiteral("/usr/bin/open \"/Applications/My Apps/Nightfold\"")}, {}},
        {"recorded but gone", application, packaged, {},
         {QStringLiteral("The countdown cannot be shown: no settings application at \"/Applications/My Apps/Nightfold\".")}},
        // Never started yet: the package put it in its place.
        {"not recorded", std::nullopt, packaged, {QStringLiteral("/usr/bin/open \"/Applications/Nightfold.app\"")}, {}},
        {"not recorded, not in the package's place", std::nullopt, QString(), {},
         {QStringLiteral("The countdown cannot be shown: no settings application at \"/Applications/Nightfold.app\".")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shell.commands.clear();
        debugLog.clear();
        // /Applications is emptied before every case, so the only application present is the one
        // the case writes.
        QDir(SystemPaths::resolve(QStringLiteral("/Applications"))).removeRecursively();
        if (!c.present.isEmpty())
            writeSystemFile(c.present, "application");
        // A nullopt location is the never-started case, which expects the packaged path.
        EasyPrefs::SetPrefFolderItem(PrefKeys::appLocation.name, c.appLocation);
        Methods::launchNightfold();
        // Opening goes through /usr/bin/open with the path in double quotes. A missing application
        // gives no command, only a log line naming the path that was looked for.
        EXPECT_EQ(shell.commands, c.commands);
        EXPECT_EQ(debugLog, c.log);
    }
}

// Opened as root: an application anyone else could have put or changed, in
// its place or inside it, is not opened, and that is said.
TEST_F(AgentTest, LaunchNightfoldOpensOnlyAnApplicationOnlyTheSuperuserCouldHaveChanged)
{
    const QString bundle = QStringLiteral("/Applications/Nightfold.app");
    const QString executable = bundle + QStringLiteral("/Contents/MacOS/Nightfold");
    // An ASSERT inside this lambda returns only from the lambda; the case goes on after a failed
    // chmod.
    const auto setMode = [this](const QString& systemPath, mode_t mode) {
        ASSERT_EQ(::chmod(QFile::encodeName(SystemPaths::resolve(systemPath)).constData(), mode), 0);
    };
    const struct {
        const char* name;
        std::function<void()> change;
        QString refusal;  // empty: opened
    } cases[] = {
        {"the superuser's alone", [] {}, {}},
        {"a folder on the way others may write", [&] { setMode(QStringLiteral("/Applications"), 0777); },
         QStringLiteral("/Applications may be written by others")},
        {"the group may write it", [&] { setMode(bundle, 0775); }, bundle + QStringLiteral(" may be written by others")},
        {"a file inside others may write", [&] { setMode(executable, 0666); }, executable + QStringLiteral(" may be written by others")},
        {"a link on the way",
         [&] {
             QDir().rename(SystemPaths::resolve(QStringLiteral("/Applications")), SystemPaths::resolve(QStringLiteral("/Elsewhere")));
             QFile::link(SystemPaths::resolve(QStringLiteral("/Elsewhere")), SystemPaths::resolve(QStringLiteral("/Applications")));
         },
         QStringLiteral("/Applications is a link")},
    };
    // The location is recorded once, and each case rebuilds the bundle before making its one
    // change.
    EasyPrefs::SetPrefFolderItem(PrefKeys::appLocation.name, bundle);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shell.commands.clear();
        debugLog.clear();
        // QFile::remove clears /Applications when the previous case left it as a link.
        QFile::remove(SystemPaths::resolve(QStringLiteral("/Applications")));
        QDir(SystemPaths::resolve(QStringLiteral("/Applications"))).removeRecursively();
        QDir(SystemPaths::resolve(QStringLiteral("/Elsewhere"))).removeRecursively();
        writeSystemFile(executable, "application");
        // Every folder on the way and the executable start at 0755, so the only difference from
        // the opened case is the case's change.
        for (const QString& folder : {QStringLiteral("/Applications"), bundle, bundle + QStringLiteral("/Contents"),
                                      bundle + QStringLiteral("/Contents/MacOS")})
            setMode(folder, 0755);
        setMode(executable, 0755);
        c.change();
        Methods::launchNightfold();
        // An opened bundle gives the quoted open command and no log line; a refusal gives no
        // command and one line with the path and the reason.
        if (c.refusal.isEmpty()) {
            EXPECT_EQ(shell.commands, QStringList{QStringLiteral("/usr/bin/open \"") + bundle + QLatin1Char('"')});
            EXPECT_EQ(debugLog, QStringList());
        } else {
            EXPECT_EQ(shell.commands, QStringList());
            EXPECT_EQ(debugLog, QStringList{QStringLiteral("The settings application is not opened: ") + c.refusal + QLatin1Char('.')});
        }
    }
}

TEST_F(AgentTest, AnUnhandledErrorIsReportedFromTheUntrappedLocation)
{
    // The handler gets a NilObject error as an exception_ptr and writes one log line that mentions
    // the untrapped location.
    AgentApp().UnhandledException(std::make_exception_ptr(RuntimeError(RuntimeError::Kind::NilObject)));
    ASSERT_EQ(debugLog.size(), 1);
    EXPECT_TRUE(debugLog[0].contains(QStringLiteral("untrapped location")));
}

TEST_F(AgentTest, APassStartsWithItsPriorityAndFoldersAndGivesTheLockBack)
{
    // The first two commands are the ps listing for the priority and then the user listing, and
    // the pass exits with 0.
    EXPECT_EQ(runAgentProcess({}), 0);
    ASSERT_GE(shell.commands.size(), 2);
    EXPECT_EQ(shell.commands.mid(0, 2), (QStringList{kListing, QStringLiteral("niutil -list . /users")}));
    EXPECT_TRUE(QFileInfo(SystemPaths::resolve(SystemPaths::userPicturesFolder)).isDir());
    // A new PassLock that takes the lock at once, with no wait on the clock, shows that the pass
    // gave it back.
    PassLock next;
    EXPECT_TRUE(next.acquire());
    EXPECT_EQ(clock.waitedMilliseconds(), 0);
}

TEST_F(AgentTest, APassWhileAnotherHoldsTheLockIsSkippedAfterABoundedWait)
{
    // The held lock makes the pass wait PassLock::kWaitSeconds on the test clock and then skip
    // without any command, writing one skip line to both the console and the log file.
    PassLock running;
    ASSERT_TRUE(running.acquire());
    EXPECT_EQ(runAgentProcess({}), 0);
    EXPECT_TRUE(shell.commands.isEmpty());
    EXPECT_EQ(clock.waitedMilliseconds(), PassLock::kWaitSeconds * 1000);
    ASSERT_EQ(consoleLines.size(), 1);
    EXPECT_TRUE(consoleLines[0].endsWith(kSkipLine));
    EXPECT_TRUE(logFile().endsWith(kSkipLine + QLatin1Char('\n')));
}

TEST_F(AgentTest, ALockLeftByAPassThatDiedIsTakenOverAtOnce)
{
    // A lock file naming a process that has ended.
    QProcess ended;
    // cat exits once its input closes, which gives a pid that is known to have ended.
    ended.start(QStringLiteral("/bin/cat"));  // runs until its input closes
    ASSERT_TRUE(ended.waitForStarted());
    const qint64 endedId = ended.processId();
    ASSERT_GT(endedId, 0);
    ended.closeWriteChannel();
    ASSERT_TRUE(ended.waitForFinished());
    const QByteArray deadId = QByteArray::number(endedId);
    const QString path = SystemPaths::resolve(QStringLiteral("/var/run/NightfoldAgent.lock"));
    QByteArray content;
    {
        // A real lock is taken and released to learn the file's layout; then only the part before
        // the first newline, the pid, is replaced with the ended one.
        PassLock first;
        ASSERT_TRUE(first.acquire());
        content = readSystemFile(QStringLiteral("/var/run/NightfoldAgent.lock"));
    }
    ASSERT_FALSE(content.isEmpty());
    writeSystemFile(QStringLiteral("/var/run/NightfoldAgent.lock"), deadId + content.mid(content.indexOf('\n')));

    PassLock next;
    EXPECT_TRUE(next.acquire());
    // A lock that names an ended process is taken over with no wait, and the lock file stays in
    // place.
    EXPECT_EQ(clock.waitedMilliseconds(), 0);
    EXPECT_TRUE(QFileInfo::exists(path));
}

// A plain test, not a fixture one: only the image files are read.
TEST(StartupFolder, PicturesAreReadableWithAMaskBlackWhereThePadlockShows)
{
    const QString images = QStringLiteral(NIGHTFOLD_STARTUP_DIR "/Images/");
    const QImage icon(images + QStringLiteral("LockIcon.pict"));
    const QImage mask(images + QStringLiteral("LockMask.pict"));
    const QImage user(images + QStringLiteral("BlankUser.pict"));
    EXPECT_EQ(icon.size(), QSize(16, 20));
    EXPECT_EQ(user.size(), QSize(48, 48));
    ASSERT_EQ(mask.size(), icon.size());
    // For every pixel, the icon being visible (alpha above 0) must match the mask being black; a
    // mask pixel of any other colour counts as not black.
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x)
            EXPECT_EQ(qAlpha(icon.pixel(x, y)) > 0, mask.pixel(x, y) == qRgb(0, 0, 0)) << x << "," << y;
    }
}

// Account pictures are TIFF or JPEG, ours PNG, the stamped copy JPEG: the
// formats come from Qt's image plug-ins, which a build can lack.
TEST_F(AgentTest, MissingPictureFormatsAreNamedInOneLogLineAtStart)
{
    const QList<QByteArray> all{"gif", "jpeg", "png", "tiff"};
    // The first list holds the readable formats, the second the writable ones. With only jpeg and
    // png readable and only png writable, tiff is missing for reading and jpeg for writing.
    EXPECT_EQ(PictureFormats::missing(all, {"jpeg", "png"}), QStringList());
    EXPECT_EQ(PictureFormats::missing({"jpeg", "png"}, {"png"}), (QStringList{QStringLiteral("tiff (read)"), QStringLiteral("jpeg (write)")}));

    // This build has them all (make deps installs the plug-ins): nothing to say.
    PictureFormats::checkAtStart();
    // With every format present the check writes nothing, so no log file is made.
    EXPECT_FALSE(systemFileExists(SystemPaths::agentLogFile));

    // With tiff unreadable, the single line names it once, stamped with the test clock's time.
    PictureFormats::checkAtStart({"jpeg", "png"}, all);
    EXPECT_EQ(logFile(), QStringLiteral("2026-12-11 12:00:00 NightfoldAgent: Image formats missing: tiff (read). "
                                        "Locked accounts may show the blank picture, or none with the padlock.\n"));
}

