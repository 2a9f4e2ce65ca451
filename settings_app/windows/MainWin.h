#pragma once

#include "base/LocalDateTime.h"
#include "settings_app/app/EditorSession.h"

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <memory>
#include <optional>

class AuthenticateButton;
class NameCaption;
class NightfoldUser;
class PopupArrow;
class QLabel;
class QMenuBar;
class QPropertyAnimation;
class QPushButton;
class QRadioButton;
class QSlider;
class QStackedWidget;
class QTimer;
class Schedule;
class TimeField;

// The main settings window: a status page and, unlocked, the rule editor.
// One instance per process; creating it opens it on the status page. What
// it edits and when it saves is its EditorSession's; it builds and wires the
// controls.
class MainWin : public QMainWindow, public EditorSession {
    Q_OBJECT
    Q_MOC_INCLUDE(<QMenuBar>)
public:
    // The one instance, created (and opened, locked) on first use; not shown.
    static MainWin* instance();
    // The instance when one exists, else nullptr.
    static MainWin* existing();

    // Shows the window, or brings it to the front.
    void showAndRaise();

    // Page 0: the settings page; page 1: the status page.
    QStackedWidget* SettingsPanel = nullptr;
    // Settings page.
    NameCaption* SettingsStatic = nullptr;
    QLabel* SecondCanvas = nullptr;
    QLabel* RestrictionsStatic = nullptr;
    std::array<QPushButton*, 3> scheduleChooser{};  // Today, Weekdays, Weekends
    std::array<QRadioButton*, 3> login{};           // don't allow, any time, between
    TimeField* UptimeField = nullptr;
    QLabel* TimeConnector = nullptr;
    TimeField* NightfoldField = nullptr;
    // Beside the time fields when their times allow no minute at all.
    QLabel* TimeRuleNote = nullptr;
    QLabel* sliderfeedback = nullptr;
    QSlider* LimitSlider = nullptr;
    QLabel* activityStatic = nullptr;
    AuthenticateButton* AuthenticateButton2 = nullptr;
    // Status page.
    QLabel* UserCanvas = nullptr;
    NameCaption* UserCaption = nullptr;
    PopupArrow* UserArrow = nullptr;
    QLabel* ActionCaption = nullptr;
    AuthenticateButton* AuthenticateButton1 = nullptr;
    // Refreshes the status page once a second while it shows.
    QTimer* CaptionTimer = nullptr;
    // In the page panel's place while the drawer's selection is cleared.
    QLabel* NoUserNote = nullptr;

    static constexpr int lowestSliderPosition = EditorValues::lowestSliderPosition;
    static constexpr int unlimitedSliderPosition = EditorValues::unlimitedSliderPosition;
    static constexpr int settingsPageHeight = 341;
    static constexpr int statusPageHeight = 60;

    void DisplayUser();
    // False when a requested write failed (the administrator has been told).
    bool SaveChanges(bool save) override;
    void makeDirty(bool value) override;
    void LoadSchedule();
    // 0 Today, 1 Weekdays, 2 Weekends.
    void SwitchSchedule(int index);
    // The moment of the user's next action, if any.
    std::optional<LocalDateTime> DetermineTarget(const Schedule& schedule, const NightfoldUser& user);
    void UpdateCaptions();
    void CaptionTimer_Action();
    // Nobody chosen in the drawer: no current user, the page panel hidden,
    // and in its place the note that says what to do.
    void ShowNobody();
    void ToggleUserDrawer();
    void Minimize();
    // Called by the application before a menu of this window's bar shows.
    Q_INVOKABLE void EnableMenuItems(QMenuBar* bar);
    // The classic key characters: 28 left, 29 right, 30 up, 31 down arrow.
    bool KeyDown(QChar key);
    // True keeps the window open.
    bool CancelClose(bool appQuitting);
    bool UserShowUsers_Action();
    bool UserClearTodaySchedule_Action();
    // Opens the users pop-up menu below the arrow.
    bool UserArrow_MouseDown(int x, int y);

    // The page change resizes the window over this many milliseconds; 0
    // resizes at once (tests).
    static void setResizeDuration(int milliseconds);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    MainWin();
    // The controls, placed and connected to their handlers.
    void buildControls();
    void buildSettingsPage(QWidget* page);
    void buildStatusPage(QWidget* page);
    // Tab follows reading order: the padlock's row, then top to bottom.
    void orderTabs();
    void connectControls();
    void buildMenuBar();
    void Open();
    void Close();

    // Control handlers; errors in them go to the last-resort handler.
    void SettingsPanel_Change();
    void login_Action(int index);
    void LimitSlider_ValueChanged();
    bool AuthenticateButton_Authenticate();
    bool AuthenticateButton_CancelChange();
    void AuthenticateButton_Change(AuthenticateButton* other, bool locked);

    EditorValues editorValues() const override;
    int askToSave() override;
    void showApplyingChanges() override;

    void showInEditor(const EditorValues& values);
    // The "between" fields' times allow some minute (the end later than the start).
    bool timesAllowSomeMinute() const;
    // The note shows while "between" holds times that allow no minute, or
    // once an entry has just been refused for that.
    void updateTimeRuleNote(bool refusedNow = false);
    void tellSaveFailed();
    void resizeToPage(int pageHeight);

    QMenuBar* m_bar = nullptr;
    QPointer<QPropertyAnimation> m_resize;
};
