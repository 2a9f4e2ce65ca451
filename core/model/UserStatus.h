#pragma once

#include "base/LocalDateTime.h"
#include "model/TimeLeft.h"

#include <QByteArray>
#include <QString>
#include <optional>

class NightfoldUser;

// What the agent tells each user about his own day, once a pass: one small
// text file per user, named by his uid, that he alone may read
// ("/var/run/nightfold/status/UID"). Moments are seconds since 1970 UTC, so a
// session in another time zone reads them the same; the end's time of day is
// also given as the rules name it.
struct UserStatus {
    static inline const QString folder = QStringLiteral("/var/run/nightfold/status");
    // Older than this, a status tells nothing: the agent has not run since.
    static constexpr qint64 staleAfterSeconds = 150;
    static constexpr qsizetype maxBytes = 4096;

    QString user;
    uint uid = 0;
    qint64 written = 0;
    TimeLeft::State state = TimeLeft::State::NoLimit;
    qint64 minutes = 0;  // Counting only
    qint64 ends = 0;     // Counting only
    QString until;       // Counting only: "21:00"

    static UserStatus of(const QString& name, uint uid, const TimeLeft& left, const LocalDateTime& now);
    QByteArray text() const;
    // Nullopt for anything but a whole, well-formed status.
    static std::optional<UserStatus> parse(const QByteArray& bytes);

    // A uid given as plain decimal digits naming an account other than root's.
    static std::optional<uint> uidOf(const QString& text);
    // Names that may stand on a line of the status.
    static bool isPlainName(const QString& name);
    static qint64 epochOf(const LocalDateTime& moment);
};
