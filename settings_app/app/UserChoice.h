#pragma once

#include <QChar>
#include <QString>
#include <optional>

// Choosing the neighbouring managed user with the arrow keys. Users are the
// entries of Globals::Users (1 to n), matched by account name.
class UserChoice {
public:
    struct Step {
        int index;     // the user to show
        bool handled;  // false when the choice wrapped round (or started over)
    };

    // For the classic key characters: 28 left and 31 down choose the user
    // before, 29 right and 30 up the one after. None for another key or
    // without users.
    static std::optional<Step> byArrowKey(QChar key, const QString& currentName);
};
