// nightfold-sim driven as a person would: arguments in, lines out, the
// machine's folder read and written between calls.
#include "tests/scenario/ScenarioFixture.h"

#include "sim/SimCommandLine.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>
#include <algorithm>

namespace {
// Every file and folder below a folder, with the files' contents.
std::map<std::string, std::string> folderContents(const QString& folder)
{
    // Keys are paths relative to folder, so two snapshots compare equal only with the same entries
    // and contents; folders and files that cannot be opened get markers, so a file turned into a
    // folder or made unreadable still counts as a change.
    std::map<std::string, std::string> contents;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry = it.nextFileInfo();
        QFile file(entry.filePath());
        const std::string content = entry.isDir() ? "<folder>" : (file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : "<unreadable>");
        contents[QDir(folder).relativeFilePath(entry.filePath()).toStdString()] = content;
    }
    return contents;
}
}  // namespace

// Runs the command-line tool inside the test process against the fixture's root folder and keeps
// both output streams as strings for the checks.
class SimCommandLineTest : public ScenarioFixture {
protected:
    int run(const QStringList& arguments)
    {
        // Cleared on every call, so out and err hold only this run's text.
        out.clear();
        err.clear();
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        const int status = SimCommandLine(outStream, errStream, QStringLiteral(NIGHTFOLD_STARTUP_DIR)).run(arguments);
        // QTextStream buffers its writes; without the flush the strings could miss the last lines.
        outStream.flush();
        errStream.flush();
        // The tests expect 0 for success and 2 for a refusal.
        return status;
    }

    // Blank lines are dropped, so separators between sections do not count.
    Lines outLines() const { return toLines(out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)); }

    QString folder(const QString& name) const { return root.filePath(name); }

    QString out;
    QString err;
};

TEST_F(SimCommandLineTest, DemoPrintsTheEveningInOrder)
{
    ASSERT_EQ(run({QStringLiteral("demo")}), 0);
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();
    // The demo prints a header, a blank line and then the timeline; adding two skips the blank
    // line itself. With no blank line, indexOf gives -1 and mid(1) would keep nearly all the
    // output, failing the comparison.
    const QString timeline = out.mid(out.indexOf(QStringLiteral("\n\n")) + 2);
    EXPECT_EQ(toLines(timeline.split(QLatin1Char('\n'), Qt::SkipEmptyParts)), (Lines{
                                                                                  "20:40:00  agent    Resetting time for \"bob\"...",
                                                                                  "20:45:00  agent    Warning displayed for \"bob\"",
                                                                                  "20:45:00  machine  warning opened: bob",
                                                                                  "20:58:00  agent    Displaying Countdown for \"bob\"...",
                                                                                  "20:58:00  machine  countdown opened: bob",
                                                                                  "21:00:00  agent    Locking user \"Bob Smith\"...",
                                                                                  "21:00:00  machine  account locked: bob",
                                                                                  "21:00:00  agent    Logging out user \"bob\"...",
                                                                                  "21:00:00  machine  user logged out: bob",
                                                                                  "21:01:00  agent    Going to sleep...",
                                                                                  "21:01:00  machine  machine asleep",
                                                                                  "06:30:00  machine  woken up",
                                                                                  "06:30:00  agent    Resetting time for \"bob\"...",
                                                                                  "07:00:00  agent    Restoring user \"Bob Smith\"...",
                                                                                  "07:00:00  machine  account restored: bob",
                                                                              }));
}

// A folder made by init, given a user and rules, then run and passed over;
// the machine's state lives on in machine.json between the calls.
TEST_F(SimCommandLineTest, InitRunAndPassOnAFolder)
{
    const QString dir = root.path();
    ASSERT_EQ(run({QStringLiteral("init"), dir}), 0);
    EXPECT_EQ(outLines(), Lines{("A new machine (Mac OS X 10.3) is in " + dir + "/machine.json").toStdString()});
    // Reads back into the fixture's machine what init wrote, so accounts can be added to that
    // machine.
    ASSERT_NO_THROW(machine.load(dir));
    QFile rootCrontab(root.filePath(QStringLiteral("var/cron/tabs/root")));
    ASSERT_TRUE(rootCrontab.open(QIODevice::ReadOnly));
    // All five time fields are *, so cron starts the agent every minute; the fields are separated
    // by tabs.
    EXPECT_EQ(rootCrontab.readAll().toStdString(), "*\t*\t*\t*\t*\t/Library/StartupItems/NightfoldStartup/NightfoldAgent\n");
    EXPECT_TRUE(QFile::exists(root.filePath(QStringLiteral("Library/StartupItems/NightfoldStartup/Images/LockIcon.pict"))));

    setUpMachine([](SimulatedMachine& m) {
        m.addAccount(QStringLiteral("bob"), QStringLiteral("Bob Smith"));
        m.logIn(QStringLiteral("bob"));
    });
    writeSettings({{QStringLiteral("bob"), eveningRules()}});
    // Saved so the command line, which reads only the folder, sees the new account and the saved
    // settings.
    ASSERT_NO_THROW(machine.save(dir));

    // Both ends are included, so three passes run: 20:59, 21:00 and 21:01.
    ASSERT_EQ(run({QStringLiteral("run"), dir, QStringLiteral("--from"), QStringLiteral("2026-12-09 20:59"), QStringLiteral("--to"),
                   QStringLiteral("2026-12-09 21:01")}),
              0);
    EXPECT_EQ(outLines(), (Lines{
                              "2026-12-09 20:59:00  agent    Resetting time for \"bob\"...",
                              "2026-12-09 21:00:00  agent    Locking user \"Bob Smith\"...",
                              "2026-12-09 21:00:00  machine  account locked: bob",
                              "2026-12-09 21:00:00  agent    Logging out user \"bob\"...",
                              "2026-12-09 21:00:00  machine  user logged out: bob",
                              "2026-12-09 21:01:00  agent    Going to sleep...",
                              "2026-12-09 21:01:00  machine  machine asleep",
                          }));
    // The machine went to sleep at 21:01 and the command line does not wake it, so no pass runs at
    // 07:00.
    ASSERT_EQ(run({QStringLiteral("pass"), dir, QStringLiteral("--at"), QStringLiteral("2026-12-10 07:00")}), 0);
    EXPECT_EQ(outLines(), Lines{"2026-12-10 07:00:00  machine  not awake: no pass"});

    // Loaded to confirm that the lock and the sleep were kept in the folder, then woken by hand
    // and saved so the next pass can run.
    ASSERT_NO_THROW(machine.load(dir));
    EXPECT_TRUE(machine.isLocked(QStringLiteral("bob")));
    EXPECT_EQ(machine.power(), PowerState::Asleep);
    machine.wake();
    ASSERT_NO_THROW(machine.save(dir));
    // The seconds form of the time is accepted; --trace adds each command the agent runs, prefixed
    // with "    $ ".
    ASSERT_EQ(run({QStringLiteral("pass"), dir, QStringLiteral("--at"), QStringLiteral("2026-12-10 07:00:30"), QStringLiteral("--trace")}), 0);
    const Lines lines = outLines();
    EXPECT_EQ(matching(out.split(QLatin1Char('\n')), QStringLiteral("authentication_authority")),
              Lines{"    $ niutil -createprop . /users/bob authentication_authority \";ShadowHash;\""});
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(Lines(lines.end() - 3, lines.end()), (Lines{
                                                       "2026-12-10 07:00:30  agent    Resetting time for \"bob\"...",
                                                       "2026-12-10 07:00:30  agent    Restoring user \"Bob Smith\"...",
                                                       "2026-12-10 07:00:30  machine  account restored: bob",
                                                   }));
    // rfind with position 0 is a starts-with test: every line before the last three must be a
    // trace line.
    for (auto line = lines.begin(); line != lines.end() - 3; ++line)
        EXPECT_EQ(line->rfind("    $ ", 0), 0u) << *line;
    ASSERT_NO_THROW(machine.load(dir));
    EXPECT_FALSE(machine.isLocked(QStringLiteral("bob")));
    // The event is read back from the saved folder, not from the command's output.
    EXPECT_EQ(machine.eventTexts().last().toStdString(), "account restored: bob");
}

TEST_F(SimCommandLineTest, OlderSystemOnRequest)
{
    ASSERT_EQ(run({QStringLiteral("init"), folder(QStringLiteral("m")), QStringLiteral("--os"), QStringLiteral("10.2")}), 0);
    ASSERT_NO_THROW(machine.load(folder(QStringLiteral("m"))));
    EXPECT_EQ(machine.state().osVersion, QStringLiteral("10.2"));
}

// Each refusal: one line on the error stream, status 2, nothing printed and
// nothing in the folder changed.
TEST_F(SimCommandLineTest, RefusalsPrintOneLineAndChangeNothing)
{
    const QString machineFolder = folder(QStringLiteral("m"));
    ASSERT_EQ(run({QStringLiteral("init"), machineFolder}), 0);
    const QString newFolder = folder(QStringLiteral("new"));
    // Writes machine.json with the given bytes into a new subfolder of the root and returns that
    // subfolder.
    const auto withMachineFile = [&](const QString& name, const QByteArray& content) {
        const QString dir = folder(name);
        QDir().mkpath(dir);
        QFile file(dir + QStringLiteral("/machine.json"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return dir;
    };
    const QString notJson = withMachineFile(QStringLiteral("notJson"), "{\"format\": ");
    const QString wrongKind = withMachineFile(QStringLiteral("wrongKind"), "{\"format\": \"nightfold-sim machine 1\", \"accounts\": 5}");
    const QString wrongFormat = withMachineFile(QStringLiteral("wrongFormat"), "{\"format\": \"something else\", \"accounts\": []}");
    const QString unreadable = folder(QStringLiteral("unreadable"));
    // A folder at the file's path makes machine.json impossible to read as a file.
    QDir().mkpath(unreadable + QStringLiteral("/machine.json"));  // a folder where the file belongs
    const QString at = QStringLiteral("--at");
    const QString evening = QStringLiteral("2026-12-09 21:00");

    // Used both for an hour out of range and for a day that does not exist.
    const QString timeForm = QStringLiteral("expected \"YYYY-MM-DD HH:MM\" or \"YYYY-MM-DD HH:MM:SS\"");
    // For pass the whole suggestion, folder included, is checked; for run only its start.
    const QString makeOne = QStringLiteral("(make one with: nightfold-sim init ");
    // Each refusal and what its line must say to help.
    const QList<QPair<QStringList, QString>> refused{
        {{}, QStringLiteral("demo, init, pass, run or gui")},
        {{QStringLiteral("frobnicate")}, QStringLiteral("nightfold-sim help")},
        {{QStringLiteral("demo"), QStringLiteral("now")}, QStringLiteral("usage: nightfold-sim demo")},
        {{QStringLiteral("init")}, QStringLiteral("usage: nightfold-sim init DIR")},
        {{QStringLiteral("init"), newFolder, QStringLiteral("--os"), QStringLiteral("10.4")}, QStringLiteral("10.4")},
        {{QStringLiteral("init"), newFolder, QStringLiteral("--colour")}, QStringLiteral("usage: nightfold-sim init DIR")},
        {{QStringLiteral("init"), machineFolder}, QStringLiteral("already exists")},
        {{QStringLiteral("pass"), machineFolder}, QStringLiteral("usage: nightfold-sim pass DIR --at")},
        {{QStringLiteral("pass"), machineFolder, at, evening, QStringLiteral("--verbose")}, QStringLiteral("usage: nightfold-sim pass")},
        {{QStringLiteral("pass"), machineFolder, at, QStringLiteral("2026-12-09 25:00")}, timeForm},
        {{QStringLiteral("pass"), machineFolder, at, QStringLiteral("2026-02-30 21:00")}, timeForm},
        {{QStringLiteral("pass"), machineFolder, at, QStringLiteral("tomorrow")}, QStringLiteral("\"tomorrow\": ") + timeForm},
        {{QStringLiteral("run"), machineFolder, QStringLiteral("--from"), evening}, QStringLiteral("usage: nightfold-sim run DIR --from")},
        {{QStringLiteral("run"), machineFolder, QStringLiteral("--from"), QStringLiteral("21:00"), QStringLiteral("--to"), evening},
         QStringLiteral("\"21:00\": ") + timeForm},
        {{QStringLiteral("run"), machineFolder, QStringLiteral("--from"), evening, QStringLiteral("--to"), QStringLiteral("2026-12-09 20:00")},
         QStringLiteral("before")},
        {{QStringLiteral("pass"), newFolder, at, evening}, makeOne + newFolder + QLatin1Char(')')},
        {{QStringLiteral("run"), newFolder, QStringLiteral("--from"), evening, QStringLiteral("--to"), evening}, makeOne},
        {{QStringLiteral("pass"), unreadable, at, evening}, QStringLiteral("cannot read")},
        {{QStringLiteral("pass"), notJson, at, evening}, QStringLiteral("line 1, column")},
        {{QStringLiteral("run"), wrongKind, QStringLiteral("--from"), evening, QStringLiteral("--to"), evening}, QStringLiteral("accounts")},
        {{QStringLiteral("pass"), wrongFormat, at, evening}, QStringLiteral("format")},
    };
    // Taken after every broken folder is made, so each refusal is compared against the same tree;
    // newFolder is absent from it, so a refused init must not create it.
    const auto before = folderContents(root.path());
    for (const auto& [arguments, says] : refused) {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(run(arguments), 2);
        // Exactly one newline means exactly one line, and the next check requires that line to end
        // the stream.
        EXPECT_EQ(err.count(QLatin1Char('\n')), 1);
        EXPECT_TRUE(err.startsWith(QStringLiteral("nightfold-sim: ")) && err.endsWith(QLatin1Char('\n'))) << err.toStdString();
        EXPECT_TRUE(err.contains(says)) << err.toStdString();
        EXPECT_TRUE(out.isEmpty()) << out.toStdString();
        EXPECT_EQ(folderContents(root.path()), before);
    }
}

TEST_F(SimCommandLineTest, HelpListsEveryCommandOnALineOfItsOwn)
{
    // Both spellings must print the same listing.
    for (const char* asked : {"help", "--help"}) {
        SCOPED_TRACE(asked);
        ASSERT_EQ(run({QLatin1String(asked)}), 0);
        EXPECT_TRUE(err.isEmpty()) << err.toStdString();
        const QStringList lines = out.split(QLatin1Char('\n'));
        for (const char* command : {"demo", "init", "pass", "run", "gui"}) {
            SCOPED_TRACE(command);
            // A command counts as listed when a line starts with two spaces and its first word is
            // the command name; exactly one such line is allowed.
            const qsizetype naming = std::count_if(lines.begin(), lines.end(), [&](const QString& line) {
                return line.startsWith(QStringLiteral("  ")) && line.trimmed().section(QLatin1Char(' '), 0, 0) == QLatin1String(command);
            });
            EXPECT_EQ(naming, 1) << out.toStdString();
        }
    }
    // The line after a refused command's name shows its arguments as help shows them.
    ASSERT_EQ(run({QStringLiteral("help")}), 0);
    const QString help = out;
    ASSERT_EQ(run({QStringLiteral("run"), folder(QStringLiteral("m"))}), 2);
    // Everything after the first "usage: nightfold-sim " in the refusal, trimmed, must appear word
    // for word in the help text.
    EXPECT_TRUE(help.contains(err.section(QStringLiteral("usage: nightfold-sim "), 1).trimmed())) << err.toStdString();
}

// A fresh machine has no accounts: a pass there says why nothing happens.
TEST_F(SimCommandLineTest, APassOnAMachineWithoutAManagedUserSaysSo)
{
    const QString dir = folder(QStringLiteral("m"));
    ASSERT_EQ(run({QStringLiteral("init"), dir}), 0);
    setUpMachine([](SimulatedMachine& m) {
        // The expected output shows that an account with this shell does not count as a managed
        // user.
        m.addAccount(QStringLiteral("backupd"), QStringLiteral("Backup Service"), QStringLiteral("/usr/bin/false"));
    });
    ASSERT_NO_THROW(machine.save(dir));
    ASSERT_EQ(run({QStringLiteral("pass"), dir, QStringLiteral("--at"), QStringLiteral("2026-12-09 21:00")}), 0);
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();
    EXPECT_TRUE(out.startsWith(QStringLiteral("The machine has no managed user"))) << out.toStdString();
    EXPECT_TRUE(out.contains(dir + QStringLiteral("/machine.json"))) << out.toStdString();
}

// The README's paragraph on init: its first sentence names what a new machine
// has, the rest what appears only once the system runs.
TEST_F(SimCommandLineTest, TheReadmeSaysWhichFilesInitMakes)
{
    QFile readme(QStringLiteral(NIGHTFOLD_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    const qsizetype start = text.indexOf(QStringLiteral("`init` makes a new machine in DIR"));
    ASSERT_GE(start, 0);
    // The paragraph runs from the marker to the next blank line and is simplified, so line breaks
    // in the README do not split sentences.
    const QString paragraph = text.mid(start, text.indexOf(QStringLiteral("\n\n"), start) - start).simplified();
    // The first sentence is taken to end at the first ". " in the simplified paragraph.
    const qsizetype firstSentenceEnds = paragraph.indexOf(QStringLiteral(". "));
    ASSERT_GT(firstSentenceEnds, 0);

    const QString dir = folder(QStringLiteral("m"));
    ASSERT_EQ(run({QStringLiteral("init"), dir}), 0);
    // Captures the part after DIR of each backticked path that starts with DIR/.
    static const QRegularExpression path(QStringLiteral("`DIR(/[^`]+)`"));
    int made = 0;
    int later = 0;
    for (const QRegularExpressionMatch& match : path.globalMatch(paragraph)) {
        // Paths named in the first sentence must exist right after init, and those named later
        // must not exist yet.
        const bool saidToBeMade = match.capturedStart() < firstSentenceEnds;
        SCOPED_TRACE(match.captured(1).toStdString());
        EXPECT_EQ(QFileInfo::exists(dir + match.captured(1)), saidToBeMade);
        ++(saidToBeMade ? made : later);
    }
    // At least two of each, so an empty or reworded paragraph cannot pass with no paths checked.
    EXPECT_GE(made, 2);
    EXPECT_GE(later, 2);
}
