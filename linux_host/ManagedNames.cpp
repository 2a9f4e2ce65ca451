#include "linux_host/ManagedNames.h"

#include "linux_host/LockedUsersList.h"
#include "log/RuntimeError.h"
#include "model/SettingsLayout.h"
#include "model/SettingsStream.h"

#include <QFile>

namespace ManagedNames {
namespace {
// Far more than a settings file of thousands of users; a larger one is not read.
constexpr qint64 kLargestSettingsFile = 64 * 1024 * 1024;
}  // namespace

QStringList read(const QString& settingsFile, HostStore* store)
{
    QStringList names;
    QFile file(settingsFile);
    if (file.open(QIODevice::ReadOnly) && file.size() <= kLargestSettingsFile) {
        SettingsReader reader(file.readAll());
        SettingsLayout::Contents contents;
        try {
            SettingsLayout::readContents(reader, contents);
        } catch (const RuntimeError&) {
            // What was read before the damage stays in contents.
        }
        for (const SettingsLayout::UserRecord& user : contents.users)
            names.append(user.Name);
    }
    if (store) {
        if (const auto stored = store->read())
            names += LockedUsersList::lockedNames(*stored);
    }
    names.removeDuplicates();
    return names;
}
}  // namespace ManagedNames
