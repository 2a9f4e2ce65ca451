#pragma once

#include <QByteArray>
#include <QString>

// The rules and preferences one administrator writes for every machine, as
// the settings file lays them out (its user records carry no minutes here).
// What belongs to one machine alone (a pending log-out, where the settings
// application lives, the drawer, the sharing settings) never travels.
namespace SharedRules {
// From the preference store and Globals::Users as they are now.
QByteArray encode();
// Takes rules into the preference store and the managed users: each user of
// the body whose account is managed here gets its three schedules, then
// today's schedule is chosen again. A damaged body changes nothing. Empty
// when taken, else why not.
QString apply(const QByteArray& body);
// Whether a preference travels with the rules.
bool isShared(const QString& preference);
}  // namespace SharedRules
