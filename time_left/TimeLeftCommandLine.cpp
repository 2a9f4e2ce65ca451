/*
 * Parses nightfold-time-left's arguments into a mode, a TimeLeftSource and a clock, and runs the
 * print and notify modes. parse checks the arguments in a first pass, then picks out the option
 * values. print and notify each read the source once at the clock's time. Both return 0 even when
 * the time left is unknown, and say why on err.
 */
#include "time_left/TimeLeftCommandLine.h"

#include "base/LocalDateTime.h"

#include <QDateTime>

namespace {
// Takes the value after the first occurrence of the option, so a repeated option keeps its first
// value. Returns nullopt when the option is absent or comes last.
std::optional<QString> valueAfter(const QStringList& arguments, const QString& option)
{
    const qsizetype at = arguments.indexOf(option);
    if (at < 0 || at + 1 >= arguments.size())
        return std::nullopt;
    return arguments[at + 1];
}

std::optional<qint64> parseMoment(const QString& text)
{
    // The longer format is tried first. The parsed local date and time are turned into seconds
    // since 1970 through LocalDateTime and UserStatus::epochOf.
    for (const char* format : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm"}) {
        const QDateTime parsed = QDateTime::fromString(text, QLatin1String(format));
        if (parsed.isValid())
            return UserStatus::epochOf(LocalDateTime::fromDateAndTime(parsed.date(), parsed.time()));
    }
    return std::nullopt;
}

void reportUnknown(const TimeLeftShown& shown, QTextStream& err)
{
    // Only an Unknown result has a reason worth printing. err is flushed either way.
    if (shown.kind == TimeLeftShown::Kind::Unknown)
        err << "nightfold-time-left: " << shown.why << '\n';
    err.flush();
}
}  // namespace

QString TimeLeftCommandLine::usage()
{
    return QStringLiteral("usage: nightfold-time-left [--print | --notify] [--machine DIR --user NAME [--at \"YYYY-MM-DD HH:MM\"]]");
}

std::optional<TimeLeftCommandLine::Parsed> TimeLeftCommandLine::parse(const QStringList& arguments, QTextStream& err)
{
    const auto refuse = [&](const QString& why) {
        err << "nightfold-time-left: " << why << '\n' << usage() << '\n';
        err.flush();
        return std::nullopt;
    };
    Mode mode = Mode::Tray;
    const QStringList withValue{QStringLiteral("--machine"), QStringLiteral("--user"), QStringLiteral("--at")};
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // A valued option consumes the next token whatever it is, so "--user --print" names the
        // user "--print".
        if (withValue.contains(argument)) {
            if (++i >= arguments.size())
                return refuse(argument + QStringLiteral(" needs a value"));
        } else if (argument == QLatin1String("--print") || argument == QLatin1String("--notify")) {
            // Any second mode flag is refused, even a repeat of the same one, such as "--print
            // --print".
            if (mode != Mode::Tray)
                return refuse(QStringLiteral("--print and --notify exclude each other"));
            mode = argument == QLatin1String("--print") ? Mode::Print : Mode::Notify;
        } else {
            return refuse(QStringLiteral("unknown argument ") + argument);
        }
    }
    const std::optional<QString> machine = valueAfter(arguments, QStringLiteral("--machine"));
    const std::optional<QString> user = valueAfter(arguments, QStringLiteral("--user"));
    const std::optional<QString> at = valueAfter(arguments, QStringLiteral("--at"));
    // --machine and --user must both be given or both be absent, and --at needs --machine. So
    // "--user bob" alone is refused, and so is "--at" without "--machine".
    if (machine.has_value() != user.has_value() || (at && !machine))
        return refuse(QStringLiteral("--user and --at go with --machine"));
    // By default each call reads the wall clock again. --at replaces it with a clock that always
    // answers the parsed moment.
    std::function<qint64()> now = [] { return QDateTime::currentSecsSinceEpoch(); };
    if (at) {
        const std::optional<qint64> moment = parseMoment(*at);
        if (!moment)
            return refuse(QStringLiteral("malformed time: ") + *at);
        now = [moment] { return *moment; };
    }
    if (!machine)
        return Parsed{mode, TimeLeftSource::forThisUser(), now};
    QString why;
    const std::optional<TimeLeftSource> source = TimeLeftSource::forMachineUser(*machine, *user, why);
    if (!source)
        return refuse(why);
    return Parsed{mode, *source, now};
}

int TimeLeftCommandLine::print(const Parsed& parsed, QTextStream& out, QTextStream& err)
{
    const TimeLeftShown shown = parsed.source.read(parsed.now());
    // An administrator's Nothing has an empty line, so nothing is printed.
    if (!shown.line.isEmpty())
        out << shown.line << '\n';
    out.flush();
    reportUnknown(shown, err);
    return 0;
}

int TimeLeftCommandLine::notify(const Parsed& parsed, const std::function<uint(const QString&)>& notifier, QTextStream& out,
                                QTextStream& err)
{
    const TimeLeftShown shown = parsed.source.read(parsed.now());
    reportUnknown(shown, err);
    // Nothing is shown for an empty line. An Unknown result still notifies "Time left unknown."
    // after reporting why.
    if (shown.line.isEmpty())
        return 0;
    // When no notification could be shown, the line goes to standard output instead.
    if (notifier(shown.line) == 0) {
        out << shown.line << '\n';
        out.flush();
    }
    return 0;
}
