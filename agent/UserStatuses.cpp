/*
 * Writes one status file per managed user into a folder that OneReaderFile prepares, naming each
 * file by the user's uid, then removes every file that was not written in this pass. A uid is
 * first counted across all accounts. If making the folder or any write fails, the loop stops and
 * the failure is logged. The removal is then skipped, so files already there stay.
 */
#include "agent/UserStatuses.h"

#include "log/AppDebugLog.h"
#include "log/ErrorAndLoggingGlobals.h"
#include "model/Globals.h"
#include "model/NightfoldUser.h"
#include "model/TimeLeft.h"
#include "model/UserStatus.h"
#include "platform/Clock.h"
#include "platform/OneReaderFile.h"

#include <QHash>
#include <QSet>

namespace Methods {
void writeUserStatuses()
{
    handled("Methods.writeUserStatuses", [] {
        const QString folder = UserStatus::folder;
        QString why = OneReaderFile::makeFolder(folder);
        // Two accounts sharing a uid would read each other's day: neither is told.
        QHash<uint, int> accountsOfUid;
        for (int i = 1; i <= Globals::userCount(); ++i) {
            const auto& user = Globals::Users.at(i);
            if (const std::optional<uint> uid = user ? UserStatus::uidOf(user->UID) : std::nullopt)
                ++accountsOfUid[*uid];
        }
        QSet<QString> written;
        // The loop ends at the first failure, including a failure to make the folder, because why
        // is no longer empty.
        for (int i = 1; why.isEmpty() && i <= Globals::userCount(); ++i) {
            const auto& user = Globals::Users.at(i);
            const std::optional<uint> uid = user ? UserStatus::uidOf(user->UID) : std::nullopt;
            // A user is also skipped when isPlainName rejects his name, or when his UID gives no
            // number.
            if (!uid || accountsOfUid.value(*uid) != 1 || !UserStatus::isPlainName(user->Name))
                continue;
            const TimeLeft left = TimeLeft::of(*user);
            const QString name = QString::number(*uid);
            // The uid is passed as the file's one reader, and the first failure text returned ends
            // the loop.
            why = OneReaderFile::write(folder, name, UserStatus::of(user->Name, *uid, left, Clock::now()).text(), uid_t(*uid));
            if (why.isEmpty())
                written.insert(name);
        }
        // Returning here keeps removeAllBut from deleting the files of users the loop never
        // reached.
        if (!why.isEmpty()) {
            App::DebugLog(QStringLiteral("The users cannot be shown their time left: ") + why);
            return;
        }
        // This drops the files of accounts no longer managed and of accounts skipped above.
        OneReaderFile::removeAllBut(folder, written);
    });
}
}  // namespace Methods
