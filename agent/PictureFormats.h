#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

// The image formats the agent needs, which come from Qt's image plug-ins:
// account pictures are TIFF (the system's own) or JPEG, the pictures beside
// the agent are PNG, and the stamped copy is written as JPEG. Without them a
// locked account shows the blank picture, or is not stamped at all.
namespace PictureFormats {
// What is missing from the given formats, as "tiff (read)", "jpeg (write)".
QStringList missing(const QList<QByteArray>& readable, const QList<QByteArray>& writable);
// Logs one line when this process cannot handle them all.
void checkAtStart();
// The same against the given formats.
void checkAtStart(const QList<QByteArray>& readable, const QList<QByteArray>& writable);
}  // namespace PictureFormats
