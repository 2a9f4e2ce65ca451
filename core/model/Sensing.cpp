#include "model/Sensing.h"

#include "base/StringStuff.h"
#include "base/TextCompare.h"
#include "log/ErrorAndLoggingGlobals.h"
#include "model/Globals.h"
#include "model/NightfoldUser.h"
#include "model/Program.h"
#include "model/SettingsFile.h"
#include "platform/Clock.h"
#include "platform/CommandRunner.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <functional>
#include <optional>

// Who has a login, who is at the machine, whether the login window is in
// front, and which generation of the system this is.
namespace {
// Old OS names, see docs/GLOSSARY.md: loginwindow, osascript, Finder, sw_vers.
const QString kLoginWindowOwners = QStringLiteral("ps -auxcwww | awk '/loginwindow/{print $1}'");
const QString kFrontApplication = QStringLiteral("/usr/bin/osascript -e 'return path to frontmost application as text'");
const QString kFinderUser = QStringLiteral("/usr/bin/osascript -e 'tell application \"Finder\" to return system attribute \"USER\"'");
const QString kTerminalLogins = QStringLiteral("/usr/bin/who | /usr/bin/awk '$2 != \"console\" {print $1}'");
const QString kWhoAmI = QStringLiteral("who am i");
const QString kSystemVersion = QStringLiteral("sw_vers");
const QString kStartupDisk = QStringLiteral("/usr/bin/osascript -e 'return path to startup disk as text'");

// Asked once per process: the system cannot change under a running program.
std::optional<bool> g_isJaguar;

QStringList trimmedLines(const QString& output)
{
    QStringList lines;
    for (const QString& line : output.split(QLatin1Char('\n')))
        lines.append(line.trimmed());
    return lines;
}

// A listing field names the user only as a whole: ps and who print the
// first 8 characters, so bob is never taken for bobby.
bool namesUser(const QString& field, const NightfoldUser& user)
{
    return !field.isEmpty() && (TextCompare::same(field, user.truncatedName()) || TextCompare::same(field, user.Name));
}

// The owners, folded, so that each user is looked up once however many
// processes the listing holds.
QSet<QString> foldedOwners(const QStringList& owners)
{
    QSet<QString> folded;
    for (const QString& owner : owners) {
        if (!owner.isEmpty())
            folded.insert(owner.toCaseFolded());
    }
    return folded;
}

bool hasLoginWindowOwner(const QSet<QString>& owners, const UserClass& user)
{
    return owners.contains(user.truncatedName().toCaseFolded()) || owners.contains(user.Name.toCaseFolded());
}

QString commandOutput(const QString& commandLine)
{
    auto runner = CommandRunner::create();
    runner->Execute(commandLine);
    const QString output = runner->Result();
    runner->Close();
    return output;
}

// The boot volume's name, which the login window's path begins with:
// "Macintosh HD:". Asked once per process, like the system version.
std::optional<QString> g_bootVolume;

QString bootVolume()
{
    if (!g_bootVolume) {
        g_bootVolume = QString();
        for (const QString& line : trimmedLines(commandOutput(kStartupDisk))) {
            // The one line that is a volume and nothing more.
            if (line.size() > 1 && line.endsWith(QLatin1Char(':')) && line.indexOf(QLatin1Char(':')) == line.size() - 1) {
                *g_bootVolume = line.chopped(1);
                break;
            }
        }
    }
    return *g_bootVolume;
}

// osascript's own error answer, as it writes it on its error output:
// "0:43: execution error: An error of type -10810 has occurred. (-10810)".
bool isErrorAnswer(const QString& line)
{
    static const QRegularExpression form(QStringLiteral("^[0-9]+:[0-9]+: execution error: .*\\(-?[0-9]+\\)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    return form.match(line).hasMatch();
}

// The boot volume's own login window or authentication dialog.
bool isSystemLoginWindowPath(const QString& line, const QString& volume)
{
    if (volume.isEmpty())
        return false;
    for (const QString& application : {QStringLiteral("loginwindow.app"), QStringLiteral("SecurityAgent.app")}) {
        if (TextCompare::same(line, volume + QStringLiteral(":System:Library:CoreServices:") + application + QLatin1Char(':')))
            return true;
    }
    return false;
}

// osascript gets no answer from a desktop, the authentication dialog or the
// login window itself: all stand for the login window being in front. Each
// line is judged whole, so that other lines on the error output change
// nothing: only the boot volume's own login window or authentication dialog
// counts, and "execution error" only as osascript's own error line, never
// inside an application's path. A path on the boot volume whose names hold a
// line break ends in lines of its own: an error line after a line of such a
// path is that path's tail. No application a user names or places on the
// boot volume, or on a volume of another name, can pass for the login window
// (and stop his minutes being counted).
bool loginWindowInFront(CommandRunner& runner)
{
    runner.Execute(kFrontApplication);
    const QStringList lines = trimmedLines(runner.Result());
    const QString volume = bootVolume();
    bool pathBegun = false;
    for (const QString& line : lines) {
        if (isSystemLoginWindowPath(line, volume) || (!pathBegun && isErrorAnswer(line)))
            return true;
        pathBegun = pathBegun || (!volume.isEmpty() && TextCompare::indexOf(line, volume + QLatin1Char(':')) == 0);
    }
    return false;
}

void markAtMachine(NightfoldUser& user, bool credit)
{
    if (credit)
        user.UpdateActivity();
    else
        user.Active = true;
}

// Logins away from the console (a remote shell, a text console, another
// seat) are use too, whatever is in front: each user listed by his whole name
// has a login and is credited once a pass, however many he has.
void creditTerminalLogins(bool credit)
{
    const QSet<QString> users = foldedOwners(trimmedLines(commandOutput(kTerminalLogins)));
    for (int i = 1; i <= Globals::userCount(); ++i) {
        const auto& user = Globals::Users[i];
        if (!users.contains(user->Name.toCaseFolded()))
            continue;
        user->LoggedIn = true;
        if (!user->Active)
            markAtMachine(*user, credit);
    }
}

std::shared_ptr<NightfoldUser> firstManagedUser(const std::function<bool(const NightfoldUser&)>& matches)
{
    for (int i = 1; i <= Globals::userCount(); ++i) {
        if (Globals::Users[i] && matches(*Globals::Users[i]))
            return Globals::Users[i];
    }
    return nullptr;
}

std::shared_ptr<NightfoldUser> userWhoseFinderAnswers()
{
    const QString name = commandOutput(kFinderUser).trimmed();
    return firstManagedUser([&](const NightfoldUser& user) { return !name.isEmpty() && TextCompare::same(user.Name, name); });
}

// The name the Finder in front answers with, when it names a login.
std::optional<QString> frontLoginName(const QSet<QString>& owners)
{
    UserClass named;
    named.Name = commandOutput(kFinderUser).trimmed();
    if (named.Name.isEmpty() || !hasLoginWindowOwner(owners, named))
        return std::nullopt;
    return named.Name;
}

std::shared_ptr<NightfoldUser> userRunningThisApplication()
{
    const QString name = StringStuff::GetBefore(commandOutput(kWhoAmI), QStringLiteral(" "));
    auto user = firstManagedUser([&](const NightfoldUser& candidate) { return namesUser(name, candidate); });
    if (user)
        user->isCurrent = true;
    return user;
}

// "ProductVersion:\t10.2.8": 10.1.x and 10.2.x are the older systems.
bool isOlderSystemVersion(const QString& swVersOutput)
{
    for (const QString& line : trimmedLines(swVersOutput)) {
        if (!TextCompare::same(StringStuff::GetBefore(line, QStringLiteral(":")).trimmed(), QStringLiteral("ProductVersion")))
            continue;
        const QStringList parts = StringStuff::GetAfter(line, QStringLiteral(":")).trimmed().split(QLatin1Char('.'));
        bool majorOk = false;
        bool minorOk = false;
        const int major = parts.value(0).toInt(&majorOk);
        const int minor = parts.value(1).toInt(&minorOk);
        return majorOk && minorOk && major == 10 && (minor == 1 || minor == 2);
    }
    return false;
}

// The newer systems' user at the machine: the one whose desktop is in front.
void creditInFront(int loginsFound, const std::shared_ptr<NightfoldUser>& lastFound, const QSet<QString>& owners, bool credit)
{
    if (Globals::loginWindowOpen) {
        for (int i = 1; i <= Globals::userCount(); ++i)
            Globals::Users[i]->Active = false;
        return;
    }
    if (loginsFound <= 1) {
        // No login found (the listing may have failed): the Finder in front still tells.
        if (const auto atMachine = loginsFound == 1 ? lastFound : Methods::getCurrentUser())
            markAtMachine(*atMachine, credit);
        return;
    }
    if (const auto name = frontLoginName(owners)) {
        if (const auto atMachine = firstManagedUser([&](const NightfoldUser& user) { return TextCompare::same(user.Name, *name); }))
            markAtMachine(*atMachine, credit);
        return;
    }
    // Who is in front cannot be told (his Finder has quit, or it names
    // nobody who is logged in): every managed login counts, as on the
    // older systems, never none.
    for (int i = 1; i <= Globals::userCount(); ++i) {
        if (Globals::Users[i]->LoggedIn)
            markAtMachine(*Globals::Users[i], credit);
    }
}
}  // namespace

namespace Methods {
void updateActiveUsers(bool credit)
{
    handled("Methods.updateActiveUsers", [&] {
        const LocalDateTime now = Clock::now();
        auto runner = CommandRunner::create();
        runner->Execute(kLoginWindowOwners);
        const QSet<QString> owners = foldedOwners(trimmedLines(runner->Result()));
        int loginsFound = 0;
        std::shared_ptr<NightfoldUser> lastFound;
        // A new day resets every count: saved once for all of them, not once
        // per user (which wrote the whole file as often as there are users).
        bool countsReset = false;
        for (int i = 1; i <= Globals::userCount(); ++i) {
            const auto& user = Globals::Users[i];
            user->Active = false;
            user->LoggedIn = false;
            countsReset = user->CheckActivity(now, false) || countsReset;
            if (hasLoginWindowOwner(owners, *user)) {
                user->LoggedIn = true;
                ++loginsFound;
                lastFound = user;
            }
            // Older systems have no fast user switching: every login is at the machine.
            if (isJaguar() && user->LoggedIn)
                markAtMachine(*user, credit);
        }
        if (countsReset)
            Methods::SaveSettings(true);
        Globals::loginWindowOpen = loginWindowInFront(*runner);
        runner->Close();
        if (isJaguar())
            return;
        creditInFront(loginsFound, lastFound, owners, credit);
        creditTerminalLogins(credit);
    });
}

std::shared_ptr<NightfoldUser> getCurrentUser()
{
    return handledOr(std::shared_ptr<NightfoldUser>(), "Methods.getCurrentUser", [] {
        return program() == Program::SettingsApplication ? userRunningThisApplication() : userWhoseFinderAnswers();
    });
}

bool isLoginWindowOpen()
{
    return handledOr(false, "Methods.isLoginWindowOpen", [] {
        auto runner = CommandRunner::create();
        const bool inFront = loginWindowInFront(*runner);
        runner->Close();
        return inFront;
    });
}

bool isJaguar()
{
    return handledOr(false, "Methods.isJaguar", [] {
        if (!g_isJaguar)
            g_isJaguar = isOlderSystemVersion(commandOutput(kSystemVersion));
        return *g_isJaguar;
    });
}

void resetSensingState()
{
    g_isJaguar.reset();
    g_bootVolume.reset();
}
}  // namespace Methods
