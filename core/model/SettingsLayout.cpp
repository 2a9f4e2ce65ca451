/*
 * Walks the settings file in order, and leaves each user record's body to the caller. readFile
 * passes on entries and names, readContents fills plain records, and writeFile writes the same
 * order for a save.
 */
#include "model/SettingsLayout.h"

namespace SettingsLayout {
void readFile(SettingsReader& reader, const std::function<void(const QString& name, const QString& value)>& onPreference,
              const std::function<void(const QString& name)>& onUser)
{
    const int prefCount = reader.readCount();
    for (int i = 0; i < prefCount; ++i) {
        const QString name = reader.readText();
        const QString value = reader.readText();
        onPreference(name, value);
    }
    const int userCount = reader.readCount();
    for (int i = 0; i < userCount; ++i)
        onUser(reader.readText());
}

void readContents(SettingsReader& reader, Contents& contents)
{
    readFile(
        reader, [&](const QString& name, const QString& value) { contents.preferences.append({name, value}); },
        [&](const QString& name) {
            // The user is appended before its fields are read, so a DamagedFileError leaves him in
            // contents with the fields read so far. readFile has already taken the name, so only
            // the rest is read here.
            contents.users.append(UserRecord());
            contents.users.last().Name = name;
            FieldReader io(reader);
            userRecordAfterName(io, contents.users.last());
        });
}

void writeFile(SettingsWriter& writer, int preferenceCount, const std::function<Preference(int index)>& preference,
               int userCount, const std::function<void(int index)>& writeUser)
{
    FieldWriter io(writer);
    // Counts go straight to the stream as numbers, and texts go through io, that is, through
    // Methods::WriteString.
    writer.writeNumber(preferenceCount);
    for (int i = 0; i < preferenceCount; ++i) {
        const Preference entry = preference(i);
        io.text(entry.name);
        io.text(entry.value);
    }
    writer.writeNumber(userCount);
    for (int i = 0; i < userCount; ++i)
        writeUser(i);
}
}  // namespace SettingsLayout
