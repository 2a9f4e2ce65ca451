#pragma once

#include "settings_app/app/ScheduleEditor.h"

#include <QString>
#include <memory>

class NightfoldUser;
class Schedule;

// The main window's rule editing without its widgets: the user shown, the
// schedule in the editor, whether there are unsaved edits, and when edits
// are carried into the schedules, written, asked about or dropped. The
// window derives from it and supplies its controls' values, the question,
// and SaveChanges and makeDirty under its own error labels.
class EditorSession {
public:
    virtual ~EditorSession() = default;

    // The save question's answers, numbered as the question window gives them.
    enum Answer { Cancel = 0, DontSave = 1, Save = 2 };

    std::shared_ptr<NightfoldUser> currentUser;
    bool isDirty = false;                        // edits not yet written to the settings file
    std::shared_ptr<Schedule> currentSchedule;   // the one of currentUser's schedules in the editor
    bool Ready = false;                          // the editor holds a completely loaded schedule
    QString lastUser;                            // whose schedule SaveChanges last wrote back
    bool scheduleChanged = false;                // the editor was edited since it was loaded

    // Editor into the schedule it shows; with save, then the settings file.
    // False when a requested write failed.
    virtual bool SaveChanges(bool save) = 0;
    virtual void makeDirty(bool value) = 0;

protected:
    virtual EditorValues editorValues() const = 0;
    // Asks whether to save the edits: an Answer.
    virtual int askToSave() = 0;
    // A save on locking went through; the agent runs next.
    virtual void showApplyingChanges() = 0;

    // The user shown; a missing one is an error.
    NightfoldUser& requireUser() const;
    // The editor's edits into the schedule it holds, before it holds another.
    void carryEdits();
    // The editor takes the current user's schedule for a day.
    void takeSchedule(int day);
    // Unlocking again on "Today": the day's schedule may have been renewed
    // meanwhile, and the one in force is edited.
    void resumeEditing();
    // SaveChanges without its error handler and alert.
    bool saveEdits(bool save);
    // makeDirty without the window's modified mark.
    void setDirty(bool value);
    // A completed load is no edit: the dirty state stays as it was before.
    void finishLoading(bool wasDirty);
    // Locking: true keeps the editor unlocked.
    bool keepUnlocked();
    // Closing: true keeps the window open.
    bool keepOpen(bool onSettingsPage);
    // Today's custom settings go, and the editor's edits of them with them.
    void clearToday();
    bool canClearToday() const;

private:
    // The user whose schedule the editor holds (currentUser may have moved on).
    std::shared_ptr<NightfoldUser> m_scheduleOwner;
};
