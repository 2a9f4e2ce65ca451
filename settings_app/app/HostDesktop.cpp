/*
 * Keeps two process-wide values: whether the program was told it runs on Linux, and where the
 * documentation lives. The text and page queries read them, and reset restores the old-system
 * answers.
 */
#include "settings_app/app/HostDesktop.h"

#include <QFileInfo>

namespace {
bool g_linux = false;
QString g_documentationFolder;
}  // namespace

namespace HostDesktop {
void setLinux(const QString& documentationFolder)
{
    g_linux = true;
    g_documentationFolder = documentationFolder;
}

void reset()
{
    g_linux = false;
    g_documentationFolder.clear();
}

bool isLinux() { return g_linux; }

QString leaveOnText() { return g_linux ? QStringLiteral("Leave computer on") : QStringLiteral("Leave Mac on"); }

QString documentationItemText() { return QStringLiteral("Nightfold Documentation"); }

QString documentationPage()
{
    // Only a Linux run with a known folder can have a page.
    if (!g_linux || g_documentationFolder.isEmpty())
        return QString();
    const QString page = g_documentationFolder + QStringLiteral("/README.md");
    return QFileInfo(page).isFile() ? page : QString();
}
}  // namespace HostDesktop
