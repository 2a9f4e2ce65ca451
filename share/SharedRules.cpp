/*
 * Encodes the preference store and each managed user's three schedules into the settings-file
 * layout, and applies such a body back. isShared filters both directions against a fixed list of
 * machine-local names. encode writes user records with the minutes zeroed. apply first parses the
 * whole body into local lists, so a parse failure or leftover bytes returns a reason before any
 * preference or user changes.
 */
#include "share/SharedRules.h"

#include "base/TextCompare.h"
#include "model/EasyPrefs.h"
#include "model/Globals.h"
#include "model/NightfoldUser.h"
#include "model/PrefKeys.h"
#include "model/Schedule.h"
#include "model/SettingsLayout.h"
#include "share/SharePrefs.h"

#include <QBuffer>
#include <QList>

namespace {
// The user record as SettingsLayout reads and writes it. Minutes and day are always zero when
// encoding, and after reading only the name and the schedules are used. Each schedule starts as
// its own fresh object, so a record read without one still holds a schedule.
struct TakenUser {
    QString Name;
    int activeMinutes = 0;
    int activeDay = 0;
    std::shared_ptr<Schedule> Today = std::make_shared<Schedule>();
    std::shared_ptr<Schedule> Weekdays = std::make_shared<Schedule>();
    std::shared_ptr<Schedule> Weekends = std::make_shared<Schedule>();
};
}  // namespace

namespace SharedRules {
// Compares against the five local names with TextCompare::same. Any other name counts as shared,
// including one this machine does not know.
bool isShared(const QString& preference)
{
    for (const QString& local : {PrefKeys::justLoggedOut.name, PrefKeys::appLocation.name, PrefKeys::showUsers.name,
                                 SharePrefs::shareRules.name, SharePrefs::shareAdmin})
        if (TextCompare::same(preference, local))
            return false;
    return true;
}

QByteArray encode()
{
    QList<SettingsLayout::Preference> preferences;
    // Preferences are indexed from 1 up to count() inclusive, so index 0 of prefNames and
    // prefItems is skipped here.
    for (int i = 1; i <= EasyPrefs::count(); ++i) {
        if (isShared(EasyPrefs::prefNames[i]))
            preferences.append({EasyPrefs::prefNames[i], EasyPrefs::prefItems[i]});
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    SettingsWriter stream(buffer);
    SettingsLayout::writeFile(
        stream, int(preferences.size()), [&](int i) { return preferences[i]; }, Globals::userCount(), [&](int i) {
            // The writer asks for records from 0, while Globals::Users is indexed from 1, hence i
            // + 1.
            const auto& user = Globals::Users[i + 1];
            // The minutes are each machine's own: none travel with the rules.
            TakenUser record{user->Name, 0, 0, user->Today, user->Weekdays, user->Weekends};
            SettingsLayout::FieldWriter io(stream);
            SettingsLayout::userRecord(io, record);
        });
    return buffer.data();
}

QString apply(const QByteArray& body)
{
    SettingsReader reader(body);
    QList<SettingsLayout::Preference> preferences;
    QList<TakenUser> users;
    // Parsing only collects into local lists; nothing is applied until the whole body has been
    // read and checked.
    try {
        SettingsLayout::readFile(
            reader, [&](const QString& name, const QString& value) { preferences.append({name, value}); },
            [&](const QString& name) {
                users.append(TakenUser{name});
                SettingsLayout::FieldReader io(reader);
                SettingsLayout::userRecordAfterName(io, users.last());
            });
    } catch (const std::exception& error) {
        return QStringLiteral("the shared rules are damaged: ") + QString::fromUtf8(error.what());
    }
    // Repairs or trailing bytes also count as damage. A body the reader had to patch, or one with
    // data after its end, is refused whole, with nothing applied.
    if (reader.damaged() || !reader.repairs().isEmpty() || reader.bytesLeft() != 0)
        return QStringLiteral("the shared rules are damaged");
    for (const auto& entry : preferences) {
        // Checked again on the way in, so a local preference present in a body never overwrites
        // this machine's own value.
        if (isShared(entry.name))
            EasyPrefs::SetPrefString(entry.name, entry.value);
    }
    // A taken user whose name matches no local account is skipped. The first matching local user
    // takes it, and the break leaves the rest unexamined.
    for (const TakenUser& taken : users) {
        for (int i = 1; i <= Globals::userCount(); ++i) {
            const auto& user = Globals::Users[i];
            if (!TextCompare::same(user->Name, taken.Name))
                continue;
            user->Today = taken.Today;
            user->Weekdays = taken.Weekdays;
            user->Weekends = taken.Weekends;
            // Runs after all three schedules are replaced, so the new choice is made from the
            // taken schedules.
            user->GetSchedule();
            break;
        }
    }
    return {};
}
}  // namespace SharedRules
