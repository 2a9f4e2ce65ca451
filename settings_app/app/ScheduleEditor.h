#pragma once

#include <QString>
#include <memory>

class NightfoldUser;
class Schedule;

// What the main window's rule editor holds, free of its widgets.
struct EditorValues {
    enum Login { DontAllow = 0, AnyTime = 1, Between = 2 };
    enum Day { NoDay = -1, Today = 0, Weekdays = 1, Weekends = 2 };
    static constexpr int lowestSliderPosition = 1;
    // A slider position p is a daily limit of p / 2 hours; the highest means none.
    static constexpr int unlimitedSliderPosition = 48;

    int login = AnyTime;
    int sliderPosition = unlimitedSliderPosition;
    bool sliderEnabled = true;
    int fromHour = 0;  // the allowed period runs from here ...
    int fromMinute = 0;
    int untilHour = 23;  // ... to here
    int untilMinute = 59;
    int day = NoDay;  // the schedule toggle that is down
};

// Between a user's schedules and the rule editor: which schedule it shows,
// what its controls show for one, and how edited values become one.
class ScheduleEditor {
public:
    // The day a user is shown on first: the custom day when there is one,
    // else the weekend or weekday rules of today.
    static int firstDay(const NightfoldUser& user);
    // The user's schedule for a day; today's is brought up to date first.
    static std::shared_ptr<Schedule> scheduleFor(NightfoldUser& user, int day);

    // The controls for a standard user's schedule; "between" wins over
    // "don't allow" when both are set.
    static EditorValues shown(const Schedule& schedule);
    // Zero, negative or not a number: no limit. Truncated toward zero, kept on the slider.
    static int sliderPosition(double maxUsage);
    // The caption over the slider.
    static QString limitCaption(int sliderPosition);

    // Edited values into schedule, which belongs to owner. Editing the rules
    // in force today carries them into today's copy when that copy is still
    // what this editor wrote last (lastUser names whose schedule that was).
    static void apply(const EditorValues& edited, Schedule& schedule, NightfoldUser& owner, QString& lastUser);

    // Every user's schedules into the settings file; false when the system
    // refused the write.
    static bool writeSettingsFile();

private:
    static bool useSwitching();
};
