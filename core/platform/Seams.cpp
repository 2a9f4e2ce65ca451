/*
 * Holds one process-wide Seams record, filled on first use with the real machine: a shell runner,
 * an authorizer that refuses every run, the system clock and fixed folders. ScopedSeams overwrites
 * only the fields a caller gives and puts the whole record back when it goes. Folder paths are
 * stored without a trailing slash, so later joins such as root plus "/etc/x" never double the
 * slash.
 */
#include "platform/Seams.h"

#include "platform/AuthorizationShell.h"
#include "platform/Clock.h"
#include "platform/SystemPaths.h"

#include <QDir>

namespace {
SystemClock g_systemClock;
// The base services refuse every run: nothing is authorized until a program
// puts its own in.
AuthorizationServices g_refusing;

// Strips every trailing slash but keeps a lone root: "/tmp//" becomes "/tmp", while "/" stays "/".
QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

Seams& installed()
{
    static Seams seams{.commandRunner = [] { return std::make_unique<ShellCommandRunner>(); },
                       .authorization = &g_refusing,
                       .clock = &g_systemClock,
                       .rootFolder = QStringLiteral("/"),
                       .programFolder = SystemPaths::installedFolder,
                       .temporaryFolder = QStringLiteral("/tmp"),
                       .places = SystemPaths::PlaceTable{}};
    return seams;
}
}  // namespace

// The whole record is copied first, so the destructor also restores fields this installer leaves
// alone.
ScopedSeams::ScopedSeams(const Seams& seams) : m_previous(installed())
{
    Seams& now = installed();
    if (seams.commandRunner)
        now.commandRunner = seams.commandRunner;
    if (seams.authorization)
        now.authorization = seams.authorization;
    if (seams.clock)
        now.clock = seams.clock;
    if (seams.rootFolder)
        now.rootFolder = withoutTrailingSlash(QDir::cleanPath(*seams.rootFolder));
    if (seams.programFolder)
        now.programFolder = withoutTrailingSlash(*seams.programFolder);
    if (seams.temporaryFolder)
        now.temporaryFolder = withoutTrailingSlash(*seams.temporaryFolder);
    if (seams.places)
        now.places = seams.places;
}

ScopedSeams::~ScopedSeams() { installed() = m_previous; }

const Seams& installedSeams() { return installed(); }
