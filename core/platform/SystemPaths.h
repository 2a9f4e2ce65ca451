#pragma once

#include <QList>
#include <QPair>
#include <QString>

// The system's fixed places. Code names them by their system path
// ("/etc/nightfold.conf"); resolve() maps that below the root folder, which is
// "/" for the real programs and a machine folder in tests and the simulator.
// The root, program and temporary folders are seams (platform/Seams.h).
namespace SystemPaths {
inline const QString settingsFile = QStringLiteral("/etc/nightfold.conf");
inline const QString agentLogFile = QStringLiteral("/var/log/nightfold.log");
inline const QString applicationSupportFolder = QStringLiteral("/Library/Application Support");
inline const QString nightfoldSupportFolder = QStringLiteral("/Library/Application Support/Nightfold");
inline const QString userPicturesFolder = QStringLiteral("/Library/Application Support/Nightfold/User Pictures");
// Old OS names, see docs/GLOSSARY.md: StartupItems, NightfoldStartup.
inline const QString startupItemsFolder = QStringLiteral("/Library/StartupItems");
inline const QString installedFolder = QStringLiteral("/Library/StartupItems/NightfoldStartup");
inline const QString installedAgent = QStringLiteral("/Library/StartupItems/NightfoldStartup/NightfoldAgent");
inline const QString warningApplication = QStringLiteral("/Library/StartupItems/NightfoldStartup/NightfoldWarning.app");
inline const QString cronTabsFolder = QStringLiteral("/var/cron/tabs");

// Where a machine keeps what the old OS kept elsewhere: system path prefixes
// and the places that stand for them ("/Library/StartupItems" ->
// "/var/lib/nightfold/StartupItems"). Empty: every path is its own place.
using PlaceTable = QList<QPair<QString, QString>>;
// The place of a system path under a table: the longest prefix that matches
// whole path components is replaced.
QString placeOf(const QString& systemPath, const PlaceTable& table);
// The inverse: the system path the programs know for a place.
QString systemPathOfPlace(const QString& place, const PlaceTable& table);

QString root();
// The real file for a system path.
QString resolve(const QString& systemPath);
// The system path of a real file below the root (the inverse of resolve).
QString toSystemPath(const QString& realPath);

// The folder holding the running program, as a system path (the agent finds
// "Images" and "DozeOff" there).
QString programFolder();

// Where private temporary files go (a system path).
QString temporaryFolder();
}  // namespace SystemPaths
