#include "agent/AgentMethods.h"

#include "base/TextCompare.h"
#include "log/AppDebugLog.h"
#include "log/ErrorAndLoggingGlobals.h"
#include "model/Globals.h"
#include "model/NightfoldUser.h"
#include "platform/CommandRunner.h"
#include "platform/RootOnlyPath.h"
#include "platform/SystemPaths.h"

#include <QHash>
#include <QRegularExpression>

// The routines only the agent's pass needs.
namespace {
const QString kProcessListing = QStringLiteral("ps -axww -o user,pid,command");

// Line ends to line feeds, tabs to blanks, runs of blanks to one blank, so
// the process id is always the second blank-separated field.
QString normalisedListing(QString listing)
{
    listing.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    listing.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    listing.replace(QLatin1Char('\t'), QLatin1Char(' '));
    while (listing.contains(QStringLiteral("  ")))
        listing.replace(QStringLiteral("  "), QStringLiteral(" "));
    return listing;
}

// The process id on the first line that is the agent itself: owned by root,
// running a program named NightfoldAgent, and the only line with that id;
// empty when there is none. Anyone can put the agent's name in a process's
// arguments, and arguments with line breaks make lines of their own, even
// whole lines that read as root's: such a line names the user's own process
// (whose real line has the same id) or none at all. So no user gets his
// process reniced. Only digits may reach the root shell.
QString agentProcessId(const QString& listing)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    QList<QStringList> lines;
    QHash<QString, int> linesWithId;
    for (const QString& line : normalisedListing(listing).split(QLatin1Char('\n'))) {
        lines.append(line.split(QLatin1Char(' ')));
        if (lines.last().size() >= 2)
            ++linesWithId[lines.last()[1]];
    }
    for (const QStringList& fields : lines) {
        if (fields.size() < 3 || !TextCompare::same(fields[0], QStringLiteral("root")) || !digits.match(fields[1]).hasMatch()
            || linesWithId.value(fields[1]) != 1)
            continue;
        if (TextCompare::same(fields[2].section(QLatin1Char('/'), -1), QStringLiteral("NightfoldAgent")))
            return fields[1];
    }
    return {};
}
}  // namespace

namespace Methods {
void getMoreCPU()
{
    handled("Methods.getMoreCPU", [] {
        const auto runner = CommandRunner::create();
        runner->Execute(kProcessListing);
        const QString id = agentProcessId(runner->Result());
        if (!id.isEmpty())
            runner->Execute(QStringLiteral("renice -20 ") + id);
        runner->Close();
    });
}

// No handler of its own: an error here ends the pass. Only the agent writes
// these folders, so they are the superuser's and nobody else may write them
// (never changed recursively: a user's hard link in them must not become
// another mode). A folder on the way that is a link or another's is refused
// and said so; the padlock then stays off.
void createNeededFolders()
{
    const QString why = RootOnlyPath::makeSupportFolders();
    if (!why.isEmpty())
        App::DebugLog(QStringLiteral("The pictures folder is refused: ") + why + QLatin1Char('.'));
}

void CheckLocks()
{
    handled("Methods.CheckLocks", [] {
        for (int i = 1; i <= Globals::userCount(); ++i) {
            const std::shared_ptr<NightfoldUser> user = Globals::Users.at(i);
            if (!user)
                continue;
            user->Lock();
            user->Restore();
        }
    });
}
}  // namespace Methods
