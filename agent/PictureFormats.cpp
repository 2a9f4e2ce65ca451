/*
 * Compares the formats reported by Qt's image plug-ins with fixed lists of what the agent reads
 * and writes, and logs one line naming every gap. The argument-free checkAtStart asks QImageReader
 * and QImageWriter, and the overload checks whatever lists it is given.
 */
#include "agent/PictureFormats.h"

#include "agent/AgentApp.h"

#include <QImageReader>
#include <QImageWriter>

namespace {
const QList<QByteArray> kRead = {"tiff", "jpeg", "png"};
const QList<QByteArray> kWrite = {"jpeg"};
}  // namespace

namespace PictureFormats {
QStringList missing(const QList<QByteArray>& readable, const QList<QByteArray>& writable)
{
    QStringList lacking;
    // Names are compared as exact lowercase byte strings: readable {"png", "jpeg"} yields "tiff
    // (read)".
    for (const QByteArray& format : kRead) {
        if (!readable.contains(format))
            lacking.append(QString::fromLatin1(format) + QStringLiteral(" (read)"));
    }
    for (const QByteArray& format : kWrite) {
        if (!writable.contains(format))
            lacking.append(QString::fromLatin1(format) + QStringLiteral(" (write)"));
    }
    return lacking;
}

void checkAtStart() { checkAtStart(QImageReader::supportedImageFormats(), QImageWriter::supportedImageFormats()); }

void checkAtStart(const QList<QByteArray>& readable, const QList<QByteArray>& writable)
{
    const QStringList lacking = missing(readable, writable);
    // When every format is present, nothing is logged.
    if (lacking.isEmpty())
        return;
    AgentApp::DebugLog(QStringLiteral("Image formats missing: ") + lacking.join(QStringLiteral(", "))
                       + QStringLiteral(". Locked accounts may show the blank picture, or none with the padlock."));
}
}  // namespace PictureFormats
