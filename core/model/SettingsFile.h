#pragma once

#include <QString>
#include <QtGlobal>

class SettingsWriter;

// The settings file /etc/nightfold.conf: read into the preference store and
// Globals::Users, written back whole. Each routine handles its own errors
// under its label. The layout itself is model/SettingsLayout.h.
namespace Methods {
void ReadPrefs();
// Writes the whole state in place and answers whether it was written: the
// agent's save, always direct. The settings application's save (direct =
// false: stop the agents, then a privileged copy) is Methods::SavePrefs in
// settings_app/app; here false is refused and reported.
bool SaveSettings(bool direct);
void WriteString(SettingsWriter& stream, const QString& text);
void WriteBoolean(SettingsWriter& stream, bool value);
// True after ReadPrefs met a damaged file, until it has been kept aside.
bool settingsFileDamaged();
// True after a read found the file but could not open it (the settings
// application without the superuser's rights): nothing of it is known.
bool settingsFileUnreadable();
// Forgets the file's damage and that it was read (a new process).
void resetSettingsFileState();
}  // namespace Methods

namespace SettingsFile {
// The settings application reads the file, the superuser's alone, before it
// holds an authorization: when that read could not open it, this reads it
// again through the privileged runner. Answers whether it was read so.
bool readWithRights(qint64 authorization);

// The whole state in a new private temporary file that the superuser copies
// over the settings file under the given authorization (0: the runner asks for
// one). What an agent counted meanwhile is kept. Raises on a failure of its
// own; answers whether the copy ran.
bool writeThroughPrivilegedCopy(qint64 authorization);
}  // namespace SettingsFile
