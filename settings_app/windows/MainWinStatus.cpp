#include "settings_app/windows/MainWin.h"

#include "base/TextCompare.h"
#include "log/ErrorAndLoggingGlobals.h"
#include "model/NightfoldUser.h"
#include "model/Schedule.h"
#include "settings_app/app/StatusCountdown.h"
#include "settings_app/controls/AuthenticateButton.h"
#include "settings_app/controls/NameCaption.h"
#include "settings_app/controls/PopupArrow.h"

#include <QFontMetrics>
#include <QLabel>

// The status page's captions, refreshed once a second while it shows.

// ---- Status captions ----

void MainWin::CaptionTimer_Action() { UpdateCaptions(); }

void MainWin::UpdateCaptions()
{
    handled("MainWin.UpdateCaptions", [&] {
        if (!currentUser)
            return;
        NightfoldUser& user = *currentUser;
        if (!TextCompare::same(UserCaption->name(), user.RealName) || UserArrow->x() < 0) {
            // As wide as the name, but the arrow stays clear of the padlock; a longer name is cut.
            const int room = AuthenticateButton1->x() - 5 - UserArrow->width() - 5 - UserCaption->x();
            const int width = std::min(QFontMetrics(UserCaption->font()).horizontalAdvance(user.RealName) + 5, room);
            UserCaption->resize(width, UserCaption->height());
            UserCaption->setName(user.RealName);
            UserArrow->move(UserCaption->x() + width + 5, UserArrow->y());
        }
        user.GetSchedule();
        RestrictionsStatic->setText(user.Restrictions());
        // Through DetermineTarget, so that an error there carries its label.
        ActionCaption->setText(StatusCountdown::statusLine(
            user, [this](const Schedule& schedule, const NightfoldUser& owner) { return DetermineTarget(schedule, owner); }));
    });
}

std::optional<LocalDateTime> MainWin::DetermineTarget(const Schedule& schedule, const NightfoldUser& user)
{
    return handledOr(std::optional<LocalDateTime>(), "MainWin.DetermineTarget", [&] { return StatusCountdown::target(schedule, user); });
}
