/*
 * Shows "Version" with the major and minor numbers of the application's version, or of
 * NIGHTFOLD_VERSION when that is empty.
 */
#include "settings_app/controls/VersionStatic.h"

#include <QCoreApplication>
#include <QVersionNumber>

VersionStatic::VersionStatic(QWidget* parent) : QLabel(parent)
{
    setText(versionText(QCoreApplication::applicationVersion()));
}

QString VersionStatic::versionText(const QString& versionRecord)
{
    const QString record = versionRecord.isEmpty() ? QStringLiteral(NIGHTFOLD_VERSION) : versionRecord;
    const QVersionNumber version = QVersionNumber::fromString(record);
    // "2.5.1" gives "Version 2.5"; a missing part counts as 0.
    return QStringLiteral("Version %1.%2").arg(version.majorVersion()).arg(version.minorVersion());
}
