#pragma once

#include <QByteArray>
#include <QString>

// Saves a file whole so that a full disk cannot stop the save. Beside the file
// lies a spare of at least its size, written by the agent only: the new
// content goes into the spare's blocks, the spare is renamed over the file,
// and the old file's blocks become the next spare without ever being given
// back to the disk. A user who fills the disk so finds no blocks of ours to
// take. Without a spare (the first save, or a save that had to grow the file)
// the content goes through a new file, and a spare is reserved afterwards.
//
// Either way the file is replaced only by a complete, flushed file: a save
// killed at any moment leaves the old file or the new one. The file and its
// spare are left readable by their owner alone (0600), whatever mode an
// earlier file had.
namespace ReservedSave {
// path is a real path. Raises when the file could not be replaced.
void write(const QString& path, const QByteArray& bytes);
QString spareOf(const QString& path);
}  // namespace ReservedSave
