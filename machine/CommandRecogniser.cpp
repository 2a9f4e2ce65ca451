/*
 * Maps command lines and privileged tool runs onto Request values. shell first asks ShellWords for
 * the words of a simple command and dispatches on the first word through simple, which hands
 * niutil, osascript, crontab and killall to their own parsers and matches the rest as exact word
 * lists. A line that is no simple command is compared with the fixed pipeline texts, whose only
 * variable part is a name checked by nameBetween. privileged dispatches on the tool path and reads
 * option letters with takeFlags. The parsers return nullopt for a line they do not know, or a
 * Usage answer for a known tool called in a way it refuses.
 */
#include "machine/CommandRecogniser.h"

#include "machine/ShellWords.h"
#include "platform/SystemPaths.h"

#include <QRegularExpression>

namespace {
// The answers for killall and grep calls these parsers refuse, returned as Usage so the caller
// prints them in place of the tool.
const QString killallUsage = QStringLiteral("usage: killall [-delmsvz] [-help] [-u user] [-t tty] [-c cmd] [-SIGNAL] [cmd]...\n");
const QString grepUsage = QStringLiteral("usage: grep [-abcDEFGHhIiJLlmnOoqRSsUVvwxZ] [pattern] [file ...]\n");

// The fixed texts of the pipelines, around the 8-character name.
const QString loginWindowOwners = QStringLiteral("ps -auxcwww | awk '/loginwindow/{print $1}'");
const QString terminalLogins = QStringLiteral("/usr/bin/who | /usr/bin/awk '$2 != \"console\" {print $1}'");
const QString finderProcesses = QStringLiteral("(/bin/ps -axc | /usr/bin/grep Finder || echo \"yes\")");
// The LogOut pipeline is split in two around the name, which stands between the two double quotes
// of the awk comparison.
const QString killBefore = QStringLiteral("kill `ps -axuc | awk '/loginw/{print $2, $1, $11}' | awk '$2 == \"");
const QString killAfter = QStringLiteral("\" {print $1}'`");
// One prefix serves both power pipelines; the suffix decides between restart and power off.
const QString usersBefore = QStringLiteral("/usr/bin/users | /usr/bin/grep -qwF ");
const QString rebootAfter = QStringLiteral(" && /sbin/reboot");
const QString shutdownAfter = QStringLiteral(" && /sbin/shutdown -h +0");

// The name between a fixed beginning and end, when it is a safe short name:
// inside a pipeline nothing else may stand there.
std::optional<QString> nameBetween(const QString& line, const QString& before, const QString& after)
{
    // Only letters, digits, dot, underscore and hyphen pass, so no blank, quote or shell character
    // can stand in a pipeline.
    static const QRegularExpression safeName(QStringLiteral("^[A-Za-z0-9._-]+$"));
    // The length test rejects an empty name, and also a line where the beginning and end would
    // overlap.
    if (!line.startsWith(before) || !line.endsWith(after) || line.size() <= before.size() + after.size())
        return std::nullopt;
    // Example: with usersBefore and rebootAfter, "/usr/bin/users | /usr/bin/grep -qwF alice &&
    // /sbin/reboot" gives the text after the beginning, whose length is the total minus both fixed
    // texts: "alice".
    const QString name = line.mid(before.size(), line.size() - before.size() - after.size());
    if (!safeName.match(name).hasMatch())
        return std::nullopt;
    return name;
}

std::optional<Request::Shell> pipeline(const QString& line)
{
    // The three pipelines without a name must match character for character; one extra blank makes
    // the line unknown.
    if (line == loginWindowOwners)
        return Request::LoginWindowOwners{};
    if (line == terminalLogins)
        return Request::TerminalLogins{};
    if (line == finderProcesses)
        return Request::FinderProcesses{};
    if (const auto name = nameBetween(line, killBefore, killAfter))
        return Request::LogOut{*name};
    // The two suffixes differ, so at most one of them can match a given line.
    for (const QString& after : {rebootAfter, shutdownAfter}) {
        const auto name = nameBetween(line, usersBefore, after);
        if (!name)
            continue;
        // grep reads a leading '-' as its own option and stops the line there.
        if (name->startsWith(QLatin1Char('-')))
            return Request::Usage{grepUsage};
        // restart is true only for the reboot suffix, e.g. "... -qwF bob && /sbin/shutdown -h +0"
        // gives {bob, false}.
        return Request::PowerIfLoggedIn{*name, after == rebootAfter};
    }
    return std::nullopt;
}

// "/users/NAME" names one user; anything deeper or elsewhere names none.
QString userIn(const QString& directoryPath)
{
    // Example: "/users/alice" gives "alice"; "/users/alice/home", "/groups/admin" and "/users/"
    // itself give an empty name.
    static const QString prefix = QStringLiteral("/users/");
    if (!directoryPath.startsWith(prefix))
        return {};
    const QString name = directoryPath.mid(prefix.size());
    return name.contains(QLatin1Char('/')) ? QString() : name;
}

std::optional<Request::Shell> niutil(const QStringList& args)
{
    // Every accepted form has "." as its second word; fewer than three words leave no path.
    if (args.size() < 3 || args[1] != QLatin1String("."))
        return std::nullopt;
    const QString& verb = args[0];
    const QString& path = args[2];
    // The list and admin-group reads are checked before the user path, because their paths are not
    // under /users/.
    if (verb == QLatin1String("-list") && args.size() == 3 && path == QLatin1String("/users"))
        return Request::ListAccounts{};
    if (verb == QLatin1String("-read") && args.size() == 3 && path == QLatin1String("/groups/admin"))
        return Request::ReadAdminGroup{};
    const QString name = userIn(path);
    // An empty name covers both a path outside /users/ and one nested deeper; neither becomes a
    // request.
    if (name.isEmpty())
        return std::nullopt;
    if (verb == QLatin1String("-read") && args.size() == 3)
        return Request::ReadAccount{name};
    // Every word after the key is a value, possibly none: "-createprop . /users/bob shell" gives
    // key shell and an empty value list.
    if (verb == QLatin1String("-createprop") && args.size() >= 4)
        return Request::CreateProperty{name, args[3], args.mid(4)};
    if (verb == QLatin1String("-destroyprop") && args.size() == 4)
        return Request::DestroyProperty{name, args[3]};
    return std::nullopt;
}

std::optional<Request::Shell> osascript(const QStringList& args)
{
    using Request::Question;
    // Only the four exact script texts are known, each as the single word after -e.
    if (args.size() != 2 || args[0] != QLatin1String("-e"))
        return std::nullopt;
    const QString& script = args[1];
    if (script == QLatin1String("return path to startup disk as text"))
        return Request::Ask{Question::StartupDisk};
    if (script == QLatin1String("return path to frontmost application as text"))
        return Request::Ask{Question::FrontApplicationPath};
    if (script == QLatin1String("tell application \"Finder\" to return system attribute \"USER\""))
        return Request::Ask{Question::FinderUser};
    if (script == QLatin1String("tell application \"Finder\" to return name of first process whose frontmost is true and visible is true"))
        return Request::Ask{Question::FrontApplicationName};
    return std::nullopt;
}

std::optional<Request::Shell> crontab(const QStringList& args)
{
    // crontab [-u USER] -l | crontab [-u USER] FILE
    QString user;
    QStringList rest = args;
    // -u is taken only with exactly three words; with any other count it stays in rest and the
    // size test below refuses the line, as for "crontab -u bob".
    if (rest.size() == 3 && rest[0] == QLatin1String("-u")) {
        // No account has an empty name; an empty user must not fall back to the shell's own.
        if (rest[1].isEmpty())
            return Request::Usage{QStringLiteral("crontab: user `' unknown\n")};
        user = rest[1];
        rest = rest.mid(2);
    }
    // One word must remain; a dash word other than -l is an option this parser does not know, so
    // the line is no request.
    if (rest.size() != 1 || (rest[0].startsWith(QLatin1Char('-')) && rest[0] != QLatin1String("-l")))
        return std::nullopt;
    if (rest[0] == QLatin1String("-l"))
        return Request::ReadCrontab{user};
    // Any other word is the file to install, e.g. "crontab /tmp/x" gives an empty user and the
    // file /tmp/x.
    return Request::InstallCrontab{user, rest[0]};
}

std::optional<Request::Shell> killall(const QStringList& args)
{
    // As the real tool reads its words: options until the first other word
    // or "--", a later -u naming the user instead; no process name at all
    // means every process of the user.
    Request::KillApplications request;
    bool options = true;
    // Trace: [-u, bob, Safari] gives user bob and names [Safari]; [-ubob] gives user bob and no
    // names; [-u] alone runs out of words and yields the usage text.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& word = args[i];
        if (options && word == QLatin1String("--")) {
            options = false;
        } else if (options && word.startsWith(QLatin1String("-u"))) {
            if (word.size() > 2)
                request.user = word.mid(2);
            else if (++i < args.size())
                request.user = args[i];
            else
                return Request::Usage{killallUsage};
        } else if (options && word.startsWith(QLatin1Char('-')) && word.size() > 1) {
            return Request::Usage{killallUsage};
        } else {
            // The first name ends option reading, so later dash words are kept as names.
            options = false;
            request.names.append(word);
        }
    }
    return request;
}

std::optional<Request::Shell> simple(const QStringList& words)
{
    // split never returns an empty list, so the first word exists.
    const QString& tool = words.constFirst();
    const QStringList args = words.mid(1);
    if (tool == QLatin1String("niutil"))
        return niutil(args);
    if (tool == QLatin1String("/usr/bin/osascript"))
        return osascript(args);
    if (tool == QLatin1String("crontab"))
        return crontab(args);
    if (tool == QLatin1String("killall"))
        return killall(args);
    // From here on most commands match as whole word lists, so an extra or missing argument makes
    // them unknown.
    if (words == QStringList{QStringLiteral("sw_vers")})
        return Request::SystemVersion{};
    if (words == QStringList{QStringLiteral("who"), QStringLiteral("am"), QStringLiteral("i")})
        return Request::WhoAmI{};
    if (words == QStringList{CommandRecogniser::switchOutTool(), QStringLiteral("-suspend")})
        return Request::SwitchOut{};
    if (words == QStringList{QStringLiteral("file"), CommandRecogniser::switchOutTool()})
        return Request::SwitchOutToolPresent{};
    if (words == QStringList{QStringLiteral("/sbin/shutdown"), QStringLiteral("-h"), QStringLiteral("+0")})
        return Request::PowerOff{};
    if (words == QStringList{QStringLiteral("/sbin/reboot")})
        return Request::Restart{};
    // Any absolute path ending in /DozeOff with no arguments is accepted and passed on as it
    // stands.
    if (args.isEmpty() && tool.startsWith(QLatin1Char('/')) && tool.endsWith(QLatin1String("/DozeOff")))
        return Request::Sleep{tool};
    if (words == QStringList{QStringLiteral("/usr/bin/false")})
        return Request::DoNothing{};
    if (tool == QLatin1String("/usr/bin/open") && args.size() == 1)
        return Request::Open{args[0]};
    if (words == QStringList{QStringLiteral("ps"), QStringLiteral("-axww"), QStringLiteral("-o"), QStringLiteral("user,pid,command")})
        return Request::ProcessList{};
    // The two words go on unchecked; the machine judges them.
    if (tool == QLatin1String("renice") && args.size() == 2)
        return Request::Renice{args[0], args[1]};
    return std::nullopt;
}

// Leading option words made only of the given letters; the rest are operands.
std::optional<QString> takeFlags(QStringList& arguments, const QString& allowed)
{
    QString flags;
    // Only leading dash words are flags; the first operand stops the scan, so a later dash word
    // stays an operand.
    while (!arguments.isEmpty() && arguments.constFirst().startsWith(QLatin1Char('-'))) {
        const QString word = arguments.takeFirst().mid(1);
        for (const QChar c : word) {
            // Example with allowed "fRr": [-rf, a] gives flags "rf" and operands [a]; [-x, a]
            // fails, and so does "--", since '-' is no allowed letter.
            if (!allowed.contains(c))
                return std::nullopt;
        }
        // A lone "-" leaves an empty word, which is refused rather than read as no flags.
        if (word.isEmpty())
            return std::nullopt;
        flags += word;
    }
    return flags;
}

// Either letter sets recursion.
bool recursive(const QString& flags) { return flags.contains(QLatin1Char('R')) || flags.contains(QLatin1Char('r')); }
}  // namespace

const QString& CommandRecogniser::switchOutTool()
{
    // A function-local static: built on first use, then the same object is returned to every
    // caller.
    static const QString path = QStringLiteral("/System/Library/CoreServices/Menu Extras/User.menu/Contents/Resources/CGSession");
    return path;
}

std::optional<Request::Shell> CommandRecogniser::shell(const QString& commandLine)
{
    // A line that splits into words is judged only as a simple command and never reaches the
    // pipelines; only lines that split refuses are compared with the pipeline texts.
    if (const auto words = ShellWords::split(commandLine))
        return simple(*words);
    return pipeline(commandLine);
}

std::optional<Request::Privileged> CommandRecogniser::privileged(const QString& tool, const QStringList& arguments)
{
    if (tool == QLatin1String("/bin/echo"))
        return Request::Echo{arguments};
    // cp and rm share the option letters f, R and r; rm needs at least one path, cp exactly two.
    if (tool == QLatin1String("/bin/cp") || tool == QLatin1String("/bin/rm")) {
        QStringList operands = arguments;
        const auto flags = takeFlags(operands, QStringLiteral("fRr"));
        if (!flags)
            return std::nullopt;
        if (tool == QLatin1String("/bin/rm")) {
            if (operands.isEmpty())
                return std::nullopt;
            // force comes only from f; for cp an f is accepted but not kept in the request.
            return Request::Remove{recursive(*flags), flags->contains(QLatin1Char('f')), operands};
        }
        if (operands.size() != 2)
            return std::nullopt;
        return Request::Copy{recursive(*flags), operands[0], operands[1]};
    }
    if (tool == QLatin1String("/usr/sbin/chown") || tool == QLatin1String("/usr/sbin/chmod")) {
        // chown/chmod [-R] VALUE PATH
        QStringList operands = arguments;
        const auto flags = takeFlags(operands, QStringLiteral("R"));
        if (!flags || operands.size() != 2)
            return std::nullopt;
        // The only allowed letter is R, so any flag text means recursive; "-R -R" is accepted too.
        const bool deep = !flags->isEmpty();
        if (tool == QLatin1String("/usr/sbin/chown"))
            return Request::ChangeOwner{deep, operands[0], operands[1]};
        return Request::ChangeMode{deep, operands[0], operands[1]};
    }
    // killall is recognised here only with this one argument list; anything else is no request.
    if (tool == QLatin1String("/usr/bin/killall") && arguments == QStringList{QStringLiteral("NightfoldAgent")})
        return Request::StopAgents{};
    if (tool == QLatin1String("/bin/cat") && arguments.size() == 1)
        return Request::ReadFile{arguments[0]};
    if (tool == QLatin1String("/usr/bin/touch") && arguments.size() == 1)
        return Request::Touch{arguments[0]};
    // The installed agent is recognised by its exact path and only without arguments.
    if (tool == SystemPaths::installedAgent && arguments.isEmpty())
        return Request::RunAgent{};
    return std::nullopt;
}
