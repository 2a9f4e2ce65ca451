/*
 * Shows the current user and one of the user's three schedules in the editor controls, and keeps
 * the enabled states, the time-rule note and the dirty mark in step with edits. DisplayUser fills
 * in the user and calls SwitchSchedule, which checks the chosen day and calls takeSchedule and
 * LoadSchedule. LoadSchedule resets the controls, then shows the schedule through showInEditor, or
 * the read-only defaults for an administrator. Each step that changes the shown user or schedule
 * first calls carryEdits, so pending edits reach the schedule they were made on. SaveChanges runs
 * saveEdits and alerts the user when a requested save fails.
 */
#include "settings_app/windows/MainWin.h"

#include "log/ErrorAndLoggingGlobals.h"
#include "model/NightfoldUser.h"
#include "model/Schedule.h"
#include "settings_app/app/AppGlobals.h"
#include "settings_app/app/StatusCountdown.h"
#include "settings_app/controls/NameCaption.h"
#include "settings_app/controls/TimeField.h"
#include "settings_app/windows/CarbonDeclares.h"
#include "settings_app/windows/ConfirmWin.h"
#include "settings_app/windows/UserPicker.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>

// The main window's editor: a user and one of the user's schedules shown in
// the controls, and the edits written back.

// ---- Showing a user and a schedule ----

void MainWin::DisplayUser()
{
    // handled tags any error raised inside with this label.
    handled("MainWin.DisplayUser", [&] {
        // Before anything renews the user's day schedule, which the editor may hold.
        carryEdits();
        // Nobody to show (the account running this is not a managed one): the
        // editor stays shut, so that no rules are made for nobody.
        if (!currentUser) {
            // All three login buttons are disabled here. login[1] is re-enabled as soon as a user
            // is shown; login[0] and login[2] only for a non-administrator in LoadSchedule.
            currentSchedule.reset();
            Ready = false;
            for (QWidget* control : std::initializer_list<QWidget*>{login[0], login[1], login[2], NightfoldField, UptimeField,
                                                                   TimeConnector, sliderfeedback, LimitSlider, scheduleChooser[0],
                                                                   scheduleChooser[1], scheduleChooser[2]})
                control->setEnabled(false);
            RestrictionsStatic->clear();
            activityStatic->clear();
            EnableMenuItems(m_bar);
            return;
        }
        login[1]->setEnabled(true);
        NightfoldUser& user = requireUser();
        NoUserNote->hide();
        SettingsStatic->setName(user.RealName);
        const QPixmap picture = QPixmap::fromImage(user.ScaledPicture());
        UserCanvas->setPixmap(picture);
        SecondCanvas->setPixmap(picture);
        UpdateCaptions();
        RestrictionsStatic->setText(user.isAdmin ? StatusCountdown::adminText() : user.Restrictions());
        RestrictionsStatic->setEnabled(!user.isAdmin);
        activityStatic->setText(user.Activity());
        // SwitchSchedule calls carryEdits again before loading the first day's schedule.
        SwitchSchedule(ScheduleEditor::firstDay(user));
        for (QPushButton* toggle : scheduleChooser)
            toggle->setEnabled(!user.isAdmin);
        EnableMenuItems(m_bar);
        // Chosen by the arrow keys or the pop-up menu: the drawer shows it too.
        if (UserPicker* drawer = AppGlobals::usersWindowOpen ? UserPicker::existing() : nullptr)
            drawer->showCurrentUser();
    });
}

void MainWin::ShowNobody()
{
    // Only hides the panel and clears the user. The controls keep their last values behind the
    // note.
    SettingsPanel->hide();
    currentUser = nullptr;
    NoUserNote->show();
}

void MainWin::SwitchSchedule(int index)
{
    handled("MainWin.SwitchSchedule", [&] {
        carryEdits();
        // Checks exactly one button: index 0 is Today, 1 is Weekdays and 2 is Weekends.
        for (int i = 0; i < 3; ++i)
            scheduleChooser[i]->setChecked(i == index);
        // Comes after carryEdits, so the old schedule takes its edits before currentSchedule
        // changes.
        takeSchedule(index);
        LoadSchedule();
    });
}

void MainWin::LoadSchedule()
{
    handled("MainWin.LoadSchedule", [&] {
        const NightfoldUser& user = requireUser();
        SettingsStatic->setName(user.RealName);
        SettingsPanel->hide();
        // Captured before showInEditor, whose handlers call makeDirty(true). finishLoading gets
        // the state from before the load.
        const bool wasDirty = isDirty;
        Ready = false;
        // The defaults go in first, so a missing schedule leaves default values in the controls.
        // In that case the panel also stays hidden and finishLoading is not reached.
        showInEditor(EditorValues());
        if (!currentSchedule)
            return;
        if (!user.isAdmin) {
            showInEditor(ScheduleEditor::shown(*currentSchedule));
            login[0]->setEnabled(true);
            login[2]->setEnabled(true);
        } else {
            // The defaults, read-only.
            for (QWidget* control : std::initializer_list<QWidget*>{login[0], login[2], NightfoldField, UptimeField, TimeConnector,
                                                                   sliderfeedback, LimitSlider})
                control->setEnabled(false);
        }
        SettingsPanel->show();
        finishLoading(wasDirty);
    });
}

void MainWin::login_Action(int index)
{
    // Index 0 (don't allow) disables the limit. For example, index 2 for a non-administrator
    // enables both the slider and the time fields, while index 1 enables only the slider.
    const bool mayLimit = index >= 1 && !requireUser().isAdmin;
    sliderfeedback->setEnabled(mayLimit);
    LimitSlider->setEnabled(mayLimit);
    for (QWidget* control : std::initializer_list<QWidget*>{UptimeField, NightfoldField, TimeConnector})
        control->setEnabled(index == 2);
    updateTimeRuleNote();
    makeDirty(true);
}

bool MainWin::timesAllowSomeMinute() const
{
    return Schedule::windowAllowsSomeMinute(UptimeField->hour(), UptimeField->minute(), NightfoldField->hour(),
                                            NightfoldField->minute());
}

void MainWin::updateTimeRuleNote(bool refusedNow)
{
    // The note applies only to the "between" choice.
    TimeRuleNote->setVisible(login[2]->isChecked() && (refusedNow || !timesAllowSomeMinute()));
}

void MainWin::LimitSlider_ValueChanged()
{
    sliderfeedback->setText(ScheduleEditor::limitCaption(LimitSlider->value()));
    makeDirty(true);
}

// ---- Saving ----

bool MainWin::SaveChanges(bool save)
{
    // handledOr yields false when saveEdits raises an error. Only a requested save reports
    // failure; discarding with save false stays silent.
    const bool done = handledOr(false, "MainWin.SaveChanges", [&] { return saveEdits(save); });
    if (save && !done)
        tellSaveFailed();
    return done;
}

void MainWin::tellSaveFailed()
{
    QMessageBox alert(QMessageBox::Warning, QStringLiteral("Nightfold"), QStringLiteral("Your changes could not be saved."),
                      QMessageBox::Ok, this);
    alert.setInformativeText(QStringLiteral("Nightfold could not write its settings file: the administrator's "
                                            "authorization was refused, or copying the file into place failed. "
                                            "Your changes are still in this window and are not in effect yet."));
    alert.exec();
}

void MainWin::makeDirty(bool value)
{
    handled("MainWin.makeDirty", [&] {
        // The window's modified mark changes only on a real transition, while setDirty runs every
        // time.
        if (value != isDirty)
            CarbonDeclares::SetWindowModified(this, value);
        setDirty(value);
    });
}

int MainWin::askToSave() { return ConfirmWin::Ask(); }

void MainWin::showApplyingChanges()
{
    RestrictionsStatic->setText(QStringLiteral("Applying changes..."));
    // repaint paints at once instead of waiting for the next event-loop pass.
    RestrictionsStatic->repaint();
}
