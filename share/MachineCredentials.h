#pragma once

#include <QString>

// A machine's login to the shared store, in libpq's own formats: a service
// file naming the server, database and role, and a password file beside it.
// Both are the superuser's alone (mode 0600), in a folder of his; a child can
// neither read the password nor put a store of his own in their place.
namespace MachineCredentials {
inline const QString folder = QStringLiteral("/etc/nightfold");
inline const QString serviceFile = QStringLiteral("/etc/nightfold/share.conf");
inline const QString passwordFile = QStringLiteral("/etc/nightfold/share.pgpass");
inline const QString serviceName = QStringLiteral("nightfold");

// Writes both files (system paths, below the root folder) from a connection
// line that names a role and its password. Empty when done, else why not.
QString install(const QString& line);
// Whether this machine shares at all: the service file is there.
bool installed();
// Why the files cannot be trusted (a link, another owner, open to others), or empty.
QString whyNotSound();
// The line the agent connects with. libpq finds the service file through
// PGSERVICEFILE, which this sets for the process.
QString connectionLine();
}  // namespace MachineCredentials
