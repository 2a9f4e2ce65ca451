#pragma once

#include <QString>
#include <QTime>
#include <optional>

// What a person types into a time field: "8:15", "08:15", "815", "8.15",
// "20:05", "8", "8:15 pm" all read as times; anything else does not.
class TypedTime {
public:
    // The time the text reads as, if it reads as one.
    static std::optional<QTime> read(const QString& typed);
    // Whether the text could still become a time by typing on: only digits,
    // the separators ":" and ".", spaces and the letters of "am" and "pm".
    static bool mayBecomeTime(const QString& typed);
    // How a time field shows a time: "8:15", "20:05".
    static QString shown(QTime time);
};
