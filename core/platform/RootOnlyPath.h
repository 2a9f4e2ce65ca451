#pragma once

#include <QString>

// Places the agent, running as the superuser, writes to or starts programs
// from: each folder on the way down from the root folder is judged by its
// own entry (a link is never followed). "The superuser" is the user this
// program runs as: root for the agent, whoever runs the tests otherwise.
namespace RootOnlyPath {
// Why the path cannot be trusted to be the superuser's: the first entry on
// the way down (the path itself included) that is a link or is not owned by
// the superuser; with othersMayNotWrite, also one that its group or anybody
// may write. Empty when it is sound; a path that does not exist is judged up
// to where it ends.
QString whyNotTheSuperusers(const QString& systemPath, bool othersMayNotWrite);
// The same, with othersMayNotWrite, for the path and for everything inside
// it when it is a folder (an application bundle). A link inside is judged by
// its owner alone (its own mode means nothing).
QString whyTreeNotTheSuperusers(const QString& systemPath);
// Makes the folder (mode 0755) when it is missing, or puts a folder of the
// superuser's back to mode 0755 (never recursively); refuses a link or a
// folder of another owner, answering why. Empty when the folder is sound.
QString makeOwnFolder(const QString& systemPath);
// The agent's folders in Application Support (Nightfold, its User Pictures),
// made or put right as above; Application Support itself and the folders
// above it must be sound (it is made when missing). Why not, or empty.
QString makeSupportFolders();
}  // namespace RootOnlyPath
