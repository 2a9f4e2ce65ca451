/*
 * Builds the main window's controls: a stacked panel whose page 0 holds the schedule editor and
 * page 1 the status captions, with every control placed in window coordinates and shifted into its
 * page by the panel's origin. buildControls creates both pages, then the tab order, the no-user
 * note and the caption timer, and only then connects the signals, because the connections and the
 * tab chain reference controls from both pages. showInEditor pushes an EditorValues into the
 * controls and lets their handlers update the dependent controls. editorValues reads the same
 * fields back out.
 */
#include "settings_app/windows/MainWin.h"

#include "model/Schedule.h"
#include "settings_app/app/StatusCountdown.h"
#include "settings_app/controls/AuthenticateButton.h"
#include "settings_app/controls/NameCaption.h"
#include "settings_app/controls/PopupArrow.h"
#include "settings_app/controls/TimeField.h"
#include "settings_app/windows/AppPictures.h"
#include "settings_app/windows/NightfoldApplication.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>

// The main window's controls as the layout has them, their connections to
// the handlers, and the editor's values in and out of them.

namespace {
// Where the page panel sits in the window; control places are window coordinates.
const QPoint panelOrigin(6, 5);

// Converts a window position to a page position by subtracting panelOrigin, so (12, 12) lands at
// (6, 7) on the page. It returns the control so it can be placed and stored in one expression.
template <typename Control>
Control* place(Control* control, int left, int top, int width, int height)
{
    control->setGeometry(left - panelOrigin.x(), top - panelOrigin.y(), width, height);
    return control;
}

// A text in the small system font.
QLabel* text(QWidget* page, const QString& content, bool bold = false, Qt::Alignment alignment = {})
{
    // The page becomes the label's parent and owns it.
    auto* label = new QLabel(content, page);
    // A copy of the application font, so only this label gets the fixed 11-pixel size, whatever
    // the system font size is.
    QFont font = QApplication::font();
    font.setPixelSize(11);
    font.setBold(bold);
    label->setFont(font);
    // An empty alignment keeps QLabel's own default.
    if (alignment)
        label->setAlignment(alignment);
    return label;
}

// A user's name in the small bold system font.
NameCaption* nameCaption(QWidget* page, const QString& content)
{
    // Created with no text; the name goes in through setName after the font is set.
    auto* caption = new NameCaption(QString(), page);
    QFont font = QApplication::font();
    font.setPixelSize(11);
    font.setBold(true);
    caption->setFont(font);
    caption->setName(content);
    return caption;
}

// The contents scale to the label's geometry, which is set to 32 by 32 later. The default picture
// stays until DisplayUser sets the user's own.
QLabel* pictureArea(QWidget* page)
{
    auto* area = new QLabel(page);
    area->setScaledContents(true);
    area->setPixmap(QPixmap::fromImage(AppPictures::UsersPref()));
    return area;
}

// The index of a group's checked button, or fallback when none is.
template <typename Group>
int checkedIndex(const Group& group, int fallback)
{
    // The first checked button wins. When none is checked, the fallback is returned, which
    // editorValues uses for AnyTime and NoDay.
    for (int i = 0; i < int(group.size()); ++i) {
        if (group[i]->isChecked())
            return i;
    }
    return fallback;
}
}  // namespace

void MainWin::buildControls()
{
    auto* content = new QWidget(this);
    setCentralWidget(content);
    // The panel sits at panelOrigin, which is why place subtracts that origin from every control
    // position.
    SettingsPanel = new QStackedWidget(content);
    SettingsPanel->setGeometry(QRect(panelOrigin, QSize(364, 331)));
    // The pages are created without a parent, and addWidget reparents them to the stack. The
    // insertion order fixes settings as index 0 and status as index 1, which EnableMenuItems
    // relies on.
    auto* settingsPage = new QWidget;
    auto* statusPage = new QWidget;
    SettingsPanel->addWidget(settingsPage);
    SettingsPanel->addWidget(statusPage);
    buildSettingsPage(settingsPage);
    buildStatusPage(statusPage);
    orderTabs();
    NoUserNote = new QLabel(QStringLiteral("Select a user in the Users window."), content);
    // The note covers the same rectangle as the panel. ShowNobody hides the panel and shows the
    // note in its place.
    NoUserNote->setGeometry(SettingsPanel->geometry());
    NoUserNote->setAlignment(Qt::AlignCenter);
    NoUserNote->setWordWrap(true);
    NoUserNote->hide();
    // The timer ticks every 1000 ms and is not started here. Each tick runs CaptionTimer_Action.
    CaptionTimer = new QTimer(this);
    CaptionTimer->setInterval(1000);
    connectControls();
}

void MainWin::buildSettingsPage(QWidget* page)
{
    SecondCanvas = place(pictureArea(page), 12, 12, 32, 32);
    SettingsStatic = place(nameCaption(page, QStringLiteral("Settings for User...")), 53, 10, 157, 20);
    RestrictionsStatic = place(text(page, StatusCountdown::adminText()), 53, 26, 270, 20);

    const QString chooserTexts[] = {QStringLiteral("Today"), QStringLiteral("Weekdays"), QStringLiteral("Weekends")};
    const QString loginTexts[] = {QStringLiteral("Don't allow user to log in"), QStringLiteral("Allow user to log in any time"),
                                  QStringLiteral("Allow user to log in between:")};
    // Clicks leave the keyboard focus where it was, so the arrow keys still choose users.
    for (int i = 0; i < 3; ++i) {
        // The buttons are 100 pixels wide but spaced 99 apart, at x = 43, 142 and 241, so
        // neighbours overlap by one pixel.
        scheduleChooser[i] = place(new QPushButton(chooserTexts[i], page), 43 + 99 * i, 71, 100, 26);
        // The buttons are checkable; SwitchSchedule checks only the chosen one.
        scheduleChooser[i]->setCheckable(true);
        scheduleChooser[i]->setFocusPolicy(Qt::TabFocus);
    }
    for (int i = 0; i < 3; ++i) {
        // The buttons stack 32 pixels apart, at y = 126, 158 and 190.
        login[i] = place(new QRadioButton(loginTexts[i], page), 70, 126 + 32 * i, 244, 20);
        // Tab stops once in the group, at the selected button (the platform's stop is the group's first).
        login[i]->setFocusPolicy(Qt::NoFocus);
        // Connected with the button itself as the context, so each button's tab stop follows its
        // own checked state. The connection ends when that button is destroyed.
        connect(login[i], &QRadioButton::toggled, login[i],
                [button = login[i]](bool on) { button->setFocusPolicy(on ? Qt::TabFocus : Qt::NoFocus); });
    }
    // The default choice is "any time". connectControls has not run yet, so login_Action does not
    // run for this change; only the focus policy follows it.
    login[1]->setChecked(true);

    UptimeField = place(new TimeField(page), 94, 222, 90, 23);
    UptimeField->setHourMinute(6, UptimeField->minute());  // the field's Open
    TimeConnector = place(text(page, QStringLiteral("and")), 197, 222, 30, 20);
    NightfoldField = place(new TimeField(page), 232, 222, 90, 23);
    // Shown and hidden only by updateTimeRuleNote.
    TimeRuleNote = place(text(page, QStringLiteral("The end must be later than the start.")), 94, 246, 250, 18);
    TimeRuleNote->setToolTip(QStringLiteral("No minute lies between these times. For \"until midnight\", use 23:59."));
    TimeRuleNote->hide();

    // Initial caption only; LimitSlider_ValueChanged replaces it with limitCaption once the slider
    // changes.
    sliderfeedback = place(text(page, QStringLiteral("Daily limit: 3 hours"), false, Qt::AlignCenter), 39, 267, 298, 20);
    LimitSlider = place(new QSlider(Qt::Horizontal, page), 66, 293, 244, 16);
    LimitSlider->setRange(lowestSliderPosition, unlimitedSliderPosition);
    LimitSlider->setSingleStep(1);
    // PageUp, PageDown and clicks on the groove move 20 positions; the arrow keys move 1.
    LimitSlider->setPageStep(20);
    LimitSlider->setValue(3);
    LimitSlider->setFocusPolicy(Qt::TabFocus);

    activityStatic = place(text(page, QStringLiteral("This user has not logged in today."), false, Qt::AlignCenter), 20, 312, 344, 20);
    // Sits on the settings page at the same place as AuthenticateButton1 on the status page. The
    // Change callbacks in connectControls keep the two padlocks in step.
    AuthenticateButton2 = place(new AuthenticateButton(page), 331, 12, 33, 33);
}

void MainWin::buildStatusPage(QWidget* page)
{
    UserCanvas = place(pictureArea(page), 12, 12, 32, 32);
    UserCaption = place(nameCaption(page, QStringLiteral("User Name")), 53, 10, 76, 20);
    UserArrow = place(new PopupArrow(page), 127, 17, 10, 10);
    ActionCaption = place(text(page, QStringLiteral("Action in 00:00:00")), 53, 26, 270, 19);
    AuthenticateButton1 = place(new AuthenticateButton(page), 331, 12, 33, 33);
}

void MainWin::orderTabs()
{
    // The settings chain starts at the padlock. All three radio buttons are in the chain, but only
    // the checked one accepts focus, so Tab stops once in the group.
    const QList<QWidget*> settingsPage = {AuthenticateButton2, scheduleChooser[0], scheduleChooser[1], scheduleChooser[2],
                                          login[0],            login[1],           login[2],           UptimeField,
                                          NightfoldField,      LimitSlider};
    // Links each control to the one after it, so the ten controls give nine links.
    for (qsizetype i = 1; i < settingsPage.size(); ++i)
        QWidget::setTabOrder(settingsPage[i - 1], settingsPage[i]);
    // The status page has its own two-stop chain, separate from the settings page.
    QWidget::setTabOrder(UserArrow, AuthenticateButton1);
}

void MainWin::connectControls()
{
    connect(SettingsPanel, &QStackedWidget::currentChanged, this, [this] { untrapped([&] { SettingsPanel_Change(); }); });
    for (int i = 0; i < 3; ++i) {
        connect(scheduleChooser[i], &QPushButton::clicked, this, [this, i] { untrapped([&] { SwitchSchedule(i); }); });
        // toggled fires both for the button turning off and for the one turning on. Filtering on
        // `on` runs login_Action once per change, for the newly chosen index.
        connect(login[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                untrapped([&] { login_Action(i); });
        });
    }
    // A pair of times that allows no minute at all is refused as it is entered.
    UptimeField->setAcceptor([this](QTime from) {
        return Schedule::windowAllowsSomeMinute(from.hour(), from.minute(), NightfoldField->hour(), NightfoldField->minute());
    });
    NightfoldField->setAcceptor([this](QTime until) {
        return Schedule::windowAllowsSomeMinute(UptimeField->hour(), UptimeField->minute(), until.hour(), until.minute());
    });
    // Both fields share the same two reactions. A stored change marks the editor dirty and
    // re-evaluates the note.
    for (TimeField* field : {UptimeField, NightfoldField}) {
        connect(field, &TimeField::ValueChanged, this, [this] {
            makeDirty(true);
            updateTimeRuleNote();
        });
        // refusedNow shows the note at once, even when the held times still pass the check.
        connect(field, &TimeField::NotAccepted, this, [this] { updateTimeRuleNote(true); });
    }
    connect(LimitSlider, &QSlider::valueChanged, this, [this] { untrapped([&] { LimitSlider_ValueChanged(); }); });
    connect(CaptionTimer, &QTimer::timeout, this, &MainWin::CaptionTimer_Action);
    // The handler's result is discarded here; UserArrow_MouseDown returns false in every case.
    connect(UserArrow, &PopupArrow::MouseDown, this,
            [this](int x, int y) { untrappedOr(false, [&] { return UserArrow_MouseDown(x, y); }); });

    // Each padlock is paired with the other one, so a Change on either passes its twin to
    // AuthenticateButton_Change.
    const std::pair<AuthenticateButton*, AuthenticateButton*> pairs[] = {{AuthenticateButton1, AuthenticateButton2},
                                                                          {AuthenticateButton2, AuthenticateButton1}};
    for (const auto& [button, other] : pairs) {
        button->Authenticate = [this] { return untrappedOr(false, [&] { return AuthenticateButton_Authenticate(); }); };
        button->CancelChange = [this](bool) { return untrappedOr(false, [&] { return AuthenticateButton_CancelChange(); }); };
        // other is captured by value per pair, not by reference to the loop variable.
        button->Change = [this, other](bool locked) { untrapped([&] { AuthenticateButton_Change(other, locked); }); };
    }
}

// Set from code, the controls run their handlers as a user's change would:
// the dependent controls and the slider's caption follow.
void MainWin::showInEditor(const EditorValues& values)
{
    // The login choice goes in last, because login_Action calls updateTimeRuleNote, which reads
    // both time fields; those must already hold the new values.
    LimitSlider->setValue(values.sliderPosition);
    NightfoldField->setHourMinute(values.untilHour, values.untilMinute);
    UptimeField->setHourMinute(values.fromHour, values.fromMinute);
    // Even when the choice stays the same.
    if (login[values.login]->isChecked())
        untrapped([&] { login_Action(values.login); });
    else
        login[values.login]->setChecked(true);
}

EditorValues MainWin::editorValues() const
{
    EditorValues values;
    // No checked radio button reads as AnyTime.
    values.login = checkedIndex(login, EditorValues::AnyTime);
    values.sliderPosition = LimitSlider->value();
    // isEnabledTo(this) looks only at the slider and its ancestors below the window. A disabled
    // window therefore does not hide whether the slider itself is on.
    values.sliderEnabled = LimitSlider->isEnabledTo(this);
    values.fromHour = UptimeField->hour();
    values.fromMinute = UptimeField->minute();
    values.untilHour = NightfoldField->hour();
    values.untilMinute = NightfoldField->minute();
    // When no day button is checked the result is NoDay.
    values.day = checkedIndex(scheduleChooser, EditorValues::NoDay);
    return values;
}

