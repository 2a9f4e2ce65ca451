/*
 * Maps between the system paths the programs name and the real files on disk, in two steps. First
 * a place table may move a path's prefix elsewhere, then the installed root folder is put in
 * front. resolve applies both steps in that order and toSystemPath undoes them in reverse order.
 * Each call reads the seams in force at that moment.
 */
#include "platform/SystemPaths.h"

#include "platform/Seams.h"

namespace {
// True for the prefix itself or for a path that continues it after a slash, so
// "/Library/StartupItems2" is not below "/Library/StartupItems". The index is in range because
// startsWith with inequality means the path is longer than the prefix.
bool isBelow(const QString& path, const QString& prefix)
{
    return path == prefix || (path.startsWith(prefix) && path.at(prefix.size()) == QLatin1Char('/'));
}

// The longest matching prefix wins, so a table may map a folder and, apart, one inside it.
QString replacePrefix(const QString& path, const SystemPaths::PlaceTable& table, bool forward)
{
    qsizetype best = -1;
    QString replaced = path;
    for (const auto& [from, to] : table) {
        const QString& prefix = forward ? from : to;
        // With {"/Library" -> "/L", "/Library/StartupItems" -> "/S"}, "/Library/StartupItems/x"
        // becomes "/S/x". The strict comparison keeps the first of two equally long matches.
        if (prefix.size() > best && isBelow(path, prefix)) {
            best = prefix.size();
            replaced = (forward ? to : from) + path.mid(prefix.size());
        }
    }
    return replaced;
}
}  // namespace

namespace SystemPaths {
QString placeOf(const QString& systemPath, const PlaceTable& table) { return replacePrefix(systemPath, table, true); }

QString systemPathOfPlace(const QString& place, const PlaceTable& table) { return replacePrefix(place, table, false); }

QString root() { return *installedSeams().rootFolder; }

QString resolve(const QString& path)
{
    const QString systemPath = placeOf(path, *installedSeams().places);
    const QString rootFolder = root();
    if (rootFolder == QLatin1String("/"))
        return systemPath;
    // A place without a leading slash gets one, so root "/tmp/m" and place "etc/x" give
    // "/tmp/m/etc/x".
    return rootFolder + (systemPath.startsWith(QLatin1Char('/')) ? systemPath : QLatin1Char('/') + systemPath);
}

QString toSystemPath(const QString& realPath)
{
    const QString rootFolder = root();
    QString place = realPath;
    // With root "/tmp/m": "/tmp/m" gives "/" and "/tmp/m/etc/x" gives "/etc/x". "/tmp/mx" is
    // outside the root and comes back unchanged, without going through the table.
    if (rootFolder == QLatin1String("/"))
        place = realPath;
    else if (realPath == rootFolder)
        place = QStringLiteral("/");
    else if (realPath.startsWith(rootFolder + QLatin1Char('/')))
        place = realPath.mid(rootFolder.size());
    else
        return realPath;
    return systemPathOfPlace(place, *installedSeams().places);
}

QString programFolder() { return *installedSeams().programFolder; }

QString temporaryFolder() { return *installedSeams().temporaryFolder; }
}  // namespace SystemPaths
