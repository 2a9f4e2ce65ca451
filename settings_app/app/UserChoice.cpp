/*
 * Maps arrow key characters to the neighbouring entry of Globals::Users, indexed 1 to n, after
 * finding the current user's index by name.
 */
#include "settings_app/app/UserChoice.h"

#include "base/TextCompare.h"
#include "model/Globals.h"
#include "model/NightfoldUser.h"

std::optional<UserChoice::Step> UserChoice::byArrowKey(QChar key, const QString& currentName)
{
    const int n = Globals::userCount();
    if (n < 1)
        return std::nullopt;
    const auto isCurrent = [&](int i) { return TextCompare::same(Globals::Users[i]->Name, currentName); };
    const ushort code = key.unicode();
    if (code == 28 || code == 31) {
        // Starts at 2, as the first user has none before it. A current user who is first, or not
        // found, wraps to the last, unhandled.
        for (int i = 2; i <= n; ++i) {
            if (isCurrent(i))
                return Step{i - 1, true};
        }
        return Step{n, false};
    }
    if (code == 29 || code == 30) {
        for (int i = 1; i <= n - 1; ++i) {
            if (isCurrent(i))
                return Step{i + 1, true};
        }
        return Step{1, false};
    }
    return std::nullopt;
}
