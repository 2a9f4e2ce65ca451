/*
 * Exercises how Methods senses who is logged in, who is in front and which system is running,
 * using a fake shell that answers each command by its exact text. SetUp routes every command to a
 * field. A test sets those fields, calls updateActiveUsers, isLoginWindowOpen, getCurrentUser or
 * isJaguar, and then checks the users' flags and minute counts, Globals::loginWindowOpen and the
 * commands run, in order. Some answers (the system version, the startup disk) are kept per
 * process, so tests call resetSensingState or Globals::resetForNewProcess before changing them.
 * Users are added to Globals::Users with the fixture's day, so only TheFirstSensingOfANewDay sees
 * a reset.
 */
#include "log/AppDebugLog.h"
#include "model/Globals.h"
#include "model/NightfoldUser.h"
#include "model/Program.h"
#include "model/Sensing.h"
#include "model/SettingsFile.h"
#include "platform/SystemPaths.h"
#include "tests/support/CoreFixture.h"

#include <QMap>
#include <gtest/gtest.h>
#include <ostream>

namespace {
// The fake shell matches commands by their exact text, so each of these strings must equal what
// Methods runs, character for character.
const QString kLoginWindowOwners = QStringLiteral("ps -auxcwww | awk '/loginwindow/{print $1}'");
const QString kFrontApplicationPath = QStringLiteral("/usr/bin/osascript -e 'return path to frontmost application as text'");
const QString kFinderUser = QStringLiteral("/usr/bin/osascript -e 'tell application \"Finder\" to return system attribute \"USER\"'");
// The front application comes back as a colon-separated path ending in a line break. The next
// answer is the login window's path on the volume the startup disk reports by default.
const QString kSafariInFront = QStringLiteral("Macintosh HD:Applications:Safari.app:\n");
const QString kLoginWindowInFront = QStringLiteral("Macintosh HD:System:Library:CoreServices:loginwindow.app:\n");
const QString kStartupDisk = QStringLiteral("/usr/bin/osascript -e 'return path to startup disk as text'");
const QString kTerminalLogins = QStringLiteral("/usr/bin/who | /usr/bin/awk '$2 != \"console\" {print $1}'");
// An osascript error line with its number in parentheses, which isLoginWindowOpen takes as no
// desktop answering.
const QString kNoDesktop = QStringLiteral("0:43: execution error: An error of type -10810 has occurred. (-10810)\n");

// What a user is after sensing: has a login, is at the machine, minutes used.
struct Sensed {
    bool loggedIn;
    bool active;
    int minutes;
    // The defaulted equality and the stream operator let EXPECT_EQ compare Sensed values and print
    // both sides on failure.
    friend bool operator==(const Sensed&, const Sensed&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Sensed& s)
    {
        return os << "{loggedIn " << s.loggedIn << ", active " << s.active << ", minutes " << s.minutes << "}";
    }
};

class SensingTest : public CoreFixture {
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        // Each answer lambda reads its field at the moment the command runs, so a test can change
        // a field and the next command sees the new value.
        shell.answer(QStringLiteral("sw_vers"), [this](const QString&) { return swVers; });
        shell.answer(kLoginWindowOwners, [this](const QString&) { return loginWindowOwners; });
        shell.answer(kFrontApplicationPath, [this](const QString&) { return frontApplication; });
        shell.answer(kStartupDisk, [this](const QString&) { return startupDisk; });
        shell.answer(kFinderUser, [this](const QString&) { return finderUser; });
        shell.answer(QStringLiteral("who am i"), [this](const QString&) { return whoAmI; });
        shell.answer(kTerminalLogins, [this](const QString&) { return terminalLogins; });
        // The 10.3.9 default puts every test on the newer sensing path unless it calls
        // runningSystem again.
        runningSystem(QStringLiteral("10.3.9"));
    }

    void runningSystem(const QString& version)
    {
        // The version is asked once per process, so the cached sensing state is cleared first;
        // otherwise the new sw_vers text would never be read.
        Methods::resetSensingState();
        swVers = QStringLiteral("ProductName:\tMac OS X\nProductVersion:\t") + version + QStringLiteral("\nBuildVersion:\t7W98\n");
    }

    std::shared_ptr<NightfoldUser> addUser(const QString& name, int activeMinutes = 30)
    {
        auto user = std::make_shared<NightfoldUser>();
        user->Name = name;
        user->activeMinutes = activeMinutes;
        // Day 11 is the fixture's Friday, so no new-day reset zeroes the count. Starting at 30
        // minutes, one credited pass shows as 31.
        user->activeDay = 11;
        Globals::Users.append(user);
        return user;
    }

    // Picks out just the three fields sensing changes, so one EXPECT_EQ checks a whole user.
    static Sensed sensed(const NightfoldUser& user) { return {user.LoggedIn, user.Active, user.activeMinutes}; }

    QString swVers;
    QString loginWindowOwners;
    // By default an application is in front and the startup disk is named Macintosh HD; the other
    // answers start empty.
    QString frontApplication = kSafariInFront;
    QString startupDisk = QStringLiteral("Macintosh HD:\n");
    QString finderUser;
    QString whoAmI;
    QString terminalLogins;
};
}  // namespace

// On newer systems a login comes from owning a login window process. The Finder is asked who is in
// front only when the owners do not settle it. A single managed owner is credited outright, the
// login window or no desktop in front credits nobody, and a managed user the Finder names is
// credited alone. An unmanaged owner in front credits nobody, and a front user that cannot be told
// credits every managed login.
TEST_F(SensingTest, NewerSystemsCreditOnlyTheUserWhoseDesktopIsInFront)
{
    const Sensed away{true, false, 30};
    const Sensed out{false, false, 30};
    const Sensed credited{true, true, 31};
    const struct {
        const char* situation;
        QString owners;
        QString front;
        QString finderUser;
        Sensed bob;
        Sensed carol;
        bool loginWindowOpen;
        bool asksFinder;
    } cases[] = {
        {"one login, in front", QStringLiteral("root\nbob\n"), kSafariInFront, QStringLiteral("carol"), credited, out, false, false},
        {"two logins, carol's Finder answers", QStringLiteral("bob\ncarol\n"), kSafariInFront, QStringLiteral(" carol\n"), away,
         credited, false, true},
        {"two logins, an unmanaged user in front", QStringLiteral("bob\ncarol\ndave\n"), kSafariInFront, QStringLiteral("dave\n"), away,
         away, false, true},
        {"login window in front", QStringLiteral("root\nbob\n"), kLoginWindowInFront, QStringLiteral("bob\n"), away, out, true, false},
        {"no desktop answers", QStringLiteral("bob\n"), kNoDesktop, QStringLiteral("bob\n"), away, out, true, false},
        {"ps fails, the Finder still answers", QStringLiteral("sh: 1: ps: not found\n"), kSafariInFront, QStringLiteral("bob\n"),
         Sensed{false, true, 31}, out, false, true},
        // Who is in front cannot be told: every managed login is credited, never none.
        {"two logins, the Finder in front has quit", QStringLiteral("bob\ncarol\n"), kSafariInFront,
         QStringLiteral("0:59: execution error: Finder got an error: Application isn't running. (-600)\n"), credited, credited, false, true},
        {"two logins, the Finder names nobody logged in", QStringLiteral("bob\ncarol\n"), kSafariInFront, QStringLiteral("dave\n"),
         credited, credited, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        // resetForNewProcess empties the user list and also drops the cached version and startup
        // disk, since every case expects sw_vers and the startup disk query again.
        Globals::resetForNewProcess();
        shell.commands.clear();
        loginWindowOwners = c.owners;
        frontApplication = c.front;
        finderUser = c.finderUser;
        auto bob = addUser(QStringLiteral("bob"));
        auto carol = addUser(QStringLiteral("carol"));
        // Sensing must clear carol's stale Active when she is not the one in front.
        carol->Active = true;  // left over from an earlier sensing

        Methods::updateActiveUsers(true);

        EXPECT_EQ(sensed(*bob), c.bob);
        EXPECT_EQ(sensed(*carol), c.carol);
        EXPECT_EQ(Globals::loginWindowOpen, c.loginWindowOpen);
        // Commands run in this order: login window owners, sw_vers, front application, startup
        // disk, the Finder only when needed, then terminal logins.
        QStringList expected{kLoginWindowOwners, QStringLiteral("sw_vers"), kFrontApplicationPath, kStartupDisk};
        if (c.asksFinder)
            expected << kFinderUser;
        expected << kTerminalLogins;
        EXPECT_EQ(shell.commands, expected);
    }
}

// On 10.2.8 every managed owner of a login window is credited even with the login window in front.
// A managed user with no login is left at 30 minutes, loginWindowOpen is still set, and the Finder
// is never asked.
TEST_F(SensingTest, OlderSystemsCreditEveryLoginWhateverIsInFront)
{
    runningSystem(QStringLiteral("10.2.8"));
    loginWindowOwners = QStringLiteral("bob\ncarol\n");
    frontApplication = kLoginWindowInFront;
    auto bob = addUser(QStringLiteral("bob"));
    auto carol = addUser(QStringLiteral("carol"));
    auto dana = addUser(QStringLiteral("dana"));

    Methods::updateActiveUsers(true);

    EXPECT_EQ(sensed(*bob), (Sensed{true, true, 31}));
    EXPECT_EQ(sensed(*carol), (Sensed{true, true, 31}));
    EXPECT_EQ(sensed(*dana), (Sensed{false, false, 30}));
    EXPECT_TRUE(Globals::loginWindowOpen);
    EXPECT_FALSE(shell.commands.contains(kFinderUser));
}

// A remote shell, a text console or another seat is use too, whatever is in
// front: each such user is credited once a pass, by his whole name only.
TEST_F(SensingTest, LoginsAwayFromTheConsoleAreCreditedOnceWhateverIsInFront)
{
    // who lists logins other than the console. bob listed twice still gains only one minute.
    // "christop" matches nobody, because terminal names must be whole, unlike login window owners,
    // which are matched by their first eight characters.
    const struct {
        const char* situation;
        QString owners;
        QString front;
        QString terminals;
        Sensed bob;
        Sensed christopher;
    } cases[] = {
        {"the login window in front, bob on a terminal", QString(), kLoginWindowInFront, QStringLiteral("bob\n"),
         {true, true, 31}, {false, false, 30}},
        {"bob in front and on two terminals", QStringLiteral("bob\n"), kSafariInFront, QStringLiteral("bob\nbob\n"),
         {true, true, 31}, {false, false, 30}},
        {"8 characters name nobody", QString(), kLoginWindowInFront, QStringLiteral("christop\n"), {false, false, 30},
         {false, false, 30}},
        {"both, bob in front", QStringLiteral("bob\n"), kSafariInFront, QStringLiteral("christopher\n"), {true, true, 31},
         {true, true, 31}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        Globals::resetForNewProcess();
        loginWindowOwners = c.owners;
        frontApplication = c.front;
        terminalLogins = c.terminals;
        finderUser = QStringLiteral("bob\n");
        auto bob = addUser(QStringLiteral("bob"));
        auto christopher = addUser(QStringLiteral("christopher"));

        Methods::updateActiveUsers(true);

        EXPECT_EQ(sensed(*bob), c.bob);
        EXPECT_EQ(sensed(*christopher), c.christopher);
    }
}

// Called with false, sensing still marks the user in front as logged in and active on both kinds
// of system, but leaves the count at 30.
TEST_F(SensingTest, WithoutCreditTheUserInFrontIsActiveButNoMinuteIsCounted)
{
    for (const QString& version : {QStringLiteral("10.3.9"), QStringLiteral("10.2.8")}) {
        SCOPED_TRACE(version.toStdString());
        Globals::resetForNewProcess();
        runningSystem(version);
        loginWindowOwners = QStringLiteral("bob\n");
        auto bob = addUser(QStringLiteral("bob"));

        Methods::updateActiveUsers(false);

        EXPECT_EQ(sensed(*bob), (Sensed{true, true, 30}));
    }
}

// Owner names are trimmed of spaces and matched whole, so "bobby" is not bob and "in" matches
// nothing. A managed name longer than eight characters matches its first eight, so "alexandr" logs
// in alexandria. With two logins, the Finder's "bobby" decides who is credited.
TEST_F(SensingTest, LoginsAreFoundByWholeNamesOfAtMostEightCharacters)
{
    loginWindowOwners = QStringLiteral("root\n  bobby \nalexandr\n");
    finderUser = QStringLiteral("bobby\n");
    auto bob = addUser(QStringLiteral("bob"));
    auto bobby = addUser(QStringLiteral("bobby"));
    auto alexandria = addUser(QStringLiteral("alexandria"));
    auto in = addUser(QStringLiteral("in"));

    Methods::updateActiveUsers(true);

    EXPECT_FALSE(bob->LoggedIn);
    EXPECT_EQ(sensed(*bobby), (Sensed{true, true, 31}));
    EXPECT_EQ(sensed(*alexandria), (Sensed{true, false, 30}));
    EXPECT_FALSE(in->LoggedIn);
}

// bob and carol were last counted on the 10th, so the first pass on the 11th zeroes both counts
// before crediting. bob, who is logged in, gets 1 minute. carol stays at 0 with her activeDay
// moved to 11, each reset is logged, and the settings file is saved.
TEST_F(SensingTest, TheFirstSensingOfANewDayResetsEveryonesCount)
{
    loginWindowOwners = QStringLiteral("bob\n");
    auto bob = addUser(QStringLiteral("bob"), 90);
    auto carol = addUser(QStringLiteral("carol"), 45);
    bob->activeDay = 10;
    carol->activeDay = 10;

    Methods::updateActiveUsers(true);

    EXPECT_EQ(sensed(*bob), (Sensed{true, true, 1}));
    EXPECT_EQ(sensed(*carol), (Sensed{false, false, 0}));
    EXPECT_EQ(carol->activeDay, 11);
    EXPECT_TRUE(debugLog.contains(QStringLiteral("Resetting time for \"bob\"...")));
    EXPECT_TRUE(debugLog.contains(QStringLiteral("Resetting time for \"carol\"...")));
    EXPECT_TRUE(systemFileExists(SystemPaths::settingsFile));
}

TEST_F(SensingTest, TheDaysResetsAreSavedOnceTogether)
{
    // One whole-file save per reset would make the day's first pass quadratic.
    for (const char* name : {"bob", "carol", "dave"})
        addUser(QString::fromLatin1(name), 30)->activeDay = 10;
    // No save may come between one user's reset and the next.
    QList<bool> savedBeforeReset;
    // The log writer runs for every debug line, including each user's reset line, and records
    // whether the settings file exists yet. Three falses mean no save came before any reset.
    App::setDebugLogWriter([&](const QString&) { savedBeforeReset.append(systemFileExists(SystemPaths::settingsFile)); });
    Methods::updateActiveUsers(true);
    EXPECT_EQ(savedBeforeReset, QList<bool>({false, false, false}));
    ASSERT_TRUE(systemFileExists(SystemPaths::settingsFile));

    Globals::resetForNewProcess();
    // A fresh process reads the saved settings back. The fake niutil answers list the three users
    // and give each one a record, so ReadPrefs keeps them.
    shell.answer(QStringLiteral("niutil -list . /users"), QStringLiteral("1 bob\n2 carol\n3 dave\n"));
    for (const char* name : {"bob", "carol", "dave"})
        shell.answer(QStringLiteral("niutil -read . /users/") + QString::fromLatin1(name),
                     QStringLiteral("name: %1\nshell: /bin/bash\nauthentication_authority: ;ShadowHash;\n").arg(QString::fromLatin1(name)));
    Methods::ReadPrefs();
    ASSERT_EQ(Globals::userCount(), 3);
    // Nobody owned a login window, so no minute was credited and every count reads back as the
    // reset 0, with the 11th as its day.
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(Globals::Users[i]->activeDay, 11);
        EXPECT_EQ(Globals::Users[i]->activeMinutes, 0);
    }
}

// The login window or the authentication dialog counts as in front only on the startup disk, whose
// name matches regardless of case. An error line with its number counts as no desktop, and noise
// lines before either answer are passed over. A file named execution error, a path followed by an
// error line, or an error line missing its number does not count. After each resetSensingState, a
// call asks for the front application and then for the startup disk.
TEST_F(SensingTest, TheLoginWindowCountsAsInFrontForItsStandInsToo)
{
    const struct {
        const char* situation;
        QString answer;
        bool inFront;
    } cases[] = {
        {"the login window", kLoginWindowInFront, true},
        {"the authentication dialog", QStringLiteral("macintosh hd:System:Library:CoreServices:SecurityAgent.app:\n"), true},
        {"no desktop answers", QStringLiteral("0:42: execution error: No user interaction allowed. (-1713)\n"), true},
        {"the login window with noise on the error output",
         QStringLiteral("2004-05-03 21:00:01.003 osascript[412] CFLog (21): error 1103\n") + kLoginWindowInFront, true},
        {"no desktop, after noise", QStringLiteral("osascript[412:1003] Warning: no window server\n") + kNoDesktop, true},
        {"an application", kSafariInFront, false},
        {"an application named like it", QStringLiteral("Macintosh HD:Applications:Login Items Manager.app:\n"), false},
        // Placed like it, on another volume: a disk image or a USB stick.
        {"the login window of another volume", QStringLiteral("Stick:System:Library:CoreServices:loginwindow.app:\n"), false},
        {"the authentication dialog of another volume", QStringLiteral("Install:System:Library:CoreServices:SecurityAgent.app:\n"),
         false},
        {"a one-file application named execution error", QStringLiteral("Macintosh HD:Users:bob:execution error\n"), false},
        {"a path whose line break spells the error line",
         QStringLiteral("Macintosh HD:Users:bob:x\n0:43: execution error: An error of type -10810 has occurred. (-10810)\n"), false},
        {"an error line without its number", QStringLiteral("0:43: execution error: An error of type -10810 has occurred.\n"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        Methods::resetSensingState();
        shell.commands.clear();
        frontApplication = c.answer;
        EXPECT_EQ(Methods::isLoginWindowOpen(), c.inFront);
        EXPECT_EQ(shell.commands, (QStringList{kFrontApplicationPath, kStartupDisk}));
    }
}

// Without a usable startup disk name (none, an error, or a path with more than the volume), the
// login window's path never matches, yet the no-desktop error still counts.
TEST_F(SensingTest, WithoutTheBootVolumesNameNoPathStandsForTheLoginWindow)
{
    for (const QString& answer : {QString(), QStringLiteral("0:20: execution error: No such disk. (-35)\n"), QStringLiteral("Macintosh HD:System:\n")}) {
        SCOPED_TRACE(answer.toStdString());
        Methods::resetSensingState();
        startupDisk = answer;
        frontApplication = kLoginWindowInFront;
        EXPECT_FALSE(Methods::isLoginWindowOpen());
        frontApplication = kNoDesktop;
        EXPECT_TRUE(Methods::isLoginWindowOpen());
    }
    // Asked once per process.
    shell.commands.clear();
    // The startup disk answer is kept, so a later call runs only the front application query.
    Methods::isLoginWindowOpen();
    EXPECT_EQ(shell.commands, QStringList{kFrontApplicationPath});
}

// The agent asks the Finder and matches its answer trimmed and regardless of case, so "  Carol\n"
// gives carol. It leaves isCurrent unset. An unmanaged name, an empty answer or an error gives no
// user.
TEST_F(SensingTest, TheAgentAsksTheFinderInFrontForItsUser)
{
    addUser(QStringLiteral("bob"));
    auto carol = addUser(QStringLiteral("carol"));

    finderUser = QStringLiteral("  Carol\n");
    EXPECT_EQ(Methods::getCurrentUser(), carol);
    EXPECT_FALSE(carol->isCurrent);

    for (const QString& answer : {QStringLiteral("dave\n"), QStringLiteral(""), QStringLiteral("execution error: Finder got an error (-600)\n")}) {
        finderUser = answer;
        EXPECT_EQ(Methods::getCurrentUser(), nullptr) << answer.toStdString();
    }
}

// The settings application reads the first column of who am i, an eight-character name that still
// finds alexandria, and marks that user isCurrent. A bare name without the rest of the line, an
// unmanaged name or a line starting with a space finds no one, and isCurrent stays set.
TEST_F(SensingTest, TheSettingsApplicationFindsItsOwnUserThroughWhoAmI)
{
    Methods::setProgram(Methods::Program::SettingsApplication);
    addUser(QStringLiteral("bob"));
    auto alexandria = addUser(QStringLiteral("alexandria"));

    whoAmI = QStringLiteral("alexandr console  Dec 11 20:40 \n");
    EXPECT_EQ(Methods::getCurrentUser(), alexandria);
    EXPECT_TRUE(alexandria->isCurrent);
    EXPECT_EQ(shell.commands.last(), QStringLiteral("who am i"));

    for (const QString& answer : {QStringLiteral("alexandr"), QStringLiteral("dave     console  Dec 11 20:40 \n"), QStringLiteral(" bob\n")}) {
        whoAmI = answer;
        EXPECT_EQ(Methods::getCurrentUser(), nullptr) << answer.toStdString();
    }
    EXPECT_TRUE(alexandria->isCurrent);  // never set back
}

// isJaguar is true only when the ProductVersion line reads 10.1 or 10.2, with or without a patch
// level. 10.10.5, a 10.2 elsewhere in the output, and failed or unreadable output all count as
// newer.
TEST_F(SensingTest, OnlyTenPointOneAndTenPointTwoAreTheOlderSystems)
{
    const struct {
        QString output;
        bool older;
    } cases[] = {
        {QStringLiteral("ProductName:\tMac OS X\nProductVersion:\t10.1.5\nBuildVersion:\t5S60\n"), true},
        {QStringLiteral("ProductName:\tMac OS X\nProductVersion:\t10.2.8\nBuildVersion:\t6R73\n"), true},
        {QStringLiteral("ProductName:\tMac OS X\nProductVersion:\t10.2\nBuildVersion:\t6C115\n"), true},
        {QStringLiteral("ProductName:\tMac OS X\nProductVersion:\t10.3.9\nBuildVersion:\t7W98\n"), false},
        {QStringLiteral("ProductName:\tMac OS X\nProductVersion:\t10.10.5\nBuildVersion:\t14F27\n"), false},
        {QStringLiteral("ProductName:\tMac OS X\nProductVersion:\t10.4\nBuildVersion:\t8A428\n"), false},
        {QStringLiteral("ProductName:\tMac OS X 10.2\nProductVersion:\t10.4.11\nBuildVersion:\t8S165\n"), false},
        {QStringLiteral("garbage 10.1 10.2\n"), false},
        {QStringLiteral("sh: 1: sw_vers: not found\n"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output.toStdString());
        Methods::resetSensingState();
        swVers = c.output;
        EXPECT_EQ(Methods::isJaguar(), c.older);
    }
}

// Once the first answer is kept, a changed sw_vers text is ignored through a whole sensing pass,
// which runs no further sw_vers. Only resetSensingState makes the next isJaguar ask again.
TEST_F(SensingTest, TheSystemVersionIsAskedOncePerProcess)
{
    runningSystem(QStringLiteral("10.2.8"));
    loginWindowOwners = QStringLiteral("bob\n");
    addUser(QStringLiteral("bob"));
    EXPECT_TRUE(Methods::isJaguar());
    swVers = QStringLiteral("ProductVersion:\t10.4.11\n");  // what a new process would learn

    Methods::updateActiveUsers(true);
    EXPECT_TRUE(Methods::isJaguar());
    EXPECT_EQ(shell.commands.count(QStringLiteral("sw_vers")), 1);

    Methods::resetSensingState();
    EXPECT_FALSE(Methods::isJaguar());
    EXPECT_EQ(shell.commands.count(QStringLiteral("sw_vers")), 2);
}
