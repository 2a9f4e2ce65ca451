/*
 * Checks how recognised commands are turned into requests. CommandRecogniser maps a shell line, or
 * a privileged tool with its argument list, to one alternative of the Request::Shell or
 * Request::Privileged variants, or refuses it with nullopt. The tests are tables of rows compared
 * one by one, each traced by its input. A recording Machine then checks that MachineCommandRunner
 * and runPrivileged pass on only recognised requests. Anything refused gets the same kind of "not
 * found" answer sh would give.
 */
#include "base/StringStuff.h"
#include "machine/CommandRecogniser.h"
#include "machine/MachineRunner.h"
#include "platform/SystemPaths.h"

#include <gtest/gtest.h>

#include <optional>

namespace {
using namespace Request;
using StringStuff::Quote;

// Built from the recogniser's own tool path, so the switch-out rows follow that path if it
// changes.
const QString cgsession = CommandRecogniser::switchOutTool();
// The log-out line has an account name inside a double-quoted awk pattern. killBefore and
// killAfter are the fixed parts around that name.
const QString killBefore = QStringLiteral("kill `ps -axuc | awk '/loginw/{print $2, $1, $11}' | awk '$2 == \"");
const QString killAfter = QStringLiteral("\" {print $1}'`");
const QString usersBefore = QStringLiteral("/usr/bin/users | /usr/bin/grep -qwF ");
// The usage texts come back as a Usage answer when a recognised line has an option its tool would
// reject. The line is answered, not refused.
const QString grepUsage = QStringLiteral("usage: grep [-abcDEFGHhIiJLlmnOoqRSsUVvwxZ] [pattern] [file ...]\n");
const QString killallUsage = QStringLiteral("usage: killall [-delmsvz] [-help] [-u user] [-t tty] [-c cmd] [-SIGNAL] [cmd]...\n");
// A value that would do harm if any of it reached a shell or an option parser.
const QString hostile = QStringLiteral("-x \"q\" 'a'; $(reboot) `halt`\n\\end");

struct ShellRow {
    QString line;
    // An empty optional means the line must be refused.
    std::optional<Request::Shell> request;  // nothing: refused
};

TEST(CommandRecogniser, EveryShellLineBecomesItsRequestOrIsRefused)
{
    // Lines are matched exactly, so trailing spaces, extra arguments, other paths or case changes
    // are refused. Single-quoted text such as '$(reboot)' is taken literally, but the same text in
    // double quotes is refused. killall reads options until the first name, so a quoted "-uroot"
    // still changes the user, and "--" or an earlier name makes it a name. Empty and blank lines
    // are refused.
    const ShellRow rows[] = {
        // Accounts
        {QStringLiteral("niutil -list . /users"), ListAccounts{}},
        {QStringLiteral("niutil -read . /users/bob"), ReadAccount{QStringLiteral("bob")}},
        {QStringLiteral("niutil -read . /groups/admin"), ReadAdminGroup{}},
        {QStringLiteral("niutil -createprop . /users/bob hint ") + Quote(hostile),
         CreateProperty{QStringLiteral("bob"), QStringLiteral("hint"), {hostile}}},
        {QStringLiteral("niutil -createprop . /users/bob authentication_authority"),
         CreateProperty{QStringLiteral("bob"), QStringLiteral("authentication_authority"), {}}},
        {QStringLiteral("niutil -destroyprop . /users/bob authentication_authority"),
         DestroyProperty{QStringLiteral("bob"), QStringLiteral("authentication_authority")}},
        {QStringLiteral("niutil -read . '/users/$(reboot)'"), ReadAccount{QStringLiteral("$(reboot)")}},
        {QStringLiteral("niutil -read . /users/-bob"), ReadAccount{QStringLiteral("-bob")}},
        {QStringLiteral("niutil -read . \"/users/$(reboot)\""), std::nullopt},
        {QStringLiteral("niutil -read . /users/bob; reboot"), std::nullopt},
        {QStringLiteral("niutil -read . /users/bob/x"), std::nullopt},
        {QStringLiteral("niutil -read . /users/"), std::nullopt},
        {QStringLiteral("niutil -read . /groups/wheel"), std::nullopt},
        {QStringLiteral("niutil -read / /users/bob"), std::nullopt},
        {QStringLiteral("niutil -destroyprop . /users/bob a b"), std::nullopt},
        {QStringLiteral("niutil -list . /users extra"), std::nullopt},
        // Sensing
        {QStringLiteral("ps -auxcwww | awk '/loginwindow/{print $1}'"), LoginWindowOwners{}},
        {QStringLiteral("ps -auxcwww | awk '/loginwindow/{print $1}' "), std::nullopt},
        {QStringLiteral("(/bin/ps -axc | /usr/bin/grep Finder || echo \"yes\")"), FinderProcesses{}},
        {QStringLiteral("/usr/bin/who | /usr/bin/awk '$2 != \"console\" {print $1}'"), TerminalLogins{}},
        {QStringLiteral("/usr/bin/osascript -e 'return path to startup disk as text'"), Ask{Question::StartupDisk}},
        {QStringLiteral("/usr/bin/osascript -e 'return path to frontmost application as text'"), Ask{Question::FrontApplicationPath}},
        {QStringLiteral("/usr/bin/osascript -e 'tell application \"Finder\" to return system attribute \"USER\"'"),
         Ask{Question::FinderUser}},
        {QStringLiteral("/usr/bin/osascript -e 'tell application \"Finder\" to return name of first process whose frontmost is "
                        "true and visible is true'"),
         Ask{Question::FrontApplicationName}},
        {QStringLiteral("/usr/bin/osascript -e 'do shell script \"reboot\"'"), std::nullopt},
        {QStringLiteral("osascript -e 'return path to startup disk as text'"), std::nullopt},
        {QStringLiteral("who am i"), WhoAmI{}},
        {QStringLiteral("who am I"), std::nullopt},
        {QStringLiteral("sw_vers"), SystemVersion{}},
        {QStringLiteral("sw_vers\nreboot"), std::nullopt},
        {QStringLiteral("ps -axww -o user,pid,command"), ProcessList{}},
        {QStringLiteral("renice -20 401"), Renice{QStringLiteral("-20"), QStringLiteral("401")}},
        {QStringLiteral("renice -20 401 402"), std::nullopt},
        // Log out, switch out, power
        {killBefore + QStringLiteral("verylong") + killAfter, LogOut{QStringLiteral("verylong")}},
        {killBefore + QStringLiteral("bob\" || \"1") + killAfter, std::nullopt},
        {killBefore + killAfter, std::nullopt},
        {usersBefore + QStringLiteral("bob && /sbin/reboot"), PowerIfLoggedIn{QStringLiteral("bob"), true}},
        {usersBefore + QStringLiteral("bob && /sbin/shutdown -h +0"), PowerIfLoggedIn{QStringLiteral("bob"), false}},
        {usersBefore + QStringLiteral("-v && /sbin/reboot"), Usage{grepUsage}},
        {usersBefore + QStringLiteral("bob; halt && /sbin/reboot"), std::nullopt},
        {usersBefore + QStringLiteral("bob && /sbin/halt"), std::nullopt},
        {Quote(cgsession) + QStringLiteral(" -suspend"), SwitchOut{}},
        {Quote(cgsession) + QStringLiteral(" -suspend now"), std::nullopt},
        {QStringLiteral("file ") + Quote(cgsession), SwitchOutToolPresent{}},
        {QStringLiteral("file /etc/passwd"), std::nullopt},
        {QStringLiteral("/sbin/shutdown -h +0"), PowerOff{}},
        {QStringLiteral("/sbin/shutdown -r now"), std::nullopt},
        {QStringLiteral("/sbin/reboot"), Restart{}},
        {QStringLiteral("\"/Applications/Night fold/DozeOff\""), Sleep{QStringLiteral("/Applications/Night fold/DozeOff")}},
        {QStringLiteral("DozeOff"), std::nullopt},
        {QStringLiteral("/x/DozeOff -now"), std::nullopt},
        {QStringLiteral("/usr/bin/false"), DoNothing{}},
        // Applications
        {QStringLiteral("/usr/bin/open ") + SystemPaths::warningApplication, Open{SystemPaths::warningApplication}},
        {QStringLiteral("/usr/bin/open ") + Quote(hostile), Open{hostile}},
        {QStringLiteral("/usr/bin/open a b"), std::nullopt},
        {QStringLiteral("killall -u bob ") + Quote(QStringLiteral("Safari; reboot")),
         KillApplications{QStringLiteral("bob"), {QStringLiteral("Safari; reboot")}}},
        {QStringLiteral("killall -u bob Nightfold"), KillApplications{QStringLiteral("bob"), {QStringLiteral("Nightfold")}}},
        {QStringLiteral("killall -ubob"), KillApplications{QStringLiteral("bob"), {}}},
        // Options run until the first name: a quoted "-uroot" is an option still, and names the user.
        {QStringLiteral("killall -u bob \"-uroot\""), KillApplications{QStringLiteral("root"), {}}},
        {QStringLiteral("killall -u bob -- -uroot"), KillApplications{QStringLiteral("bob"), {QStringLiteral("-uroot")}}},
        {QStringLiteral("killall -u bob Safari -uroot"), KillApplications{QStringLiteral("bob"), {QStringLiteral("Safari"), QStringLiteral("-uroot")}}},
        {QStringLiteral("killall Safari"), KillApplications{QString(), {QStringLiteral("Safari")}}},
        {QStringLiteral("killall -u bob -9 Safari"), Usage{killallUsage}},
        {QStringLiteral("killall -u"), Usage{killallUsage}},
        // Crontabs
        {QStringLiteral("crontab -l"), ReadCrontab{QString()}},
        {QStringLiteral("crontab -u carol -l"), ReadCrontab{QStringLiteral("carol")}},
        {QStringLiteral("crontab \"/tmp/cron tab\""), InstallCrontab{QString(), QStringLiteral("/tmp/cron tab")}},
        {QStringLiteral("crontab -u ") + Quote(hostile) + QStringLiteral(" /tmp/x"), InstallCrontab{hostile, QStringLiteral("/tmp/x")}},
        {QStringLiteral("crontab -u '' -l"), Usage{QStringLiteral("crontab: user `' unknown\n")}},
        {QStringLiteral("crontab -u carol -r"), std::nullopt},
        {QStringLiteral("crontab -e"), std::nullopt},
        {QStringLiteral("crontab -l -l"), std::nullopt},
        // Nothing else runs
        {QStringLiteral("reboot"), std::nullopt},
        {QStringLiteral("rm -rf /"), std::nullopt},
        {QStringLiteral("ls ~"), std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("   "), std::nullopt},
    };
    for (const ShellRow& row : rows) {
        // The trace puts the failing line into each failure message, and EXPECT_EQ lets the loop
        // go on and report every mismatch.
        SCOPED_TRACE(row.line.toStdString());
        EXPECT_EQ(CommandRecogniser::shell(row.line), row.request);
    }
}

struct PrivilegedRow {
    QString tool;
    QStringList arguments;
    // The tool and its arguments come separately, as a list, with no shell in between. An empty
    // optional means refused.
    std::optional<Request::Privileged> request;
};

TEST(CommandRecogniser, EveryPrivilegedRunBecomesItsRequestOrIsRefused)
{
    const QString conf = SystemPaths::settingsFile;
    const QString folder = SystemPaths::installedFolder;
    // Only the listed flag forms are accepted. In cp an argument such as "-b" after the source
    // counts as the destination, while "-p", "--" and a third path are refused. killall accepts
    // only the agent's name, and the tool path must match exactly, so "/bin/echo " with a trailing
    // space is refused.
    const PrivilegedRow rows[] = {
        {QStringLiteral("/bin/echo"), {QStringLiteral("Yeehaw!")}, Echo{{QStringLiteral("Yeehaw!")}}},
        {QStringLiteral("/bin/cp"), {QStringLiteral("-f"), conf, QStringLiteral("/tmp/x")}, Copy{false, conf, QStringLiteral("/tmp/x")}},
        {QStringLiteral("/bin/cp"), {QStringLiteral("-Rf"), QStringLiteral("/a"), folder}, Copy{true, QStringLiteral("/a"), folder}},
        {QStringLiteral("/bin/cp"), {QStringLiteral("/a"), QStringLiteral("-b")}, Copy{false, QStringLiteral("/a"), QStringLiteral("-b")}},
        {QStringLiteral("/bin/cp"), {QStringLiteral("-p"), QStringLiteral("/a"), QStringLiteral("/b")}, std::nullopt},
        {QStringLiteral("/bin/cp"), {QStringLiteral("--"), QStringLiteral("/a"), QStringLiteral("/b")}, std::nullopt},
        {QStringLiteral("/bin/cp"), {QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c")}, std::nullopt},
        {QStringLiteral("/bin/rm"), {QStringLiteral("-f"), conf}, Remove{false, true, {conf}}},
        {QStringLiteral("/bin/rm"), {QStringLiteral("-R"), QStringLiteral("-f"), folder}, Remove{true, true, {folder}}},
        {QStringLiteral("/bin/rm"), {conf}, Remove{false, false, {conf}}},
        {QStringLiteral("/bin/rm"), {QStringLiteral("-f")}, std::nullopt},
        {QStringLiteral("/usr/sbin/chown"), {QStringLiteral("0:0"), folder}, ChangeOwner{false, QStringLiteral("0:0"), folder}},
        {QStringLiteral("/usr/sbin/chown"), {QStringLiteral("-R"), QStringLiteral("0:0"), folder}, ChangeOwner{true, QStringLiteral("0:0"), folder}},
        {QStringLiteral("/usr/sbin/chmod"), {QStringLiteral("-R"), QStringLiteral("6550"), folder}, ChangeMode{true, QStringLiteral("6550"), folder}},
        {QStringLiteral("/usr/sbin/chmod"), {QStringLiteral("-f"), QStringLiteral("6550"), folder}, std::nullopt},
        {QStringLiteral("/usr/sbin/chmod"), {QStringLiteral("6550")}, std::nullopt},
        {QStringLiteral("/usr/bin/killall"), {QStringLiteral("NightfoldAgent")}, StopAgents{}},
        {QStringLiteral("/usr/bin/killall"), {QStringLiteral("Finder")}, std::nullopt},
        {QStringLiteral("/bin/cat"), {hostile}, ReadFile{hostile}},
        {QStringLiteral("/bin/cat"), {QStringLiteral("/a"), QStringLiteral("/b")}, std::nullopt},
        {QStringLiteral("/usr/bin/touch"), {SystemPaths::cronTabsFolder + QLatin1Char('/')}, Touch{SystemPaths::cronTabsFolder + QLatin1Char('/')}},
        {SystemPaths::installedAgent, {}, RunAgent{}},
        {SystemPaths::installedAgent, {QStringLiteral("-x")}, std::nullopt},
        {QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("reboot")}, std::nullopt},
        {QStringLiteral("/bin/echo "), {}, std::nullopt},
    };
    for (const PrivilegedRow& row : rows) {
        // The tool and its arguments are joined with '|' so each argument's boundaries show in the
        // trace.
        SCOPED_TRACE((QStringList{row.tool} + row.arguments).join(QLatin1Char('|')).toStdString());
        EXPECT_EQ(CommandRecogniser::privileged(row.tool, row.arguments), row.request);
    }
}

// Answers every request with its place in the request list, and keeps them.
class RecordingMachine : public Machine {
public:
    // The answer contains the index of the variant alternative, so a test can tell which kind of
    // request arrived without comparing its contents.
    QString answer(const Request::Shell& request) override
    {
        shellRequests.append(request);
        return QStringLiteral("answer %1\n").arg(request.index());
    }
    ToolOutcome answer(const Request::Privileged& request) override
    {
        privilegedRequests.append(request);
        // A fixed outcome, so the test can tell a forwarded run apart from a refused one.
        return {true, QStringLiteral("out"), QStringLiteral("err")};
    }
    QList<Request::Shell> shellRequests;
    QList<Request::Privileged> privilegedRequests;
};

TEST(MachineRunner, UnknownLinesAnswerAsShAndNeverReachTheMachine)
{
    RecordingMachine machine;
    MachineCommandRunner runner(machine);
    runner.Execute(QStringLiteral("reboot now; halt"));
    // The refusal names only the first word, as sh does when it cannot find a program, and the
    // machine sees nothing.
    EXPECT_EQ(runner.Result(), QStringLiteral("sh: 1: reboot: not found\n"));
    runner.Execute(QStringLiteral("niutil -read . /users/bob"));
    // The expected index comes from a default ReadAccount. The recorded request below must still
    // carry the account name "bob".
    EXPECT_EQ(runner.Result(), QStringLiteral("answer %1\n").arg(Request::Shell(ReadAccount{}).index()));
    ASSERT_EQ(machine.shellRequests.size(), 1);
    EXPECT_EQ(machine.shellRequests[0], Request::Shell(ReadAccount{QStringLiteral("bob")}));

    const ToolOutcome refused = runPrivileged(machine, QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("halt")});
    // A refused privileged run fails with a "not found" error and is not recorded, which the size
    // check of 1 confirms.
    EXPECT_EQ(refused, (ToolOutcome{false, QString(), QStringLiteral("/bin/sh: not found")}));
    EXPECT_EQ(runPrivileged(machine, QStringLiteral("/bin/cat"), {QStringLiteral("/a")}),
              (ToolOutcome{true, QStringLiteral("out"), QStringLiteral("err")}));
    ASSERT_EQ(machine.privilegedRequests.size(), 1);
    EXPECT_EQ(machine.privilegedRequests[0], Request::Privileged(ReadFile{QStringLiteral("/a")}));
}
}  // namespace
