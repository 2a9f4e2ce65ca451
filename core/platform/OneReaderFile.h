#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <optional>
#include <sys/types.h>

// A file the superuser writes for one user to read and nobody else: his own
// file (0400), with an access list giving that uid alone leave to read it, in
// a folder nobody else may write, so it cannot be changed, replaced or planted.
// Where the file system keeps no access lists nothing is written: a file
// another user could read is never made.
namespace OneReaderFile {
// Makes the folder (a system path) and those up to it the superuser's (0755)
// when missing; refuses a link, another's folder, or one others may write on
// the way. Why not, or empty.
QString makeFolder(const QString& folderSystemPath);

// Writes bytes as folder/name in one step: a new file, made the superuser's,
// read-only and readable by readerUid, renamed over whatever stood there (a
// link is replaced, never followed). Why not, or empty.
QString write(const QString& folderSystemPath, const QString& name, const QByteArray& bytes, uid_t readerUid);

// Removes every file or link in the folder whose name is not kept (leftovers
// of accounts gone and of interrupted writes).
void removeAllBut(const QString& folderSystemPath, const QSet<QString>& kept);

// The reader's side: the bytes of a real path only if it is a regular file of
// owner's, at most maxBytes long, that neither its group nor others may
// write, and every folder down to it is owner's (or root's) and not writable
// by others. Nullopt with the reason otherwise.
std::optional<QByteArray> read(const QString& realPath, uid_t owner, qsizetype maxBytes, QString& why);
}  // namespace OneReaderFile
