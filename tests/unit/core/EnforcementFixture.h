/*
 * Path and command constants that the fake shell is matched against, small helpers that build,
 * encode and compare square test images, and the EnforcementTest fixture that the lock and stamp
 * tests derive from. SetUp answers sw_vers from systemVersion and gives the startup-disk query a
 * fixed volume name. A test picks a system generation with runningSystem, builds a user from a
 * record with addUser or addBob, and sets the schedule flags a lock needs with
 * mustStayLockedToday. Expectations then compare the fake shell's recorded commands, the files
 * written and the debug log.
 */
#pragma once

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

// A managed user "bob" on a fake shell, with the padlock pictures beside the
// agent; the enforcement tests' shared ground.
inline const QString kStampedPicture = QStringLiteral("/Library/Application Support/Nightfold/User Pictures/bob");
inline const QString kOwnPicture = QStringLiteral("/Library/User Pictures/Animals/Cat.png");
inline const QString kImages = QStringLiteral("/Library/StartupItems/NightfoldStartup/Images");
inline const QString kSuspend =
    QStringLiteral("\"/System/Library/CoreServices/Menu Extras/User.menu/Contents/Resources/CGSession\" -suspend");
inline const QString kFrontApplicationPath = QStringLiteral("/usr/bin/osascript -e 'return path to frontmost application as text'");
inline const QString kStartupDisk = QStringLiteral("/usr/bin/osascript -e 'return path to startup disk as text'");
inline const QString kFinderUser = QStringLiteral("/usr/bin/osascript -e 'tell application \"Finder\" to return system attribute \"USER\"'");
inline const QString kFrontApplicationName = QStringLiteral(
    "/usr/bin/osascript -e 'tell application \"Finder\" to return name of first process whose frontmost is true and visible is true'");
inline const QString kFinderTest = QStringLiteral("(/bin/ps -axc | /usr/bin/grep Finder || echo \"yes\")");
inline const QString kDozeOffHelper = QStringLiteral("/Library/StartupItems/NightfoldStartup/DozeOff");

// Builds the kill line a log out is expected to send: ps lists login-window processes as pid,
// user, command, and the second awk prints the pid whose user column equals t8; callers pass the
// name as it should appear in that column, e.g. "bob".
inline QString logOutLine(const QString& t8)
{
    return QStringLiteral("kill `ps -axuc | awk '/loginw/{print $2, $1, $11}' | awk '$2 == \"") + t8 + QStringLiteral("\" {print $1}'`");
}

// Encodes the image as PNG bytes in memory, so writeSystemFile can place a picture or padlock file
// that the stamping code then reads back.
inline QByteArray png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Square RGB32 image of one colour; the tests use 16 for padlock and mask and 48 for user
// pictures, so the padlock covers a 16-pixel corner of a 48-pixel picture.
inline QImage filled(int size, const QColor& colour)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// True when every channel differs by less than 40, so colours read back from the lossy JPEG still
// match; e.g. a red channel of 230 against 255 passes (25), one of 210 fails (45).
inline bool near(const QColor& actual, const QColor& expected)
{
    return qAbs(actual.red() - expected.red()) < 40 && qAbs(actual.green() - expected.green()) < 40
        && qAbs(actual.blue() - expected.blue()) < 40;
}

class EnforcementTest : public CoreFixture {
protected:
    // sw_vers is answered through a lambda that reads systemVersion on each call, so runningSystem
    // can change the reported generation after SetUp.
    void SetUp() override
    {
        CoreFixture::SetUp();
        shell.answer(QStringLiteral("sw_vers"), [this](const QString&) {
            return QStringLiteral("ProductName:\tMac OS X\nProductVersion:\t") + systemVersion + QStringLiteral("\nBuildVersion:\t7W98\n");
        });
        // The sensing run after locking a logged-in user asks for the startup disk, and this fixed
        // answer lets it proceed.
        shell.answer(kStartupDisk, QStringLiteral("Macintosh HD:\n"));
    }

    // Resets the sensing state together with the version, so a test looping over generations
    // switches both before building each user.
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

    // Sets the four flags the lock tests need for Lock to proceed: the user and today's schedule
    // enabled, forceLock on, and the action to take if the user is logged in; tests then turn
    // single flags off to check that each one matters.
    static void mustStayLockedToday(NightfoldUser& user, const QString& action = QStringLiteral("Log Out"))
    {
        user.Enabled = true;
        user.Today->Enabled = true;
        user.Today->forceLock = true;
        user.Today->Action = action;
    }

    // The padlock icon is always solid black and 16x16; only the mask varies between tests.
    void shipPadlock(const QImage& mask)
    {
        writeSystemFile(kImages + QStringLiteral("/LockIcon.pict"), png(filled(16, Qt::black)));
        writeSystemFile(kImages + QStringLiteral("/LockMask.pict"), png(mask));
    }

    // Checks that the stamped picture was saved as JPEG whatever its name, then decodes it; a
    // missing file fails the format check and reads as a null image.
    QImage savedStampedPicture() const
    {
        QImageReader reader(SystemPaths::resolve(kStampedPicture));
        EXPECT_EQ(reader.format(), QByteArray("jpeg"));
        return reader.read();
    }

    bool logged(const QString& line) const { return debugLog.contains(line); }

    // Matches by substring, so a log line passes if it contains "error in " followed by the label,
    // e.g. "error in NightfoldUser.Restore".
    bool errorReportedUnder(const QString& label) const
    {
        for (const QString& line : debugLog) {
            if (line.contains(QStringLiteral("error in ") + label))
                return true;
        }
        return false;
    }
};
