// Values users control (picture paths, full names, application names, account
// names) reach commands that run as root. The machine parses every line the
// way sh would and lists any it would have expanded or split as unknown, which
// the fixture's tear-down refuses.
#include "tests/scenario/ScenarioFixture.h"

#include "base/StringStuff.h"
#include "platform/Clock.h"

#include <QDirIterator>

namespace {
// The picture path mixes command substitution, a semicolon, double quotes and backticks, so any
// unquoted use on a shell line would either be reported by the machine as an unknown command or
// leave a file named pwned under the root folder, which the first test looks for at its end.
const QString kPicture = QStringLiteral("/Users/dave/$(touch pwned);\"a\"`b`.tif");
// The trailing backslash would escape whatever follows the name on a shell line if the name were
// not quoted.
const QString kFullName = QStringLiteral("Dave \"Danger\" $(id) `whoami` \\");

// Walks the whole tree below folder, hidden entries and subfolders included, and matches any entry
// whose name contains name as a substring; an empty or missing folder yields no entries and so
// false.
bool anyFileNamed(const QString& folder, const QString& name)
{
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        if (it.nextFileInfo().fileName().contains(name))
            return true;
    }
    return false;
}
}  // namespace

using HostileValues = ScenarioFixture;

TEST_F(HostileValues, PictureAndFullNameReachTheShellOnlyQuotedAndArriveExactly)
{
    // The picture is stored in the account record, so the agent has to read it and write it back
    // through shell commands.
    setUpMachine([](SimulatedMachine& m) { m.addAccount(QStringLiteral("dave"), kFullName, QStringLiteral("/bin/bash"), kPicture); });
    writeSettings({{QStringLiteral("dave"), eveningRules()}});

    // Kept mutable because the morning pass's commands and log lines are appended to it, so one
    // set of checks covers both passes.
    SimulatedPass::Outcome night = passAt(evening(21, 0));
    EXPECT_EQ(recordValue(QStringLiteral("dave"), QStringLiteral("old_picture")), kPicture.toStdString());
    EXPECT_TRUE(machine.isLocked(QStringLiteral("dave")));
    const SimulatedPass::Outcome restored = passAt(morning(7, 0));
    EXPECT_EQ(recordValue(QStringLiteral("dave"), QStringLiteral("picture")), kPicture.toStdString());
    EXPECT_FALSE(machine.isLocked(QStringLiteral("dave")));

    night.commands += restored.commands;
    night.logLines += restored.logLines;
    const QString quotedPicture = StringStuff::Quote(kPicture);
    // Every command that contains the quoted picture must be one of these two niutil lines: one
    // saves the original picture at 21:00, the other restores it at 07:00.
    EXPECT_EQ(matching(night.commands, quotedPicture),
              (Lines{("niutil -createprop . /users/dave old_picture " + quotedPicture).toStdString(),
                     ("niutil -createprop . /users/dave picture " + quotedPicture).toStdString()}));
    for (const QString& command : night.commands) {
        // With every quoted occurrence removed, only text outside those quotes is left; pwned
        // showing there means the picture reached the line quoted some other way, and Danger comes
        // only from the full name, which must not reach any command.
        const QString outsideQuotes = QString(command).remove(quotedPicture);
        EXPECT_FALSE(outsideQuotes.contains(QStringLiteral("pwned")) || outsideQuotes.contains(QStringLiteral("Danger")))
            << command.toStdString();
    }
    // The full name only reaches the log, quoted the same way.
    EXPECT_EQ(logMessages(night), (Lines{"21:00:00 Resetting time for \"dave\"...",
                                         ("21:00:00 Locking user " + StringStuff::Quote(kFullName) + "...").toStdString(),
                                         "07:00:00 Resetting time for \"dave\"...",
                                         ("07:00:00 Restoring user " + StringStuff::Quote(kFullName) + "...").toStdString()}));
    // A shell that had run the substitution in the picture path would have created a file named
    // pwned somewhere under the machine's root folder.
    EXPECT_FALSE(anyFileNamed(root.path(), QStringLiteral("pwned")));
}

// The application in front names itself; closing it must not run its name.
TEST_F(HostileValues, FrontApplicationNameIsClosedByItsExactName)
{
    const QString application = QStringLiteral("Evil \"$(reboot)\" `halt`");
    setUpMachine([&](SimulatedMachine& m) {
        m.addAccount(QStringLiteral("dave"), QStringLiteral("Dave"));
        m.logIn(QStringLiteral("dave"));
        m.setFrontApplication(QStringLiteral("dave"), application);
        // With one suspend ignored, the expected events show the front application closed five
        // seconds after the lock and only then the user switched out.
        m.ignoreNextSuspends(1);
    });
    writeSettings({{QStringLiteral("dave"), eveningRules(QStringLiteral("Switch Out"))}});

    const SimulatedPass::Outcome out = passAt(evening(21, 0));
    // The front application's name is expected as one quoted argument to killall, next to the
    // plain kill of Nightfold.
    EXPECT_EQ(matching(out.commands, QStringLiteral("killall")),
              (Lines{"killall -u dave Nightfold", ("killall -u dave " + StringStuff::Quote(application)).toStdString()}));
    EXPECT_EQ(eventLines(out), (Lines{"21:00:00 account locked: dave", ("21:00:05 application closed: " + application + " (dave)").toStdString(),
                                      "21:00:05 user switched out: dave"}));
    // Still awake, so neither the reboot nor the halt inside the name ran.
    EXPECT_EQ(machine.power(), PowerState::Awake);
}

// Names that are no account names a system would make: listed by the
// directory, never managed, never put on a command line.
TEST_F(HostileValues, AccountsWithUnsafeShortNamesAreNeverManaged)
{
    // One name carries a semicolon and a command, one a command substitution, one a space.
    const QStringList hostile{QStringLiteral("bob; rm -rf /"), QStringLiteral("$(id)"), QStringLiteral("a b")};
    setUpMachine([&](SimulatedMachine& m) {
        for (const QString& name : hostile) {
            m.addAccount(name, name);
            m.logIn(name, false);
        }
        m.addAccount(QStringLiteral("bob"), QStringLiteral("Bob"));
        m.logIn(QStringLiteral("bob"));
    });
    writeSettings({{QStringLiteral("bob"), eveningRules()}});

    SimulatedPass::Outcome night = runMinutes(evening(20, 59), evening(21, 1));
    // Only bob gets an active-minutes entry, although the hostile accounts are logged in for the
    // same minutes.
    EXPECT_EQ(settingsFile().activeMinutes, (std::map<std::string, int>{{"bob", 2}}));
    EXPECT_TRUE(machine.isLocked(QStringLiteral("bob")));
    for (const QString& name : hostile) {
        EXPECT_FALSE(machine.isLocked(name));
        EXPECT_TRUE(machine.isLoggedIn(name));
        // Matched as substrings, so no command or log line of the agent may mention these names at
        // all.
        EXPECT_EQ(matching(night.commands, name), Lines()) << name.toStdString();
        EXPECT_EQ(matching(night.logLines, name), Lines()) << name.toStdString();
    }
    // The directory did list them to the agent.
    for (const CommandLogEntry& entry : machine.commandLog()) {
        // The directory listing is the one place the names may appear, and its recorded output
        // shows the agent was given them and skipped them.
        if (entry.line == QLatin1String("niutil -list . /users")) {
            for (const QString& name : hostile)
                EXPECT_TRUE(entry.output.contains(name)) << name.toStdString();
        }
    }
    EXPECT_EQ(eventLines(night), (Lines{"21:00:00 account locked: bob", "21:00:00 user logged out: bob", "21:01:00 machine asleep"}));
}
