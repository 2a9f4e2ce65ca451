#pragma once

#include "time_left/TimeLeftText.h"

#include <QString>
#include <optional>
#include <sys/types.h>

// Where one user's status is and whose it must be: this session's user on
// this machine, or one user of a simulated machine (its folder, files owned by
// whoever runs it). Reads only; the program never writes anything.
class TimeLeftSource {
public:
    // The user running the program; the status folder at this machine's place
    // for it (the places in force).
    static TimeLeftSource forThisUser();
    // NAME's account in DIR/machine.json; nullopt with why when there is none.
    static std::optional<TimeLeftSource> forMachineUser(const QString& dir, const QString& name, QString& why);

    // What to show at now (seconds since 1970 UTC).
    TimeLeftShown read(qint64 now) const;

    QString path() const { return m_path; }
    uint uid() const { return m_uid; }

private:
    TimeLeftSource(QString path, uint uid, uid_t owner) : m_path(std::move(path)), m_uid(uid), m_owner(owner) {}

    QString m_path;
    uint m_uid = 0;
    uid_t m_owner = 0;
};
