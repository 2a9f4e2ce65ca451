/*
 * Carries out file operations on system paths inside the simulated machine's root folder by
 * mapping each path to a real one below that root. A path that resolves outside the root maps to
 * an empty string, as does any path when the root is "/", and every operation refuses an empty
 * mapping. copy, remove and touch answer with the text the shell tools print, where an empty
 * string means success.
 */
#include "sim/SimFileSystem.h"

#include "platform/SystemPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
// cleanPath drops a trailing slash first, so "/a/b/" yields "b"; a path without a slash is
// returned whole because lastIndexOf gives -1.
QString baseName(const QString& systemPath)
{
    QString path = QDir::cleanPath(systemPath);
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString noSuchFile(const QString& tool, const QString& systemPath)
{
    return QStringLiteral("%1: %2: No such file or directory").arg(tool, systemPath);
}

// Removes any existing target first because QFile::copy will not overwrite; a folder in the
// target's place counts as failure.
bool copyFile(const QString& from, const QString& to)
{
    if (QFileInfo(to).isDir())
        return false;
    QFile::remove(to);
    return QFile::copy(from, to);
}

// Hidden and system entries are copied too, depth first, and the copy stops at the first entry
// that fails.
bool copyFolder(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    const QDir source(from);
    const auto entries = source.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        const bool copied = entry.isDir() ? copyFolder(entry.filePath(), target) : copyFile(entry.filePath(), target);
        if (!copied)
            return false;
    }
    return true;
}
}  // namespace

namespace SimFileSystem {
bool hasRoot() { return SystemPaths::root() != QLatin1String("/"); }

QString realPath(const QString& systemPath)
{
    // With the root at "/" no path is mapped, so no operation here reaches the host's own folders.
    if (!hasRoot() || systemPath.isEmpty())
        return {};
    const QString root = QDir::cleanPath(SystemPaths::root());
    const QString real = QDir::cleanPath(SystemPaths::resolve(systemPath));
    // The comparison adds a slash to the root so that a sibling such as "/tmp/rootx" is not taken
    // for a path under "/tmp/root"; a path whose ".." climbs out is cleaned first and then refused
    // here.
    if (real != root && !real.startsWith(root + QLatin1Char('/')))
        return {};
    return real;
}

bool exists(const QString& systemPath)
{
    const QString real = realPath(systemPath);
    return !real.isEmpty() && QFileInfo::exists(real);
}

bool isFolder(const QString& systemPath)
{
    const QString real = realPath(systemPath);
    return !real.isEmpty() && QFileInfo(real).isDir();
}

std::optional<QByteArray> read(const QString& systemPath)
{
    QFile file(realPath(systemPath));
    // An unmapped path leaves the QFile without a name, which is checked before open.
    if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

bool write(const QString& systemPath, const QByteArray& bytes)
{
    QFile file(realPath(systemPath));
    if (file.fileName().isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

bool makeFolders(const QString& systemPath)
{
    const QString real = realPath(systemPath);
    return !real.isEmpty() && QDir().mkpath(real);
}

QString copy(const QString& source, const QString& destination, bool recursive)
{
    const QString from = realPath(source);
    if (from.isEmpty() || !QFileInfo::exists(from))
        return noSuchFile(QStringLiteral("cp"), source);
    const QFileInfo sourceInfo(from);
    if (sourceInfo.isDir() && !recursive)
        return QStringLiteral("cp: %1 is a directory (not copied).").arg(source);
    QString target = destination;
    // As with cp, a folder destination receives the source under its own base name.
    if (isFolder(destination))
        target = QDir::cleanPath(destination + QLatin1Char('/') + baseName(source));
    const QString to = realPath(target);
    // Copying onto itself, or into a parent folder that does not exist, gives cp's missing-file
    // text.
    if (to.isEmpty() || to == from || !QFileInfo(QFileInfo(to).absolutePath()).isDir())
        return noSuchFile(QStringLiteral("cp"), target);
    const bool copied = sourceInfo.isDir() ? copyFolder(from, to) : copyFile(from, to);
    return copied ? QString() : QStringLiteral("cp: %1: Permission denied").arg(target);
}

QString remove(const QString& systemPath, bool recursive)
{
    const QString real = realPath(systemPath);
    if (real.isEmpty() || real == QDir::cleanPath(SystemPaths::root()))
        return QStringLiteral("rm: %1: Operation not permitted").arg(systemPath);
    const QFileInfo info(real);
    // A missing path is not an error. A dangling symlink still counts, since isSymLink is true for
    // it, and it is removed below.
    if (!info.exists() && !info.isSymLink())
        return {};
    // A link to a folder is removed as a link, not followed into.
    if (info.isDir() && !info.isSymLink()) {
        if (!recursive)
            return QStringLiteral("rm: %1: is a directory").arg(systemPath);
        return QDir(real).removeRecursively() ? QString() : QStringLiteral("rm: %1: Permission denied").arg(systemPath);
    }
    return QFile::remove(real) ? QString() : QStringLiteral("rm: %1: Permission denied").arg(systemPath);
}

QString touch(const QString& systemPath)
{
    const QString real = realPath(systemPath);
    if (real.isEmpty() || !QFileInfo(QFileInfo(real).absolutePath()).isDir())
        return noSuchFile(QStringLiteral("touch"), systemPath);
    // An existing file is left untouched and counts as success.
    if (QFileInfo::exists(real))
        return {};
    QFile file(real);
    return file.open(QIODevice::WriteOnly) ? QString() : QStringLiteral("touch: %1: Permission denied").arg(systemPath);
}
}  // namespace SimFileSystem
