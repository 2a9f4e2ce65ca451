/*
 * Tests Lock, Restore, Stamp and Unstamp of a managed user against the fake shell, checking the
 * exact niutil commands sent and the LockedOut flag they leave. Locking stamps the picture first,
 * saving its old path in old_picture, then hides the password in the way the running system
 * generation needs; restoring undoes both in the same order. Each case builds bob from a record
 * after any reset, so the recorded commands start at the call under test. The stamp tests also
 * decode the saved JPEG and check its pixels, its permissions and how links at the target or the
 * folder are handled.
 */
#include "tests/unit/core/EnforcementFixture.h"

// Lock

TEST_F(EnforcementTest, LockStampsThenLocksTheRecordTheWayTheSystemGenerationNeeds)
{
    // On 10.3.9 the lock copies authentication_authority into old_authority and destroys it; on
    // 10.2.8 it copies passwd into old_passwd and writes a fixed replacement into passwd.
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
    // Each generation starts from a reset process, a cleared log and its own sensing state, so the
    // second pass does not see the first pass's user or log lines.
    for (const auto& generation : generations) {
        SCOPED_TRACE(generation.version.toStdString());
        Globals::resetForNewProcess();
        debugLog.clear();
        runningSystem(generation.version);
        auto bob = addBob(QStringLiteral("picture: ") + kOwnPicture
                          + QStringLiteral("\nauthentication_authority: ;ShadowHash;\npasswd: x8Yq/2c\n"));
        mustStayLockedToday(*bob);
        // Premise check: a record with authentication_authority and no saved old_ field reads as
        // not locked.
        ASSERT_FALSE(bob->LockedOut);

        bob->Lock();

        // For both generations the two stamp commands come before the password commands.
        QStringList expected{QStringLiteral("niutil -createprop . /users/bob old_picture \"") + kOwnPicture + QStringLiteral("\""),
                             QStringLiteral("niutil -createprop . /users/bob picture \"") + kStampedPicture + QStringLiteral("\"")};
        expected += generation.passwordCommands;
        EXPECT_EQ(shell.commands, expected);  // not logged in: no action follows
        EXPECT_TRUE(bob->LockedOut);
        EXPECT_TRUE(logged(QStringLiteral("Locking user \"Bob Smith\"...")));
    }
}

// Without the padlock files the old picture is still saved, but no stamped picture is written or
// set; the authority is locked all the same.
TEST_F(EnforcementTest, LockWithoutThePadlockImagesStillLocksTheAccount)
{
    auto bob = addBob(QStringLiteral("picture: ") + kOwnPicture + QStringLiteral("\nauthentication_authority: ;ShadowHash;\n"));
    mustStayLockedToday(*bob);

    bob->Lock();

    EXPECT_EQ(shell.commands, (QStringList{QStringLiteral("niutil -createprop . /users/bob old_picture \"") + kOwnPicture + QStringLiteral("\""),
                                           QStringLiteral("niutil -createprop . /users/bob old_authority \";ShadowHash;\""),
                                           QStringLiteral("niutil -destroyprop . /users/bob authentication_authority")}));
    EXPECT_TRUE(bob->LockedOut);
    EXPECT_FALSE(systemFileExists(kStampedPicture));
}

// bob's picture is already the stamped one, so no stamp commands are sent; after locking, a
// logged-in user is sensed again and today's action, Log Out, is carried out.
TEST_F(EnforcementTest, LockOfALoggedInUserSensesAgainAndPerformsTheAction)
{
    auto bob = addBob(QStringLiteral("picture: ") + kStampedPicture + QStringLiteral("\nauthentication_authority: ;ShadowHash;\n"));
    mustStayLockedToday(*bob, QStringLiteral("Log Out"));
    bob->LoggedIn = true;
    // The login-window query answers root and bob, and the front application is an ordinary one,
    // so the sensing finds bob still logged in.
    shell.answer(QStringLiteral("ps -auxcwww"), QStringLiteral("root\nbob\n"));
    shell.answer(kFrontApplicationPath, QStringLiteral("Macintosh HD:Applications:Safari.app:\n"));

    bob->Lock();

    // mid(2) skips the two authority commands; what follows is the sensing sequence (login window,
    // front application, startup disk, non-console logins) and then the log out.
    EXPECT_EQ(shell.commands.mid(2), (QStringList{QStringLiteral("ps -auxcwww | awk '/loginwindow/{print $1}'"), kFrontApplicationPath,
                                                  kStartupDisk,
                                                  QStringLiteral("/usr/bin/who | /usr/bin/awk '$2 != \"console\" {print $1}'"),
                                                  logOutLine(QStringLiteral("bob"))}));
    EXPECT_TRUE(bob->LockedOut);
    EXPECT_FALSE(bob->LoggedIn);
    EXPECT_EQ(bob->activeMinutes, 0);  // sensing for the action credits no minute
}

// An account already locked is not locked again; only a log out is sent, and only while bob is
// Active, even though today's action is Sleep.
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

        // Inactive: nothing is sent and bob stays logged in.
        EXPECT_EQ(shell.commands, active ? QStringList{logOutLine(QStringLiteral("bob"))} : QStringList{});
        EXPECT_EQ(bob->LoggedIn, !active);
    }
}

// Each case switches off one condition that mustStayLockedToday set; any one of them must stop
// Lock before a single command, even for a logged-in, active user.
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

        EXPECT_TRUE(shell.commands.isEmpty());
        EXPECT_FALSE(bob->LockedOut);
    }
}

// Restore

TEST_F(EnforcementTest, RestoreUnstampsThenUnlocksWhenTheLockIsNoLongerNeeded)
{
    // Each generation restores from its own saved field: old_authority on 10.3.9, old_passwd on
    // 10.2.8; the other saved field is present in the record but never used.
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
        // The record is both stamped and locked, so Restore must undo both.
        auto bob = addBob(QStringLiteral("picture: ") + kStampedPicture + QStringLiteral("\nold_picture: ") + kOwnPicture
                          + QStringLiteral("\nold_authority: ;ShadowHash;HASHLIST:<SALTED-SHA1>\npasswd: uauudt_lmk\nold_passwd: x8Yq/2c\n"));
        ASSERT_TRUE(bob->LockedOut);
        mustStayLockedToday(*bob);
        bob->Enabled = false;  // a user without rules today is always restored

        bob->Restore();

        // Unstamping comes first: the stamped picture is destroyed and the saved path written
        // back, then the password is restored.
        EXPECT_EQ(shell.commands, (QStringList{QStringLiteral("niutil -destroyprop . /users/bob picture"),
                                               QStringLiteral("niutil -createprop . /users/bob picture \"") + kOwnPicture + QStringLiteral("\""),
                                               generation.passwordCommand}));
        EXPECT_FALSE(bob->LockedOut);
        EXPECT_TRUE(logged(QStringLiteral("Restoring user \"Bob Smith\"...")));
    }
}

// An administrator is never kept locked, whatever rules he still has: one
// locked before he was made administrator is let in at the next pass.
TEST_F(EnforcementTest, RestoreKeepsALockTheScheduleStillNeedsUnlessTheUserIsAnAdministrator)
{
    // A standard user whose schedule still forces the lock gets no command; an administrator with
    // the same rules is unlocked from old_authority.
    for (const bool isAdmin : {false, true}) {
        SCOPED_TRACE(isAdmin ? "administrator" : "standard user");
        shell.commands.clear();
        auto bob = addBob(QStringLiteral("old_authority: ;ShadowHash;\n"));
        mustStayLockedToday(*bob);
        bob->isAdmin = isAdmin;

        bob->Restore();

        EXPECT_EQ(shell.commands, isAdmin ? QStringList{QStringLiteral("niutil -createprop . /users/bob authentication_authority \";ShadowHash;\"")}
                                          : QStringList{});
        EXPECT_EQ(bob->LockedOut, !isAdmin);
    }
}

// No schedule is set up, but the record has no old_authority: the picture is still restored, the
// missing field is reported under NightfoldUser.Restore, and the account stays locked.
TEST_F(EnforcementTest, RestoreWithoutTheSavedAuthorityReportsAnErrorAndStaysLocked)
{
    auto bob = addBob(QStringLiteral("picture: ") + kStampedPicture + QStringLiteral("\nold_picture: ") + kOwnPicture + QStringLiteral("\n"));

    bob->Restore();

    EXPECT_EQ(shell.commands, (QStringList{QStringLiteral("niutil -destroyprop . /users/bob picture"),
                                           QStringLiteral("niutil -createprop . /users/bob picture \"") + kOwnPicture + QStringLiteral("\"")}));
    EXPECT_TRUE(errorReportedUnder(QStringLiteral("NightfoldUser.Restore")));
    EXPECT_TRUE(bob->LockedOut);
}

// No old_picture: the stamped picture is destroyed and nothing is put back, and unlocking goes on
// without any error.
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
    // The padlock sits in the lower left of the 48x48 picture, x 0–15 and y 32–47, so (12,44)
    // falls in the mask's black right half and (3,44) in its white left half.
    EXPECT_TRUE(near(stamped.pixelColor(12, 44), Qt::black)) << "padlock shown where the mask is black";
    EXPECT_TRUE(near(stamped.pixelColor(3, 44), Qt::red)) << "picture kept where the mask is white";
    EXPECT_TRUE(near(stamped.pixelColor(40, 4), Qt::red)) << "picture kept outside the padlock";
    // The saved picture must be readable by others.
    EXPECT_TRUE(QFileInfo(SystemPaths::resolve(kStampedPicture)).permissions().testFlag(QFile::ReadOther));
    // Only "bob" may be in the pictures folder, hidden files included, so no temporary file is
    // left behind.
    EXPECT_EQ(QDir(SystemPaths::resolve(SystemPaths::userPicturesFolder)).entryList(QDir::Files | QDir::Hidden), QStringList{"bob"});
}

// A picture that already points at the stamped path is not stamped again: no command and no file
// are made.
TEST_F(EnforcementTest, StampLeavesAStampedPictureAloneAndUnstampActsOnlyOnOne)
{
    shipPadlock(filled(16, Qt::black));
    auto stamped = addBob(QStringLiteral("picture: ") + kStampedPicture + QStringLiteral("\nold_picture: ") + kOwnPicture + QStringLiteral("\n"));
    stamped->Stamp();
    EXPECT_TRUE(shell.commands.isEmpty());
    EXPECT_FALSE(systemFileExists(kStampedPicture));

    // carol's picture is her own, so Unstamp sends nothing even though an old_picture is present.
    auto own = addUser(QStringLiteral("name: carol\npicture: ") + kOwnPicture + QStringLiteral("\nold_picture: /elsewhere\n"));
    own->Unstamp();
    EXPECT_TRUE(shell.commands.isEmpty());
}

// An empty picture is saved as an empty old_picture, and BlankUser.pict is stamped in its place.
TEST_F(EnforcementTest, StampOfAnEmptyPictureSavesTheEmptyPathAndStampsTheSubstitute)
{
    shipPadlock(filled(16, Qt::black));
    writeSystemFile(kImages + QStringLiteral("/BlankUser.pict"), png(filled(48, Qt::blue)));
    auto bob = addBob(QStringLiteral("picture: \n"));

    bob->Stamp();

    EXPECT_EQ(shell.commands, (QStringList{QStringLiteral("niutil -createprop . /users/bob old_picture \"\""),
                                           QStringLiteral("niutil -createprop . /users/bob picture \"") + kStampedPicture + QStringLiteral("\"")}));
    const QImage stamped = savedStampedPicture();
    // Outside the padlock the blue substitute stays; inside, the all-black mask shows the black
    // padlock.
    EXPECT_TRUE(near(stamped.pixelColor(40, 4), Qt::blue));
    EXPECT_TRUE(near(stamped.pixelColor(4, 44), Qt::black));
}

// A symbolic link at the stamped path points to /etc/master.passwd; stamping must replace the link
// with a regular JPEG and leave the link's target unchanged.
TEST_F(EnforcementTest, StampReplacesALinkPlantedAtTheTargetWithoutWritingThroughIt)
{
    shipPadlock(filled(16, Qt::black));
    writeSystemFile(kOwnPicture, png(filled(48, Qt::red)));
    writeSystemFile(QStringLiteral("/etc/master.passwd"), "root:precious\n");
    QDir().mkpath(SystemPaths::resolve(SystemPaths::userPicturesFolder));
    // The pictures folder is created first, so the link can be made at the stamped path.
    ASSERT_TRUE(QFile::link(SystemPaths::resolve(QStringLiteral("/etc/master.passwd")), SystemPaths::resolve(kStampedPicture)));
    auto bob = addBob(QStringLiteral("picture: ") + kOwnPicture + QStringLiteral("\n"));

    bob->Stamp();

    EXPECT_EQ(readSystemFile(QStringLiteral("/etc/master.passwd")), QByteArray("root:precious\n"));
    // The path ends up a regular file holding the 48x48 stamped image, and the record is pointed
    // at it.
    EXPECT_FALSE(QFileInfo(SystemPaths::resolve(kStampedPicture)).isSymLink());
    EXPECT_EQ(savedStampedPicture().size(), QSize(48, 48));
    EXPECT_EQ(shell.commands.last(), QStringLiteral("niutil -createprop . /users/bob picture \"") + kStampedPicture + QStringLiteral("\""));
}

// When the pictures folder itself is a link to /etc, Stamp must refuse: nothing is written into
// /etc and no command is sent, not even the old_picture save.
TEST_F(EnforcementTest, StampRefusesAPictureFolderThatIsALink)
{
    shipPadlock(filled(16, Qt::black));
    writeSystemFile(kOwnPicture, png(filled(48, Qt::red)));
    QDir().mkpath(SystemPaths::resolve(QStringLiteral("/etc")));
    QDir().mkpath(SystemPaths::resolve(SystemPaths::nightfoldSupportFolder));
    // The link takes the place of the pictures folder inside the support folder, which is why the
    // support folder is created first.
    ASSERT_TRUE(QFile::link(SystemPaths::resolve(QStringLiteral("/etc")), SystemPaths::resolve(SystemPaths::userPicturesFolder)));
    auto bob = addBob(QStringLiteral("picture: ") + kOwnPicture + QStringLiteral("\n"));

    bob->Stamp();

    // Refused before anything is written: the record keeps its picture.
    EXPECT_FALSE(systemFileExists(QStringLiteral("/etc/bob")));
    EXPECT_EQ(shell.commands, QStringList());
}

// Logging out, switching out, the machine

