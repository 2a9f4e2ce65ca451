/*
 * Checks that a path and every folder above it belong to the effective user, and makes folders
 * that do. wayDown lists the steps from the root, and judged applies the rules to one step's
 * lstat. The make functions create a folder, then judge and fix it through a descriptor opened
 * without following links.
 */
#include "platform/RootOnlyPath.h"

#include "platform/SystemPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QByteArray native(const QString& systemPath) { return QFile::encodeName(SystemPaths::resolve(systemPath)); }

// The root folder, then each folder below it down to the path.
QStringList wayDown(const QString& systemPath)
{
    // Example: /var/run/x gives "/", "/var", "/var/run" and "/var/run/x".
    QStringList way{QStringLiteral("/")};
    QString sofar;
    for (const QString& part : systemPath.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        sofar += QLatin1Char('/') + part;
        way.append(sofar);
    }
    return way;
}

QString judged(const QString& systemPath, const struct stat& info, bool othersMayNotWrite, bool linkAllowed = false)
{
    if (S_ISLNK(info.st_mode) && !linkAllowed)
        return systemPath + QStringLiteral(" is a link");
    // A link's own mode bits say nothing about writing, so only its owner is judged.
    if (S_ISLNK(info.st_mode))
        othersMayNotWrite = false;
    if (info.st_uid != ::geteuid())
        return systemPath + QStringLiteral(" is not the superuser's");
    if (othersMayNotWrite && (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return systemPath + QStringLiteral(" may be written by others");
    return {};
}
}  // namespace

namespace RootOnlyPath {
QString whyNotTheSuperusers(const QString& systemPath, bool othersMayNotWrite)
{
    for (const QString& step : wayDown(systemPath)) {
        struct stat info {};
        // A missing step ends the check with no reason, since nothing below it exists to be
        // judged.
        if (::lstat(native(step).constData(), &info) != 0)
            return {};
        const QString why = judged(step, info, othersMayNotWrite);
        if (!why.isEmpty())
            return why;
    }
    return {};
}

QString whyTreeNotTheSuperusers(const QString& systemPath)
{
    QString why = whyNotTheSuperusers(systemPath, true);
    if (!why.isEmpty() || !QFileInfo(SystemPaths::resolve(systemPath)).isDir())
        return why;
    // Hidden and system entries are included. Each is judged by lstat, so a link inside is allowed
    // but must still be the effective user's.
    QDirIterator inside(SystemPaths::resolve(systemPath), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
    while (why.isEmpty() && inside.hasNext()) {
        const QString entry = inside.next();
        struct stat info {};
        if (::lstat(QFile::encodeName(entry).constData(), &info) == 0)
            why = judged(SystemPaths::toSystemPath(entry), info, true, true);
    }
    return why;
}

QString makeOwnFolder(const QString& systemPath)
{
    const QByteArray path = native(systemPath);
    // An existing folder is accepted here and judged below like a new one.
    if (::mkdir(path.constData(), 0755) != 0 && errno != EEXIST)
        return QStringLiteral("cannot make ") + systemPath;
    // Opened without following a link, so the mode set is the folder's own.
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info {};
    if (fd < 0) {
        const bool link = ::lstat(path.constData(), &info) == 0 && S_ISLNK(info.st_mode);
        return systemPath + (link ? QStringLiteral(" is a link") : QStringLiteral(" is not a folder"));
    }
    // Writing by others is not judged here, because the mode is set to 0755 next.
    QString why = ::fstat(fd, &info) == 0 ? judged(systemPath, info, false) : systemPath + QStringLiteral(" cannot be read");
    // 07777 takes in the setuid, setgid and sticky bits, so any of those also leads to a reset.
    if (why.isEmpty() && (info.st_mode & 07777) != 0755 && ::fchmod(fd, 0755) != 0)
        why = QStringLiteral("cannot set the mode of ") + systemPath;
    ::close(fd);
    return why;
}

QString makeSupportFolders()
{
    const QString support = SystemPaths::applicationSupportFolder;
    QString why = whyNotTheSuperusers(support, false);
    // The shared support folder may be written by others, so only links and ownership along its
    // chain are judged; when absent it is made together with its missing parents.
    if (why.isEmpty() && !QFileInfo::exists(SystemPaths::resolve(support)) && !QDir().mkpath(SystemPaths::resolve(support)))
        why = QStringLiteral("cannot make ") + support;
    if (why.isEmpty())
        why = makeOwnFolder(SystemPaths::nightfoldSupportFolder);
    if (why.isEmpty())
        why = makeOwnFolder(SystemPaths::userPicturesFolder);
    return why;
}
}  // namespace RootOnlyPath
