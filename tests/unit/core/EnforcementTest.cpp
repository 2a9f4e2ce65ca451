/*
 * Tests a managed user's enforcement against a fake shell and clock: Lock, Restore, Stamp and
 * Unstamp, then LogOut, SwitchOut, Restart, Shutdown, DozeOff, DisplayWarning and the machine-wide
 * sleepOrShutdown, and finally how values from records and applications are quoted. The helpers
 * and the EnforcementTest fixture in the unnamed namespace build bob from a record, answer sw_vers
 * with the version chosen by runningSystem, and set the schedule flags a lock needs. Each test
 * compares the exact command list the fake shell recorded, the user's flags, the debug log and,
 * where relevant, the stored preferences. The last test sends one quoted command line through
 * /bin/sh to show the quoting comes back byte for byte.
 */
#include "base/StringStuff.h"
#include "model/EasyPrefs.h"
#include "model/Globals.h"
#include "model/NightfoldUser.h"
#include "model/Schedule.h"
#include "model/Sensing.h"
#include "model/SleepOrShutdown.h"
#include "platform/CommandRunner.h"
#include "platform/SystemPaths.h"
#include "tests/support/CoreFixture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <gtest/gtest.h>

#include <optional>

namespace {
const QString kStampedPicture = QStringLiteral("/Library/Application Support/Nightfold/User Pictures/bob");
const QString kOwnPicture = QStringLiteral("/Library/User Pictures/Animals/Cat.png");
const QString kImages = QStringLiteral("/Library/StartupItems/NightfoldStartup/Images");
const QString kSuspend =
    QStringLiteral("\"/System/Library/CoreServices/Menu Extras/User.menu/Contents/Resources/CGSession\" -suspend");
const QString kFrontApplicationPath = QStringLiteral("/usr/bin/osascript -e 'return path to frontmost application as text'");
const QString kFinderUser = QStringLiteral("/usr/bin/osascript -e 'tell application \"Finder\" to return system attribute \"USER\"'");
const QString kFrontApplicationName = QStringLiteral(
    "/usr/bin/osascript -e 'tell application \"Finder\" to return name of first process whose frontmost is true and visible is true'");
const QString kFinderTest = QStringLiteral("(/bin/ps -axc | /usr/bin/grep Finder || echo \"yes\")");
const QString kDozeOffHelper = QStringLiteral("/Library/StartupItems/NightfoldStartup/DozeOff");

// Expected kill line for a log out: ps lists login-window processes as pid, user, command, and the
// second awk prints the pid whose user column equals t8.
QString logOutLine(const QString& t8)
{
    return QStringLiteral("kill `ps -axuc | awk '/loginw/{print $2, $1, $11}' | awk '$2 == \"") + t8 + QStringLiteral("\" {print $1}'`");
}

// PNG bytes in memory, ready for writeSystemFile to place as a picture or padlock file.
QByteArray png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Square RGB32 image of one colour; 16 is used for padlock and mask and 48 for user pictures.
QImage filled(int size, const QColor& colour)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Per-channel tolerance below 40, so colours decoded from the lossy JPEG still match; e.g. 230
// against 255 passes, 210 fails.
bool near(const QColor& actual, const QColor& expected)
{
    return qAbs(actual.red() - expected.red()) < 40 && qAbs(actual.green() - expected.green()) < 40
        && qAbs(actual.blue() - expected.blue()) < 40;
}

class EnforcementTest : public CoreFixture {
protected:
    // Only sw_vers is answered here; the lambda reads systemVersion on every call, so
    // runningSystem takes effect after SetUp.
    void SetUp() override
    {
        CoreFixture::SetUp();
        shell.answer(QStringLiteral("sw_vers"), [this](const QString&) {
            return QStringLiteral("ProductName:\tMac OS X\nProductVersion:\t") + systemVersion + QStringLiteral("\nBuildVersion:\t7W98\n");
        });
    }

    // Resets the sensing state together with the reported version, so each generation in a loop
    // starts fresh.
    void runningSystem(const QString& version)
    {
        Methods::resetSensingState();
        systemVersion = version;
    }

    // The generation reported until a test calls runningSystem.
    QString systemVersion = QStringLiteral("10.3.9");

    // A managed user built from its record, as a pass builds it; the commands
    // of building are forgotten.
    std::shared_ptr<NightfoldUser> addUser(const QString& record)
    {
        auto user = std::make_shared<NightfoldUser>(UserClass(record));
        user->activeDay = 11;
        Globals::Users.append(user);
        shell.commands.clear();
        return user;
    }

    std::shared_ptr<NightfoldUser> addBob(const QString& extraRecordLines = {})
    {
        return addUser(QStringLiteral("name: bob\nrealname: Bob Smith\nshell: /bin/bash\n") + extraRecordLines);
    }

    // Turns on the user, today's schedule and forceLock and sets the action for a logged-in user;
    // tests then turn single flags off to check that each is needed.
    static void mustStayLockedToday(NightfoldUser& user, const QString& action = QStringLiteral("Log Out"))
    {
        user.Enabled = true;
        user.Today->Enabled = true;
        user.Today->forceLock = true;
        user.Today->Action = action;
    }

    // The icon is always a solid black 16x16 square; only the mask varies.
    void shipPadlock(const QImage& mask)
    {
        writeSystemFile(kImages + QStringLiteral("/LockIcon.pict"), png(filled(16, Qt::black)));
        writeSystemFile(kImages + QStringLiteral("/LockMask.pict"), png(mask));
    }

    // Fails the test if the stamped picture is not a JPEG, then decodes it; a missing file gives a
    // null image.
    QImage savedStampedPicture() const
    {
        QImageReader reader(SystemPaths::resolve(kStampedPicture));
        EXPECT_EQ(reader.format(), QByteArray("jpeg"));
        return reader.read();
    }

    bool logged(const QString& line) const { return debugLog.contains(line); }

    // Substring match, so "error in NightfoldUser.Restore" anywhere in a line counts.
    bool errorReportedUnder(const QString& label) const
    {
        for (const QString& line : debugLog) {
            if (line.contains(QStringLiteral("error in ") + label))
                return true;
        }
        return false;
    }
};
}  // namespace

// Lock

TEST_F(EnforcementTest, LockStampsThenLocksTheRecordTheWayTheSystemGenerationNeeds)
{
    // On 10.3.9 the authority is saved to old_authority and destroyed; on 10.2.8 passwd is saved
    // to old_passwd and replaced with a fixed value.
    const struct {
        QString version;
        QStringList passwordCommands;
    } generations[] = {
        {QStringLiteral("10.3.9"),
         {QStringLiteral("niutil -createprop . /users/bob old_authority \";ShadowHash;\""),
          QStringLiteral("niutil -destroyprop . /users/bob authentication_authority")}},
        {QStringLiteral("10.2.8"),
         {QStringLiteral("niutil -createprop . /users/bob old_passwd \"x8Yq/2c\""),
          QStringLiteral("niutil -createprop . /users/bob passwd \"uauudt_lmk\"")}},
    };
    shipPadlock(filled(16, Qt::black));
    writeSystemFile(kOwnPicture, png(filled(48, Qt::red)));
    // Reset, log clear and runningSystem per generation keep the passes apart; the padlock and
    // picture files are written once, before the loop.
    for (const auto& generation : generations) {
        SCOPED_TRACE(generation.version.toStdString());
        Globals::resetForNewProcess();
        debugLog.clear();
        runningSystem(generation.version);
        auto bob = addBob(QStringLiteral("picture: ") + kOwnPicture
                          + QStringLiteral("\nauthentication_authority: ;ShadowHash;\npasswd: x8Yq/2c\n"));
        mustStayLockedToday(*bob);
        // A record with authentication_authority and no saved field starts out unlocked.
        ASSERT_FALSE(bob->LockedOut);

        bob->Lock();

        // Stamping precedes the password change in both generations.
        QStringList expected{QStringLiteral("niutil -createprop . /users/bob old_picture \"") + kOwnPicture + QStringLiteral("\""),
                             QStringLiteral("niutil -createprop . /users/bob picture \"") + kStampedPicture + QStringLiteral("\"")};
        expected += generation.passwordCommands;
        EXPECT_EQ(shell.commands, expected);  // not logged in: no action follows
        EXPECT_TRUE(bob->LockedOut);
        EXPECT_TRUE(logged(QStringLiteral("Locking user \"Bob Smith\"...")));
    }
}

// With no padlock files, only the old picture path is saved; no stamped picture is written or set,
// and the lock still happens.
TEST_F(EnforcementTest, LockWithoutThePadlockImagesStillLocksTheAccount)
{
    auto bob = addBob(QStringLiteral("picture: ") + kOwnPicture + QStringLiteral("\nauthentication_authority: ;ShadowHash;\n"));
    mustStayLockedToday(*bob);

    bob->Lock();

    EXPECT_EQ(shell.commands, (QStringList{QStringLiteral("niutil -createprop . /users/bob old_picture \"") + kOwnPicture + QStringLiteral("\""),
                                           QStringLiteral("niutil -createprop . /users/bob old_authority \";ShadowHash;\""),
                                           QStringLiteral("niutil -destroyprop . /users/bob authentication_authority")}));
    EXPECT_TRUE(bob->LockedOut);
    // No stamped file exists, which confirms that stamping was skipped rather than only its
    // command.
    EXPECT_FALSE(systemFileExists(kStampedPicture));
}

// The picture is already stamped, so only the lock, a new sensing pass and the Log Out action
// follow.
TEST_F(EnforcementTest, LockOfALoggedInUserSensesAgainAndPerformsTheAction)
{
    auto bob = addBob(QStringLiteral("picture: ") + kStampedPicture + QStringLiteral("\nauthentication_authority: ;ShadowHash;\n"));
    mustStayLockedToday(*bob, QStringLiteral("Log Out"));
    bob->LoggedIn = true;
    // The login-window query answers root and bob, and an ordinary application is in front, so bob
    // is sensed as still there.
    shell.answer(QStringLiteral("ps -auxcwww"), QStringLiteral("root\nbob\n"));
    shell.answer(kFrontApplicationPath, QStringLiteral("Macintosh HD:Applications:Safari.app:\n"));

    bob->Lock();

    // After the two authority commands come the login-window query, the front-application query
    // and then the log out.
    EXPECT_EQ(shell.commands.mid(2), (QStringList{QStringLiteral("ps -auxcwww | awk '/loginwindow/{print $1}'"), kFrontApplicationPath,
                                                  logOutLine(QStringLiteral("bob"))}));
    EXPECT_TRUE(bob->LockedOut);
    EXPECT_FALSE(bob->LoggedIn);
    EXPECT_EQ(bob->activeMinutes, 0);  // sensing for the action credits no minute
}

// An already locked account is not locked again; a log out is sent only while bob is Active, even
// though today's action is Sleep.
TEST_F(EnforcementTest, LockOnALockedAccountOnlyLogsOutAUserStillAtTheMachine)
{
    for (const bool active : {true, false}) {
        SCOPED_TRACE(active);
        Globals::resetForNewProcess();
        runningSystem(QStringLiteral("10.3.9"));
        auto bob = addBob(QStringLiteral("old_authority: ;ShadowHash;\n"));
        ASSERT_TRUE(bob->LockedOut);
        mustStayLockedToday(*bob, QStringLiteral("Sleep"));
        bob->LoggedIn = true;
        bob->Active = active;

        bob->Lock();

        // Active: one kill line and bob is logged out; inactive: no command and bob stays logged
        // in.
        EXPECT_EQ(shell.commands, active ? QStringList{logOutLine(QStringLiteral("bob"))} : QStringList{});
        EXPECT_EQ(bob->LoggedIn, !active);
    }
}

// Each case switches off one condition; each must stop Lock before any command, even for a
// logged-in, active user.
TEST_F(EnforcementTest, LockLeavesAdministratorsDisabledUsersAndFreeTimeAlone)
{
    const struct {
        const char* who;
        bool isAdmin;
        bool enabled;
        bool todayEnabled;
    } cases[] = {
        {"administrator", true, true, true},
        {"not enabled", false, false, true},
        {"schedule does not keep locked", false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.who);
        auto bob = addBob(QStringLiteral("authentication_authority: ;ShadowHash;\n"));
        mustStayLockedToday(*bob);
        bob->isAdmin = c.isAdmin;
        bob->Enabled = c.enabled;
        bob->Today->Enabled = c.todayEnabled;
        bob->LoggedIn = true;
        bob->Active = true;

        bob->Lock();

        // LockedOut stays false: the record had no saved authority and nothing was sent.
        EXPECT_TRUE(shell.commands.isEmpty());
        EXPECT_FALSE(bob->LockedOut);
    }
}

// Restore

TEST_F(EnforcementTest, RestoreUnstampsThenUnlocksWhenTheLockIsNoLongerNeeded)
{
    // Each generation restores from its own saved field, old_authority on 10.3.9 and old_passwd on
    // 10.2.8.
    const struct {
        QString version;
        QString passwordCommand;
    } generations[] = {
        {QStringLiteral("10.3.9"), QStringLiteral("niutil -createprop . /users/bob authentication_authority \";ShadowHash;HASHLIST:<SALTED-SHA1>\"")},
        {QStringLiteral("10.2.8"), QStringLiteral("niutil -createprop . /users/bob passwd \"x8Yq/2c\"")},
    };
    for (const auto& generation : generations) {
        SCOPED_TRACE(generation.version.toStdString());
        Globals::resetForNewProcess();
        debugLog.clear();
        runningSystem(generation.version);
        // Stamped and locked at once, so Restore has both to undo.
        auto bob = addBob(QStringLiteral("picture: ") + kStampedPicture + QStringLiteral("\nold_picture: ") + kOwnPicture
                          + QStringLiteral("\nold_authority: ;ShadowHash;HASHLIST:<SALTED-SHA1>\npasswd: uauudt_lmk\nold_passwd: x8Yq/2c\n"));
        ASSERT_TRUE(bob->LockedOut);
        mustStayLockedToday(*bob);
        bob->Enabled = false;  // a user without rules today is always restored
        bob->isAdmin = true;   // and the administrator mark changes nothing here

        bob->Restore();

        // Unstamp first: destroy the stamped picture and write back the saved path, then restore
        // the password.
        EXPECT_EQ(shell.commands, (QStringList{QStringLiteral("niutil -destroyprop . /users/bob picture"),
                                               QStringLiteral("niutil -createprop . /users/bob picture \"") + kOwnPicture + QStringLiteral("\""),
                                               generation.passwordCommand}));
        EXPECT_FALSE(bob->LockedOut);
        EXPECT_TRUE(logged(QStringLiteral("Restoring user \"Bob Smith\"...")));
    }
}

// Even an administrator keeps a lock that today's schedule still forces: Restore sends nothing and
// LockedOut stays true.
TEST_F(EnforcementTest, RestoreKeepsALockTheScheduleStillNeeds)
{
    auto bob = addBob(QStringLiteral("old_authority: ;ShadowHash;\n"));
    mustStayLockedToday(*bob);
    bob->isAdmin = true;

    bob->Restore();

    EXPECT_TRUE(shell.commands.isEmpty());
    EXPECT_TRUE(bob->LockedOut);
}

// No schedule set up and no old_authority: the picture is restored, the missing field is reported,
// and the account stays locked.
TEST_F(EnforcementTest, RestoreWithoutTheSavedAuthorityReportsAnErrorAndStaysLocked)
{
    auto bob = addBob(QStringLiteral("picture: ") + kStampedPicture + QStringLiteral("\nold_picture: ") + kOwnPicture + QStringLiteral("\n"));

    bob->Restore();

    EXPECT_EQ(shell.commands, (QStringList{QStringLiteral("niutil -destroyprop . /users/bob picture"),
                                           QStringLiteral("niutil -createprop . /users/bob picture \"") + kOwnPicture + QStringLiteral("\"")}));
    // The error is tagged with the method's label, which errorReportedUnder looks for.
    EXPECT_TRUE(errorReportedUnder(QStringLiteral("NightfoldUser.Restore")));
    EXPECT_TRUE(bob->LockedOut);
}

// No old_picture: the stamped picture is only destroyed, and the unlock goes through with no
// error.
TEST_F(EnforcementTest, RestoreWithoutTheSavedPictureRemovesThePictureAndUnlocks)
{
    auto bob = addBob(QStringLiteral("picture: ") + kStampedPicture + QStringLiteral("\nold_authority: ;ShadowHash;\n"));

    bob->Restore();

    EXPECT_EQ(shell.commands, (QStringList{QStringLiteral("niutil -destroyprop . /users/bob picture"),
                                           QStringLiteral("niutil -createprop . /users/bob authentication_authority \";ShadowHash;\"")}));
    EXPECT_FALSE(bob->LockedOut);
    EXPECT_FALSE(errorReportedUnder(QStringLiteral("NightfoldUser.Restore")));
}

// Stamp and Unstamp

TEST_F(EnforcementTest, StampDrawsThePadlockThroughItsMaskInTheLowerLeftAndSavesAJpeg)
{
    // The mask hides the padlock's left half and shows its right half.
    QImage mask = filled(16, Qt::black);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x)
            mask.setPixelColor(x, y, Qt::white);
    shipPadlock(mask);
    writeSystemFile(kOwnPicture, png(filled(48, Qt::red)));
    auto bob = addBob(QStringLiteral("picture: ") + kOwnPicture + QStringLiteral("\n"));

    bob->Stamp();

    EXPECT_EQ(shell.commands, (QStringList{QStringLiteral("niutil -createprop . /users/bob old_picture \"") + kOwnPicture + QStringLiteral("\""),
                                           QStringLiteral("niutil -createprop . /users/bob picture \"") + kStampedPicture + QStringLiteral("\"")}));
    const QImage stamped = savedStampedPicture();
    ASSERT_EQ(stamped.size(), QSize(48, 48));
    // The padlock covers x 0–15, y 32–47 of the 48x48 picture, so (12,44) lies under the mask's
    // black right half and (3,44) under its white left half.
    EXPECT_TRUE(near(stamped.pixelColor(12, 44), Qt::black)) << "padlock shown where the mask is black";
    EXPECT_TRUE(near(stamped.pixelColor(3, 44), Qt::red)) << "picture kept where the mask is white";
    EXPECT_TRUE(near(stamped.pixelColor(40, 4), Qt::red)) << "picture kept outside the padlock";
    // Others must be able to read the saved picture.
    EXPECT_TRUE(QFileInfo(SystemPaths::resolve(kStampedPicture)).permissions().testFlag(QFile::ReadOther));
    // Hidden files are listed too, so a leftover temporary file would fail this check.
    EXPECT_EQ(QDir(SystemPaths::resolve(SystemPaths::userPicturesFolder)).entryList(QDir::Files | QDir::Hidden), QStringList{"bob"});
}

// Already stamped: Stamp neither sends a command nor writes a file.
TEST_F(EnforcementTest, StampLeavesAStampedPictureAloneAndUnstampActsOnlyOnOne)
{
    shipPadlock(filled(16, Qt::black));
    auto stamped = addBob(QStringLiteral("picture: ") + kStampedPicture + QStringLiteral("\nold_picture: ") + kOwnPicture + QStringLiteral("\n"));
    stamped->Stamp();
    EXPECT_TRUE(shell.commands.isEmpty());
    EXPECT_FALSE(systemFileExists(kStampedPicture));

    // carol's picture is her own, so Unstamp sends nothing despite the old_picture.
    auto own = addUser(QStringLiteral("name: carol\npicture: ") + kOwnPicture + QStringLiteral("\nold_picture: /elsewhere\n"));
    own->Unstamp();
    EXPECT_TRUE(shell.commands.isEmpty());
}

// An empty picture path is saved as an empty string, and BlankUser.pict is stamped in its place.
TEST_F(EnforcementTest, StampOfAnEmptyPictureSavesTheEmptyPathAndStampsTheSubstitute)
{
    shipPadlock(filled(16, Qt::black));
    writeSystemFile(kImages + QStringLiteral("/BlankUser.pict"), png(filled(48, Qt::blue)));
    auto bob = addBob(QStringLiteral("picture: \n"));

    bob->Stamp();

    EXPECT_EQ(shell.commands, (QStringList{QStringLiteral("niutil -createprop . /users/bob old_picture \"\""),
                                           QStringLiteral("niutil -createprop . /users/bob picture \"") + kStampedPicture + QStringLiteral("\"")}));
    const QImage stamped = savedStampedPicture();
    // (40,4) keeps the blue substitute; (4,44) shows the padlock through the all-black mask.
    EXPECT_TRUE(near(stamped.pixelColor(40, 4), Qt::blue));
    EXPECT_TRUE(near(stamped.pixelColor(4, 44), Qt::black));
}

// A link at the stamped path points to /etc/master.passwd; Stamp must replace the link itself and
// leave its target unchanged.
TEST_F(EnforcementTest, StampReplacesALinkPlantedAtTheTargetWithoutWritingThroughIt)
{
    shipPadlock(filled(16, Qt::black));
    writeSystemFile(kOwnPicture, png(filled(48, Qt::red)));
    writeSystemFile(QStringLiteral("/etc/master.passwd"), "root:precious\n");
    QDir().mkpath(SystemPaths::resolve(SystemPaths::userPicturesFolder));
    // The folder is created first so the link can sit at the stamped path.
    ASSERT_TRUE(QFile::link(SystemPaths::resolve(QStringLiteral("/etc/master.passwd")), SystemPaths::resolve(kStampedPicture)));
    auto bob = addBob(QStringLiteral("picture: ") + kOwnPicture + QStringLiteral("\n"));

    bob->Stamp();

    EXPECT_EQ(readSystemFile(QStringLiteral("/etc/master.passwd")), QByteArray("root:precious\n"));
    // The path is now a regular 48x48 JPEG, and the record's picture points at it.
    EXPECT_FALSE(QFileInfo(SystemPaths::resolve(kStampedPicture)).isSymLink());
    EXPECT_EQ(savedStampedPicture().size(), QSize(48, 48));
    EXPECT_EQ(shell.commands.last(), QStringLiteral("niutil -createprop . /users/bob picture \"") + kStampedPicture + QStringLiteral("\""));
}

// The pictures folder is a link to /etc, and Stamp must not write through it.
TEST_F(EnforcementTest, StampRefusesAPictureFolderThatIsALink)
{
    shipPadlock(filled(16, Qt::black));
    writeSystemFile(kOwnPicture, png(filled(48, Qt::red)));
    QDir().mkpath(SystemPaths::resolve(QStringLiteral("/etc")));
    QDir().mkpath(SystemPaths::resolve(SystemPaths::nightfoldSupportFolder));
    // The link replaces the pictures folder inside the support folder, so that folder is made
    // first.
    ASSERT_TRUE(QFile::link(SystemPaths::resolve(QStringLiteral("/etc")), SystemPaths::resolve(SystemPaths::userPicturesFolder)));
    auto bob = addBob(QStringLiteral("picture: ") + kOwnPicture + QStringLiteral("\n"));

    bob->Stamp();

    EXPECT_FALSE(systemFileExists(QStringLiteral("/etc/bob")));
    // The old picture is saved before the folder is refused, so that is the only command and the
    // record's picture is never set to the stamped path.
    EXPECT_EQ(shell.commands, QStringList{QStringLiteral("niutil -createprop . /users/bob old_picture \"") + kOwnPicture + QStringLiteral("\"")});
}

// Logging out, switching out, the machine

TEST_F(EnforcementTest, LogOutKillsTheLoginWindowOfTheFirstEightCharactersAndSavesTheHandshake)
{
    // A 13-character name shows how the name is shortened in the kill line.
    auto chris = addUser(QStringLiteral("name: christopherxy\nrealname: Chris\nauthentication_authority: ;ShadowHash;\n"));
    ASSERT_EQ(chris->Name.size(), 13);
    chris->LoggedIn = true;
    chris->Active = true;

    chris->LogOut();

    // Only the first eight characters, "christop", are matched against the login-window owner.
    EXPECT_EQ(shell.commands,
              QStringList{QStringLiteral("kill `ps -axuc | awk '/loginw/{print $2, $1, $11}' | awk '$2 == \"christop\" {print $1}'`")});
    EXPECT_FALSE(chris->LoggedIn);
    EXPECT_FALSE(chris->Active);
    // The justLoggedOut handshake must be readable through EasyPrefs and also written to the
    // settings file on disk.
    EXPECT_TRUE(EasyPrefs::GetPrefBoolean(PrefKeys::justLoggedOut.name, false));
    EXPECT_TRUE(readSystemFile(SystemPaths::settingsFile).contains("justLoggedOut"));
    // The log line uses the account name; this record's real name is "Chris".
    EXPECT_TRUE(logged(QStringLiteral("Logging out user \"christopherxy\"...")));
}

// A user who is not logged in: no command, no preference, and no settings file is created.
TEST_F(EnforcementTest, LogOutOfAUserWithoutALoginDoesNothing)
{
    auto bob = addBob();
    bob->LogOut();
    EXPECT_TRUE(shell.commands.isEmpty());
    EXPECT_FALSE(EasyPrefs::GetPrefBoolean(PrefKeys::justLoggedOut.name, false));
    EXPECT_FALSE(systemFileExists(SystemPaths::settingsFile));
}

// After the first suspend and a 5-second wait, the front application path decides: a login-window
// path ends it; any other asks the Finder for its user, and only if that is still bob is the front
// application named, killed and the session suspended again.
TEST_F(EnforcementTest, SwitchOutSuspendsAndTriesOnceMoreOnlyWhileThisUserStaysInFront)
{
    // Always sent first: quit bob's Nightfold processes, suspend the session, then read the front
    // application path.
    const QStringList firstAttempt{QStringLiteral("killall -u bob Nightfold"), kSuspend, kFrontApplicationPath};
    const struct {
        const char* situation;
        QString front;
        QString finderUser;
        QStringList after;
        bool killsFrontApplication;
    } cases[] = {
        {"bob still in front", QStringLiteral("Macintosh HD:Applications:Safari.app:\n"), QStringLiteral("bob\n"),
         {kFinderUser, kFrontApplicationName, QStringLiteral("killall -u bob \"Safari\""), kSuspend}, true},
        {"carol in front", QStringLiteral("Macintosh HD:Applications:Mail.app:\n"), QStringLiteral("carol\n"), {kFinderUser}, false},
        {"login window in front", QStringLiteral("Macintosh HD:System:Library:CoreServices:loginwindow.app:\n"), QStringLiteral("bob\n"), {},
         false},
    };
    QString front;
    QString finderUser;
    // Answers are captured by reference, so each case only reassigns front and finderUser.
    shell.answer(kFrontApplicationPath, [&](const QString&) { return front; });
    shell.answer(kFinderUser, [&](const QString&) { return finderUser; });
    // The padded name must reach killall trimmed, as "Safari".
    shell.answer(kFrontApplicationName, QStringLiteral("  Safari \n"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        Globals::resetForNewProcess();
        debugLog.clear();
        front = c.front;
        finderUser = c.finderUser;
        addUser(QStringLiteral("name: carol\nrealname: Carol\n"));
        auto bob = addBob();
        bob->LoggedIn = true;
        bob->Active = true;
        // Clock and wait totals are read before each case, because the fake clock carries over
        // between cases.
        const LocalDateTime before = clock.now();
        const qint64 waitedBefore = clock.waitedMilliseconds();

        bob->SwitchOut();

        EXPECT_EQ(shell.commands, firstAttempt + c.after);
        // Exactly 5 seconds pass on the fake clock in every case, including the ones that stop
        // after the front-application check.
        EXPECT_EQ(clock.now(), before.addSeconds(5));
        EXPECT_EQ(clock.waitedMilliseconds() - waitedBefore, 5000);
        EXPECT_FALSE(bob->Active);
        // Switching out clears Active but leaves LoggedIn, and still sets the justLoggedOut
        // handshake.
        EXPECT_TRUE(bob->LoggedIn);
        EXPECT_TRUE(EasyPrefs::GetPrefBoolean(PrefKeys::justLoggedOut.name, false));
        EXPECT_TRUE(readSystemFile(SystemPaths::settingsFile).contains("justLoggedOut"));
        EXPECT_TRUE(logged(QStringLiteral("Switching out user \"bob\"...")));
        EXPECT_EQ(logged(QStringLiteral("Killing frontmost application for \"Bob Smith\"")), c.killsFrontApplication);
    }
}

// Not Active: no command and no wait.
TEST_F(EnforcementTest, SwitchOutOfAUserNotInFrontDoesNothing)
{
    auto bob = addBob();
    bob->LoggedIn = true;
    bob->SwitchOut();
    EXPECT_TRUE(shell.commands.isEmpty());
    EXPECT_EQ(clock.waitedMilliseconds(), 0);
}

// Both commands run only if users lists the first eight characters as a whole word, since grep
// -qwF matches a fixed whole word quietly; of the two, only Shutdown writes a log line.
TEST_F(EnforcementTest, RestartAndShutdownActOnlyWhileTheNameIsAmongTheLoggedInUsers)
{
    auto chris = addUser(QStringLiteral("name: christopherxy\n"));
    chris->Restart();
    chris->Shutdown();
    EXPECT_EQ(shell.commands, (QStringList{QStringLiteral("/usr/bin/users | /usr/bin/grep -qwF christop && /sbin/reboot"),
                                           QStringLiteral("/usr/bin/users | /usr/bin/grep -qwF christop && /sbin/shutdown -h +0")}));
    EXPECT_EQ(debugLog, QStringList{QStringLiteral("Shutting down...")});
}

// Without the helper file the sleep command is /usr/bin/false and DozeOff sends nothing.
TEST_F(EnforcementTest, DozeOffRunsTheHelperBesideTheAgentOnlyWhenItIsThere)
{
    auto bob = addBob();
    bob->DozeOff();
    EXPECT_TRUE(shell.commands.isEmpty());
    EXPECT_EQ(Methods::getSleepCommand(), QStringLiteral("/usr/bin/false"));

    writeSystemFile(kDozeOffHelper, "#!/bin/sh\n");
    bob->DozeOff();
    // Once the helper exists, its quoted path is both the sleep command and what DozeOff sends,
    // with no log line.
    EXPECT_EQ(shell.commands, QStringList{QStringLiteral("\"/Library/StartupItems/NightfoldStartup/DozeOff\"")});
    EXPECT_EQ(Methods::getSleepCommand(), QStringLiteral("\"/Library/StartupItems/NightfoldStartup/DozeOff\""));
    EXPECT_TRUE(debugLog.isEmpty());
}

// Logged in but not Active: no warning is shown.
TEST_F(EnforcementTest, DisplayWarningOpensTheWarningApplicationOnlyForTheUserInFront)
{
    auto bob = addBob();
    bob->LoggedIn = true;
    bob->DisplayWarning(QStringLiteral("Log Out"));
    EXPECT_TRUE(shell.commands.isEmpty());

    bob->Active = true;
    bob->DisplayWarning(QStringLiteral("Log Out"));
    EXPECT_EQ(shell.commands, QStringList{QStringLiteral("/usr/bin/open /Library/StartupItems/NightfoldStartup/NightfoldWarning.app")});
    // Once Active, the warning application is opened and the log names the account name, not the
    // real name.
    EXPECT_EQ(debugLog, QStringList{QStringLiteral("Warning displayed for \"bob\"")});
}

// The table shows these outcomes: no login window means abort; both preferences off means nothing,
// not even the Finder test; otherwise the test runs, shutdown follows when it answers "yes" and
// shutdownOnLogOut is on, and sleep follows when sleepOnLogOut is on. With neither key stored, the
// outcome matches shutdown off and sleep on.
TEST_F(EnforcementTest, SleepOrShutdownFollowsTheLoginWindowThePreferencesAndTheFinderTest)
{
    const QString finderLeft = QStringLiteral("  412  ??  Ss     0:01.20 Finder\n");
    const QString noFinder = QStringLiteral("yes\n");
    const QString sleep = QStringLiteral("\"/Library/StartupItems/NightfoldStartup/DozeOff\"");
    const QString shutdown = QStringLiteral("/sbin/shutdown -h +0");
    const struct {
        const char* situation;
        bool loginWindowOpen;
        std::optional<bool> shutdownOnLogOut;
        std::optional<bool> sleepOnLogOut;
        QString finderTest;
        QStringList commands;
        QStringList log;
    } cases[] = {
        {"login window not in front", false, true, true, noFinder, {}, {QStringLiteral("Sleep and/or Shutdown aborted...")}},
        {"neither key stored", true, {}, {}, noFinder, {kFinderTest, sleep}, {QStringLiteral("Going to sleep...")}},
        {"both on, a login left", true, true, true, finderLeft, {kFinderTest, sleep}, {QStringLiteral("Going to sleep...")}},
        {"shutdown on, no login left", true, true, false, noFinder, {kFinderTest, shutdown}, {QStringLiteral("Shutting down...")}},
        {"both on, no login left", true, true, true, noFinder, {kFinderTest, shutdown}, {QStringLiteral("Shutting down...")}},
        {"shutdown only, a login left", true, true, false, finderLeft, {kFinderTest}, {}},
        {"a process named like the answer", true, true, true, finderLeft + QStringLiteral("  413  ??  S  0:00.01 Finderyes\n"),
         {kFinderTest, sleep}, {QStringLiteral("Going to sleep...")}},
        {"both off", true, false, false, noFinder, {}, {}},
    };
    // The helper must exist so that the sleep command is its quoted path.
    writeSystemFile(kDozeOffHelper, "#!/bin/sh\n");
    QString finderTest;
    // The Finder test prints "yes" only when grep finds no Finder; the answer is read from
    // finderTest at call time.
    shell.answer(kFinderTest, [&](const QString&) { return finderTest; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        Globals::resetForNewProcess();
        debugLog.clear();
        shell.commands.clear();
        finderTest = c.finderTest;
        Globals::loginWindowOpen = c.loginWindowOpen;
        // Preferences are written only when a case gives a value, so the "neither key stored" case
        // leaves both unset.
        if (c.shutdownOnLogOut)
            EasyPrefs::SetPrefBoolean(PrefKeys::shutdownOnLogOut.name, *c.shutdownOnLogOut);
        if (c.sleepOnLogOut)
            EasyPrefs::SetPrefBoolean(PrefKeys::sleepOnLogOut.name, *c.sleepOnLogOut);

        Methods::sleepOrShutdown();

        EXPECT_EQ(shell.commands, c.commands);
        EXPECT_EQ(debugLog, c.log);
    }
}

// Values from records and applications reach root's shell only quoted.

namespace {
// Each value carries shell metacharacters: quotes, both forms of command substitution,
// backslashes, pipes and separators, variables, and a trailing backslash.
const QString kHostileValues[] = {
    QStringLiteral(";ShadowHash;\" ; echo injected \""),
    QStringLiteral("$(echo injected)"),
    QStringLiteral("`echo injected`"),
    QStringLiteral("back\\slash\\\" and \\$HOME"),
    QStringLiteral("a | echo piped; echo two && echo three"),
    QStringLiteral("$HOME ${PATH} $$ 'single'"),
    QStringLiteral("ends with \\"),
};
}  // namespace

// One value with a quote, both forms of substitution, a backslash, a semicolon and a pipe, routed
// through a stored picture, a saved authority and an application name.
TEST_F(EnforcementTest, HostileValuesReachTheCommandLineOnlyQuotedWithEscapes)
{
    const QString hostile = QStringLiteral("/Users/bob/x\"$(echo a)`echo b`\\;|.tif");
    const QString escaped = QStringLiteral("\"/Users/bob/x\\\"\\$(echo a)\\`echo b\\`\\\\;|.tif\"");

    // No padlock files, so Stamp only saves old_picture; Restore finds the picture unstamped and
    // only restores the authority.
    auto bob = addBob(QStringLiteral("picture: ") + hostile + QStringLiteral("\nold_authority: ") + hostile + QStringLiteral("\n"));
    bob->Stamp();
    bob->Restore();
    // The application name read from the shell is trimmed and then quoted like any record value.
    shell.answer(kFrontApplicationName, hostile + QStringLiteral("\n"));
    bob->killFrontmostApplication();

    // Each value appears once, escaped the same way, whichever path it came through.
    EXPECT_EQ(shell.commands, (QStringList{QStringLiteral("niutil -createprop . /users/bob old_picture ") + escaped,
                                           QStringLiteral("niutil -createprop . /users/bob authentication_authority ") + escaped,
                                           kFrontApplicationName, QStringLiteral("killall -u bob ") + escaped}));
}

// For each value, the recorded niutil line is rerun through /bin/sh with /bin/echo in niutil's
// place, and echo's output must reproduce the value exactly.
TEST_F(EnforcementTest, AQuotedValueArrivesByteExactThroughTheRealShell)
{
    for (const QString& value : kHostileValues) {
        SCOPED_TRACE(value.toStdString());
        Globals::resetForNewProcess();
        shell.commands.clear();
        auto bob = addBob(QStringLiteral("old_authority: ") + value + QStringLiteral("\n"));
        // With no rules today, Restore writes the saved authority back as its only command.
        bob->Enabled = false;
        bob->Restore();
        // One command: the record has no picture, so there is nothing to unstamp.
        ASSERT_EQ(shell.commands.size(), 1);
        const QString niutil = QStringLiteral("niutil ");
        ASSERT_TRUE(shell.commands[0].startsWith(niutil));

        // The same line with /bin/echo in niutil's place, through /bin/sh.
        ShellCommandRunner realShell;
        // mid(niutil.size()) keeps the arguments exactly as they were quoted, so only the program
        // changes.
        realShell.Execute(QStringLiteral("/bin/echo ") + shell.commands[0].mid(niutil.size()));

        // echo joins its arguments with single spaces and adds a newline; the quoted value must
        // come back byte for byte.
        EXPECT_EQ(realShell.Result(), QStringLiteral("-createprop . /users/bob authentication_authority ") + value + QStringLiteral("\n"));
    }
}
