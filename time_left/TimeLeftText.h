#pragma once

#include "model/UserStatus.h"

#include <QString>
#include <optional>

// What the user is shown about his day, from the status the agent wrote.
struct TimeLeftShown {
    enum class Kind {
        Nothing,  // an administrator: nothing at all
        Unknown,  // no sound, fresh status of his own: nothing is guessed
        NoLimit,
        Locked,
        Counting,
    };
    Kind kind = Kind::Unknown;
    QString line;     // empty for Nothing
    qint64 minutes = 0;
    QString why;      // Unknown: the reason, for the terminal

    // status: the parsed file, or nullopt (why says what was wrong); uid: the
    // reader's own; now: seconds since 1970 UTC.
    static TimeLeftShown from(const std::optional<UserStatus>& status, uint uid, qint64 now, const QString& why = {});
    static QString unknownLine();
};
