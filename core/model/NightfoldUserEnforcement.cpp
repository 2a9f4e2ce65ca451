#include "model/NightfoldUser.h"

#include "base/StringStuff.h"
#include "base/TextCompare.h"
#include "log/AppDebugLog.h"
#include "log/ErrorAndLoggingGlobals.h"
#include "model/EasyPrefs.h"
#include "model/GetUsers.h"
#include "model/Globals.h"
#include "model/Schedule.h"
#include "model/Sensing.h"
#include "model/SettingsFile.h"
#include "model/SleepOrShutdown.h"
#include "platform/Clock.h"
#include "platform/CommandRunner.h"
#include "platform/RootOnlyPath.h"
#include "platform/SystemPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryFile>

#include <cstdio>

// What the agent does to an account, its login and the machine. Every change
// is a command line run as root; only the stamped picture is a file.
namespace {
using StringStuff::Quote;

// Old OS names, see docs/GLOSSARY.md: CGSession, osascript, Finder, and the
// passwd that marks a locked account on the older systems.
const QString kSuspendToLoginWindow =
    QStringLiteral("\"/System/Library/CoreServices/Menu Extras/User.menu/Contents/Resources/CGSession\" -suspend");
const QString kFrontApplicationName = QStringLiteral(
    "/usr/bin/osascript -e 'tell application \"Finder\" to return name of first process whose frontmost is true and visible is true'");
const QString kLockedPassword = QStringLiteral("uauudt_lmk");

[[noreturn]] void fail(const QString& message) { throw RuntimeError(RuntimeError::Kind::Other, message); }

void runAndClose(const QString& commandLine)
{
    auto runner = CommandRunner::create();
    runner->Execute(commandLine);
    runner->Close();
}

// The short name goes onto command lines bare; the account reader admits only
// safe names, and nothing else is ever put there.
QString shortName(const NightfoldUser& user)
{
    if (!GetUsers::isSafeShortName(user.Name))
        fail(QStringLiteral("unsafe account name ") + Quote(user.Name));
    return user.Name;
}


QString recordPath(const NightfoldUser& user) { return QStringLiteral("/users/") + shortName(user); }

// A value beginning with '-' could be read by the tool as one of its options:
// it never reaches a command line.
bool readsAsOption(const QString& value) { return value.startsWith(QLatin1Char('-')); }

QString setProperty(const NightfoldUser& user, const QString& key, const QString& value)
{
    if (readsAsOption(value))
        fail(QStringLiteral("a value for ") + key + QStringLiteral(" begins with \"-\""));
    return QStringLiteral("niutil -createprop . ") + recordPath(user) + QLatin1Char(' ') + key + QLatin1Char(' ') + Quote(value);
}

QString removeProperty(const NightfoldUser& user, const QString& key)
{
    return QStringLiteral("niutil -destroyprop . ") + recordPath(user) + QLatin1Char(' ') + key;
}

// A property the record lacks is an error: a restore without its saved value
// must stop, not write an empty password or authority.
QString recordValue(const NightfoldUser& user, const QString& key)
{
    if (!user.Properties)
        throw RuntimeError(RuntimeError::Kind::NilObject, QStringLiteral("no account record"));
    return user.Properties->value(key);
}

// The next pass sleeps or shuts down after a log-out; not when this pass has
// already taken the machine down or put it to sleep, which would be done again
// after the start or the wake.
void markLoggedOut()
{
    if (Globals::machineGoingDown)
        return;
    EasyPrefs::SetPrefBoolean(PrefKeys::justLoggedOut.name, true);
    Methods::SaveSettings(true);
}

QString helperBesideProgram(const QString& name) { return SystemPaths::programFolder() + QLatin1Char('/') + name; }

// The padlock.

QImage readImage(const QString& systemPath)
{
    QImageReader reader(SystemPaths::resolve(systemPath));
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read();
    if (image.isNull())
        fail(QStringLiteral("cannot read ") + systemPath + QStringLiteral(": ") + reader.errorString());
    return image;
}

// The mask decides what of the icon shows: black shows it, white hides it.
QImage maskedPadlock()
{
    const QString images = helperBesideProgram(QStringLiteral("Images"));
    QImage icon = readImage(images + QStringLiteral("/LockIcon.pict")).convertToFormat(QImage::Format_ARGB32);
    const QImage mask = readImage(images + QStringLiteral("/LockMask.pict"));
    for (int y = 0; y < qMin(icon.height(), mask.height()); ++y) {
        for (int x = 0; x < qMin(icon.width(), mask.width()); ++x) {
            QColor colour = icon.pixelColor(x, y);
            colour.setAlpha(colour.alpha() * (255 - qGray(mask.pixel(x, y))) / 255);
            icon.setPixelColor(x, y, colour);
        }
    }
    return icon;
}

// The padlock sits in the lower left corner. JPEG keeps no transparency, so
// the picture lies on white.
QImage withPadlock(const QImage& picture)
{
    const QImage padlock = maskedPadlock();
    QImage stamped(picture.size(), QImage::Format_RGB32);
    stamped.fill(Qt::white);
    QPainter painter(&stamped);
    painter.drawImage(0, 0, picture);
    painter.drawImage(0, picture.height() - padlock.height(), padlock);
    painter.end();
    return stamped;
}

// Only the agent writes the pictures folder (the superuser's, mode 0755,
// made so by Methods::createNeededFolders or here): a folder on the way that is a link or
// another's is refused, so no user can plant or replace a stamped picture.
void requireOwnPictureFolder()
{
    const QString why = RootOnlyPath::makeSupportFolders();
    if (!why.isEmpty())
        fail(why);
}

// Written to a new file and renamed over the target, so a picture is never
// seen half written.
QString saveStampedPicture(const QImage& picture, const QString& name)
{
    requireOwnPictureFolder();
    const QString target = SystemPaths::userPicturesFolder + QLatin1Char('/') + name;
    QTemporaryFile temporary(SystemPaths::resolve(SystemPaths::userPicturesFolder) + QStringLiteral("/.") + name + QStringLiteral(".XXXXXX"));
    if (!temporary.open())
        fail(QStringLiteral("cannot create a picture file: ") + temporary.errorString());
    if (!picture.save(&temporary, "JPEG") || !temporary.flush())
        fail(QStringLiteral("cannot write a picture file: ") + temporary.errorString());
    // The login window and the settings application read it.
    temporary.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    temporary.close();
    if (std::rename(QFile::encodeName(temporary.fileName()).constData(), QFile::encodeName(SystemPaths::resolve(target)).constData()) != 0)
        fail(QStringLiteral("cannot replace ") + target);
    temporary.setAutoRemove(false);
    return target;
}

// Blanks, tabs and line ends only: any other character may end an
// application's name, and a name cut short would close nothing.
QString withoutBlanksAround(const QString& output)
{
    const auto isBlank = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    qsizetype first = 0;
    qsizetype end = output.size();
    while (first < end && isBlank(output[first]))
        ++first;
    while (end > first && isBlank(output[end - 1]))
        --end;
    return output.mid(first, end - first);
}

bool isStampedPicture(const QString& picture) { return TextCompare::contains(picture, QStringLiteral("Nightfold")); }
}  // namespace

void NightfoldUser::Lock()
{
    handled("NightfoldUser.Lock", [&] {
        if (isAdmin || !Enabled)
            return;
        if (!Today->keepLocked(*this))
            return;
        if (LockedOut) {
            // Still at the machine on a locked account: out, whatever the action.
            if (Active)
                LogOut();
            return;
        }
        App::DebugLog(QStringLiteral("Locking user ") + Quote(RealName) + QStringLiteral("..."));
        Stamp();
        QStringList commands;
        if (Methods::isJaguar()) {
            commands << setProperty(*this, QStringLiteral("old_passwd"), recordValue(*this, QStringLiteral("passwd")))
                     << setProperty(*this, QStringLiteral("passwd"), kLockedPassword);
        } else {
            commands << setProperty(*this, QStringLiteral("old_authority"), recordValue(*this, QStringLiteral("authentication_authority")))
                     << removeProperty(*this, QStringLiteral("authentication_authority"));
        }
        auto runner = CommandRunner::create();
        for (const QString& command : commands)
            runner->Execute(command);
        runner->Close();
        LockedOut = true;
        if (LoggedIn)
            Today->TakeAction(*this);
    });
}

void NightfoldUser::Restore()
{
    handled("NightfoldUser.Restore", [&] {
        if (!LockedOut)
            return;
        // An administrator is never kept locked: one locked before he was made
        // administrator is let in again.
        if (!isAdmin && Enabled && Today->keepLocked(*this))
            return;
        App::DebugLog(QStringLiteral("Restoring user ") + Quote(RealName) + QStringLiteral("..."));
        Unstamp();
        const QString command = Methods::isJaguar()
            ? setProperty(*this, QStringLiteral("passwd"), recordValue(*this, QStringLiteral("old_passwd")))
            : setProperty(*this, QStringLiteral("authentication_authority"), recordValue(*this, QStringLiteral("old_authority")));
        runAndClose(command);
        LockedOut = false;
    });
}

// A picture that cannot be stamped never stands in the way of the lock.
void NightfoldUser::Stamp()
{
    try {
        if (isStampedPicture(Picture))
            return;
        if (readsAsOption(Picture)) {
            App::DebugLog(QStringLiteral("The picture of ") + Quote(Name) + QStringLiteral(" begins with \"-\"; it gets no padlock."));
            return;
        }
        const QImage picture = GetPicture();
        if (picture.isNull())
            return;
        requireOwnPictureFolder();
        runAndClose(setProperty(*this, QStringLiteral("old_picture"), Picture));
        const QString stampedFile = saveStampedPicture(withPadlock(picture), shortName(*this));
        runAndClose(setProperty(*this, QStringLiteral("picture"), stampedFile));
    } catch (const std::exception&) {
        // Silent on purpose, no log line: the lock goes on without the padlock.
    }
}

void NightfoldUser::Unstamp()
{
    try {
        if (!isStampedPicture(Picture))
            return;
        // With no saved picture only our own stamped copy goes (the account
        // then shows the fallback picture): a picture of the user's that
        // merely has "Nightfold" in its path stays his.
        const bool saved = Properties && Properties->has(QStringLiteral("old_picture"));
        if (!saved && !Picture.startsWith(SystemPaths::userPicturesFolder + QLatin1Char('/')))
            return;
        if (saved && readsAsOption(Properties->value(QStringLiteral("old_picture")))) {
            App::DebugLog(QStringLiteral("The saved picture of ") + Quote(Name) + QStringLiteral(" begins with \"-\"; the padlock stays."));
            return;
        }
        runAndClose(removeProperty(*this, QStringLiteral("picture")));
        runAndClose(setProperty(*this, QStringLiteral("picture"), recordValue(*this, QStringLiteral("old_picture"))));
    } catch (const std::exception&) {
        // Silent on purpose, no log line: the restore goes on with the password.
    }
}

void NightfoldUser::LogOut()
{
    handled("NightfoldUser.LogOut", [&] {
        if (!LoggedIn)
            return;
        App::DebugLog(QStringLiteral("Logging out user ") + Quote(Name) + QStringLiteral("..."));
        markLoggedOut();
        // Ends the account's own login window process, and with it the login.
        // The whole name: its first 8 characters may begin another account's.
        runAndClose(QStringLiteral("kill `ps -axuc | awk '/loginw/{print $2, $1, $11}' | awk '$2 == \"") + shortName(*this)
                    + QStringLiteral("\" {print $1}'`"));
        Active = false;
        LoggedIn = false;
    });
}

void NightfoldUser::SwitchOut()
{
    handled("NightfoldUser.SwitchOut", [&] {
        if (!Active)
            return;
        App::DebugLog(QStringLiteral("Switching out user ") + Quote(Name) + QStringLiteral("..."));
        markLoggedOut();
        killNightfold();
        runAndClose(kSuspendToLoginWindow);
        Active = false;
        LoggedIn = true;
        Clock::wait(5000);
        if (Methods::isLoginWindowOpen())
            return;
        // The switch did not take: something in front refused. Close it, try once more.
        const auto front = Methods::getCurrentUser();
        if (front && TextCompare::same(front->Name, Name)) {
            killFrontmostApplication();
            runAndClose(kSuspendToLoginWindow);
        }
    });
}

void NightfoldUser::Restart()
{
    handled("NightfoldUser.Restart", [&] {
        // Whether users lists him is the shell's to say; Lock found him logged
        // in, so the restart counts as started.
        Methods::machineGoesDown();
        runAndClose(QStringLiteral("/usr/bin/users | /usr/bin/grep -qwF ") + shortName(*this) + QStringLiteral(" && /sbin/reboot"));
    });
}

void NightfoldUser::Shutdown()
{
    handled("NightfoldUser.Shutdown", [&] {
        App::DebugLog(QStringLiteral("Shutting down..."));
        Methods::machineGoesDown();
        runAndClose(QStringLiteral("/usr/bin/users | /usr/bin/grep -qwF ") + shortName(*this)
                    + QStringLiteral(" && /sbin/shutdown -h +0"));
    });
}

void NightfoldUser::DozeOff()
{
    handled("NightfoldUser.DozeOff", [&] {
        const QString helper = helperBesideProgram(QStringLiteral("DozeOff"));
        if (!QFileInfo::exists(SystemPaths::resolve(helper)))
            return;
        Methods::machineGoesDown();
        // Not closed: the helper puts the machine to sleep and the routine ends there.
        auto runner = CommandRunner::create();
        runner->Execute(Quote(helper));
    });
}

// The action is not passed on: the warning application is opened without
// arguments. The parameter stays for Schedule::Run, which names the action.
void NightfoldUser::DisplayWarning(const QString&)
{
    handled("NightfoldUser.DisplayWarning", [&] {
        if (!Active)
            return;
        App::DebugLog(QStringLiteral("Warning displayed for ") + Quote(Name));
        runAndClose(QStringLiteral("/usr/bin/open ") + SystemPaths::warningApplication);
    });
}

void NightfoldUser::killFrontmostApplication()
{
    App::DebugLog(QStringLiteral("Killing frontmost application for ") + Quote(RealName));
    auto runner = CommandRunner::create();
    runner->Execute(kFrontApplicationName);
    const QString application = withoutBlanksAround(runner->Result());
    // killall would read such a name as its options ("-uroot": every process of root's).
    if (readsAsOption(application)) {
        App::DebugLog(QStringLiteral("The application in front of ") + Quote(Name)
                      + QStringLiteral(" is not closed: its name begins with \"-\"."));
    } else {
        runner->Execute(QStringLiteral("killall -u ") + shortName(*this) + QLatin1Char(' ') + Quote(application));
    }
    runner->Close();
}

void NightfoldUser::killNightfold() { runAndClose(QStringLiteral("killall -u ") + shortName(*this) + QStringLiteral(" Nightfold")); }
