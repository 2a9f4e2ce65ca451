#pragma once

// Stand-in for the command recogniser while it is built elsewhere: it knows
// only the exact command lines and privileged runs an agent pass and the
// settings save issue, and hands them to a Machine as typed requests. A line
// it does not know is answered as the shell would answer an unknown command
// and collected, so a scenario can insist there were none. To be replaced by
// MachineCommandRunner and runPrivileged once they are on main.
#include "machine/Machine.h"
#include "platform/AuthorizationShell.h"
#include "platform/CommandRunner.h"

#include <QRegularExpression>
#include <QStringList>
#include <memory>
#include <optional>

namespace LinuxHostSeams {

// Words as sh would split these lines: blanks, "..." with \-escapes, '...'.
inline std::optional<QStringList> words(const QString& line)
{
    QStringList out;
    QString word;
    bool inWord = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == QLatin1Char(' ')) {
            if (inWord)
                out << std::exchange(word, QString());
            inWord = false;
        } else if (c == QLatin1Char('"')) {
            inWord = true;
            for (++i; i < line.size() && line[i] != QLatin1Char('"'); ++i) {
                if (line[i] == QLatin1Char('\\') && i + 1 < line.size())
                    ++i;
                word += line[i];
            }
            if (i >= line.size())
                return std::nullopt;
        } else if (c == QLatin1Char('\'')) {
            inWord = true;
            const qsizetype end = line.indexOf(QLatin1Char('\''), i + 1);
            if (end < 0)
                return std::nullopt;
            word += line.mid(i + 1, end - i - 1);
            i = end;
        } else {
            inWord = true;
            word += c;
        }
    }
    if (inWord)
        out << word;
    return out;
}

inline std::optional<Request::Shell> recognise(const QString& line)
{
    using namespace Request;
    static const QString kill = QStringLiteral("kill `ps -axuc | awk '/loginw/{print $2, $1, $11}' | awk '$2 == \"");
    static const QString users = QStringLiteral("/usr/bin/users | /usr/bin/grep -qwF ");
    if (line == QLatin1String("ps -auxcwww | awk '/loginwindow/{print $1}'"))
        return LoginWindowOwners{};
    if (line == QLatin1String("(/bin/ps -axc | /usr/bin/grep Finder || echo \"yes\")"))
        return FinderProcesses{};
    if (line.startsWith(kill) && line.endsWith(QLatin1String("\" {print $1}'`")))
        return LogOut{line.mid(kill.size(), line.size() - kill.size() - 14)};
    if (line.startsWith(users)) {
        const QStringList rest = line.mid(users.size()).split(QLatin1Char(' '));
        if (rest.size() >= 3 && rest[1] == QLatin1String("&&"))
            return PowerIfLoggedIn{rest[0], rest[2] == QLatin1String("/sbin/reboot")};
    }
    const auto w = words(line);
    if (!w || w->isEmpty())
        return std::nullopt;
    const QStringList& a = *w;
    if (a.size() == 4 && a[0] == QLatin1String("niutil") && a[1] == QLatin1String("-list") && a[3] == QLatin1String("/users"))
        return ListAccounts{};
    if (a.size() == 4 && a[0] == QLatin1String("niutil") && a[1] == QLatin1String("-read") && a[3] == QLatin1String("/groups/admin"))
        return ReadAdminGroup{};
    if (a.size() >= 4 && a[0] == QLatin1String("niutil") && a[3].startsWith(QLatin1String("/users/"))) {
        const QString name = a[3].mid(7);
        if (a[1] == QLatin1String("-read") && a.size() == 4)
            return ReadAccount{name};
        if (a[1] == QLatin1String("-createprop") && a.size() >= 5)
            return CreateProperty{name, a[4], a.mid(5)};
        if (a[1] == QLatin1String("-destroyprop") && a.size() == 5)
            return DestroyProperty{name, a[4]};
    }
    if (a == QStringList{QStringLiteral("who"), QStringLiteral("am"), QStringLiteral("i")})
        return WhoAmI{};
    if (a == QStringList{QStringLiteral("sw_vers")})
        return SystemVersion{};
    if (a == QStringList{QStringLiteral("ps"), QStringLiteral("-axww"), QStringLiteral("-o"), QStringLiteral("user,pid,command")})
        return ProcessList{};
    if (a.size() == 3 && a[0] == QLatin1String("renice"))
        return Renice{a[1], a[2]};
    if (a.size() == 3 && a[0] == QLatin1String("/usr/bin/osascript") && a[1] == QLatin1String("-e")) {
        if (a[2] == QLatin1String("return path to startup disk as text"))
            return Ask{Question::StartupDisk};
        if (a[2] == QLatin1String("return path to frontmost application as text"))
            return Ask{Question::FrontApplicationPath};
        if (a[2] == QLatin1String("tell application \"Finder\" to return system attribute \"USER\""))
            return Ask{Question::FinderUser};
        return Ask{Question::FrontApplicationName};
    }
    if (a.size() == 2 && a[0].endsWith(QLatin1String("/CGSession")) && a[1] == QLatin1String("-suspend"))
        return SwitchOut{};
    if (a == QStringList{QStringLiteral("/sbin/shutdown"), QStringLiteral("-h"), QStringLiteral("+0")})
        return PowerOff{};
    if (a.size() == 1 && a[0].endsWith(QLatin1String("/DozeOff")))
        return Sleep{a[0]};
    if (a == QStringList{QStringLiteral("/usr/bin/false")})
        return DoNothing{};
    if (a.size() == 2 && a[0] == QLatin1String("/usr/bin/open"))
        return Open{a[1]};
    if (a.size() >= 3 && a[0] == QLatin1String("killall") && a[1] == QLatin1String("-u"))
        return KillApplications{a[2], a.mid(3)};
    return std::nullopt;
}

inline std::optional<Request::Privileged> recognisePrivileged(const QString& tool, const QStringList& args)
{
    using namespace Request;
    if (tool == QLatin1String("/bin/echo"))
        return Echo{args};
    if (tool == QLatin1String("/bin/cp") && args.size() >= 2) {
        const bool recursive = args.size() == 3 && args[0].contains(QLatin1Char('R'));
        return Copy{recursive, args[args.size() - 2], args.last()};
    }
    if (tool == QLatin1String("/bin/rm")) {
        Remove remove;
        for (const QString& arg : args) {
            if (arg == QLatin1String("-R") || arg == QLatin1String("-r"))
                remove.recursive = true;
            else if (arg == QLatin1String("-f"))
                remove.force = true;
            else
                remove.paths << arg;
        }
        return remove;
    }
    if (tool == QLatin1String("/usr/bin/killall") && args == QStringList{QStringLiteral("NightfoldAgent")})
        return StopAgents{};
    if (tool == QLatin1String("/bin/cat") && args.size() == 1)
        return ReadFile{args[0]};
    if (tool == QLatin1String("/usr/bin/touch") && args.size() == 1)
        return Touch{args[0]};
    if (tool.endsWith(QLatin1String("/NightfoldAgent")) && args.isEmpty())
        return RunAgent{};
    return std::nullopt;
}

class Runner : public CommandRunner {
public:
    Runner(Machine& machine, QStringList& unknown) : m_machine(machine), m_unknown(unknown) {}
    void Execute(const QString& commandLine) override
    {
        if (const auto request = recognise(commandLine)) {
            m_result = m_machine.answer(*request);
        } else {
            m_unknown << commandLine;
            m_result = QStringLiteral("sh: 1: %1: not found\n").arg(commandLine.section(QLatin1Char(' '), 0, 0));
        }
    }
    QString Result() const override { return m_result; }

private:
    Machine& m_machine;
    QStringList& m_unknown;
    QString m_result;
};

// Every run is authorized: the agent runs as root.
class Services : public AuthorizationServices {
public:
    Services(Machine& machine, QStringList& unknown) : m_machine(machine), m_unknown(unknown) {}
    std::unique_ptr<AuthorizationShell> newShell() override { return std::make_unique<OwningAuthorizationShell>(*this); }
    qint64 create() override { return 1; }
    bool isHeld(qint64 reference) const override { return reference == 1; }
    bool run(qint64, const QString& tool, const QStringList& args, QString& output) override
    {
        const auto request = recognisePrivileged(tool, args);
        if (!request) {
            m_unknown << tool + QLatin1Char(' ') + args.join(QLatin1Char(' '));
            return false;
        }
        const ToolOutcome outcome = m_machine.answer(*request);
        output = outcome.output;
        return outcome.executed;
    }

private:
    Machine& m_machine;
    QStringList& m_unknown;
};

}  // namespace LinuxHostSeams
