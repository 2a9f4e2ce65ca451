#pragma once

#include <QDir>
#include <QString>

// Path tests the host's parts share: the programs' paths are judged as text
// before any of them is resolved to a real file.
namespace HostPlaces {

inline bool isBelow(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

// An absolute path with nothing in it that could lead elsewhere ("..", "//", a trailing "/").
inline bool isPlainPath(const QString& path)
{
    return path.startsWith(QLatin1Char('/')) && QDir::cleanPath(path) == path && !path.contains(QChar(0));
}

}  // namespace HostPlaces
