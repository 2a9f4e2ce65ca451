#pragma once

#include "share/StoreConnection.h"

#include <QDate>
#include <QString>
#include <QStringList>

// The administrator's side of the shared store: nightfold-share's commands,
// each answering what to print or why it failed.
namespace ShareAdmin {
// The schema version this program writes and understands.
inline constexpr int kSchemaVersion = 1;

struct Outcome {
    bool ok = false;
    QStringList lines;  // to standard output on success
    QString why;        // one sentence on failure
};

// Creates or upgrades the schema and the group roles; again on a current schema changes nothing.
Outcome init(const QString& adminLine);
// A machine's role (a new password when it exists) and its connection line.
Outcome addMachine(const QString& adminLine, const QString& name);
// Each user's minutes per machine on the day (the store's today when null), and in total.
Outcome status(const QString& adminLine, const QDate& day);
// Writes a machine's credentials file from the line add-machine printed.
Outcome installMachine(const QString& machineLine);
// The rules, written by an administrator's role; answers the new revision.
Outcome writeRules(const QString& adminLine, const QByteArray& body);

// The role a machine logs in with.
QString roleOf(const QString& machineName);
}  // namespace ShareAdmin
