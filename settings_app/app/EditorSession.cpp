#include "settings_app/app/EditorSession.h"

#include "log/RuntimeError.h"
#include "model/SettingsFile.h"
#include "model/NightfoldUser.h"
#include "model/Schedule.h"
#include "settings_app/app/SettingsMethods.h"

NightfoldUser& EditorSession::requireUser() const
{
    if (!currentUser)
        throw RuntimeError(RuntimeError::Kind::NilObject, QStringLiteral("no current user"));
    return *currentUser;
}

void EditorSession::carryEdits()
{
    if (currentSchedule && scheduleChanged) {
        SaveChanges(false);
        scheduleChanged = false;
    }
}

void EditorSession::takeSchedule(int day)
{
    currentSchedule = ScheduleEditor::scheduleFor(requireUser(), day);
    m_scheduleOwner = currentUser;
}

void EditorSession::resumeEditing()
{
    if (editorValues().day != EditorValues::Today)
        return;
    requireUser().GetSchedule();
    currentSchedule = currentUser->Today;
    m_scheduleOwner = currentUser;
}

bool EditorSession::saveEdits(bool save)
{
    if (!currentSchedule || !Ready)
        return true;
    NightfoldUser& owner = m_scheduleOwner ? *m_scheduleOwner : requireUser();
    // An administrator's rules show read-only as the defaults: the editor
    // holds nothing of them, and must not overwrite them.
    if (!owner.isAdmin)
        ScheduleEditor::apply(editorValues(), *currentSchedule, owner, lastUser);
    if (!save)
        return true;
    if (!ScheduleEditor::writeSettingsFile())
        return false;
    makeDirty(false);
    scheduleChanged = false;  // what the editor holds is what was written
    return true;
}

void EditorSession::setDirty(bool value)
{
    isDirty = value;
    if (isDirty)
        scheduleChanged = true;
}

void EditorSession::finishLoading(bool wasDirty)
{
    Ready = true;
    makeDirty(wasDirty);
    scheduleChanged = false;
}

bool EditorSession::keepUnlocked()
{
    if (!isDirty)
        return false;
    switch (askToSave()) {
    case DontSave:
        Methods::ReadPrefs();
        Methods::readSettingsWithRights();
        scheduleChanged = false;  // the editor's edits are dropped with the rest
        return false;
    case Save:
        // A save the system refused keeps the window unlocked with the edits.
        if (!SaveChanges(true))
            return true;
        showApplyingChanges();
        Methods::runAgentNow();
        return false;
    default:
        return true;
    }
}

bool EditorSession::keepOpen(bool onSettingsPage)
{
    if (!onSettingsPage || !isDirty)
        return false;
    switch (askToSave()) {
    case Save:
        return !SaveChanges(true);  // refused: stay open rather than lose the edits
    case DontSave:
        return false;
    default:
        return true;
    }
}

void EditorSession::clearToday()
{
    NightfoldUser& user = requireUser();
    if (currentSchedule == user.Today)
        scheduleChanged = false;
    user.Today->Modified = false;
}

bool EditorSession::canClearToday() const { return currentUser && currentUser->Today->Modified; }
