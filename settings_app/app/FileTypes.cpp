/*
 * Holds the declared file types in one process-wide list, which registerTypes replaces and find
 * searches by name.
 */
#include "settings_app/app/FileTypes.h"

#include "base/TextCompare.h"

namespace {
QList<FileType> g_types;
}

namespace FileTypes {
void registerTypes()
{
    g_types = {
        {QStringLiteral("text"), QStringLiteral("R*ch"), QStringLiteral("TEXT")},
        {QStringLiteral("prefs"), QStringLiteral("NfLd"), QStringLiteral("PREF")},
    };
}

const QList<FileType>& registered() { return g_types; }

FileType find(const QString& name)
{
    for (const FileType& type : g_types) {
        if (TextCompare::same(type.name, name))
            return type;
    }
    // No match, or nothing registered yet: every field is empty.
    return {};
}
}  // namespace FileTypes
