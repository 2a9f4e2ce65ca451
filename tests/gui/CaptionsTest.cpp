/*
 * Checks the main window's caption lines on a fixed clock: the log-out countdown to the end of the
 * allowed hours, the earlier of the daily limit and that end, the lines shown for another user,
 * for a locked-out user and for the administrator, and the fitting of the name caption and its
 * arrow. Each test sets the clock and writes the settings before it opens a window, so the first
 * caption is computed under those conditions. Cases that need fresh settings delete their window
 * and open a new one.
 */
#include "tests/gui/MainWinFixture.h"

#include "settings_app/controls/PopupArrow.h"

#include <QFontMetrics>
#include <QLabel>

using CaptionsTest = MainWinFixture;

namespace {
// A Wednesday: no weekend rule borrowed, the weekday schedule in force.
LocalDateTime wednesdayAt(int hour, int minute, int second = 0) { return LocalDateTime::fromParts(2026, 12, 9, hour, minute, second); }
}  // namespace

TEST_F(CaptionsTest, CountsDownToTheEndOfTheAllowedHours)
{
    // The clock is set before the window opens, and bob is expected to be the user at the desktop.
    clock.set(wednesdayAt(12, 0));
    // Bob may use the desktop on weekdays from 07:00 until 21:00.
    writeSettings([] { Rules{.from = QTime(7, 0), .until = QTime(21, 0)}.applyTo(*user("bob")->Weekdays); });
    MainWin* window = openWindow();
    ASSERT_TRUE(user("bob")->isCurrent);

    struct Case {
        LocalDateTime now;
        QString line;
    };
    // At 20:59:30 thirty seconds remain. At 21:00:10 the rules line shows. From 21:01 the
    // countdown runs to 21:00 the next day (23:59:00). At 06:00, before the 07:00 start, it runs
    // to 21:00 the same day (15 hours).
    const Case cases[] = {
        {wednesdayAt(20, 59, 30), "Log Out in 00:00:30"},
        {wednesdayAt(21, 0, 0), "Log Out in 00:00:00"},
        {wednesdayAt(21, 0, 10), "Restrictions for Weekdays."},
        {wednesdayAt(21, 1, 0), "Log Out in 23:59:00"},
        {wednesdayAt(6, 0, 0), "Log Out in 15:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now.toText().toStdString());
        clock.set(c.now);
        // The caption's update is called directly, so no case waits for the timer.
        window->CaptionTimer_Action();
        EXPECT_EQ(window->ActionCaption->text(), c.line);
    }
}

TEST_F(CaptionsTest, TheEarlierOfDailyLimitAndEndOfHoursWins)
{
    struct Case {
        double limit;
        int minutesUsed;
        QString line;
    };
    // At 17:00 with hours ending at 21:00, four hours remain. A 1.5-hour limit unused gives 1:30,
    // and with 30 minutes used it gives 1:00. A 5-hour limit loses to the four hours.
    const Case cases[] = {
        {1.5, 0, "Log Out in 01:30:00"},
        {1.5, 30, "Log Out in 01:00:00"},
        {5, 0, "Log Out in 04:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        clock.set(wednesdayAt(17, 0));
        writeSettings([&] {
            Rules{.until = QTime(21, 0), .limit = c.limit, .limitOn = true}.applyTo(*user("bob")->Weekdays);
            user("bob")->activeMinutes = c.minutesUsed;
            // activeDay is set to 9, the day of the month of the test date.
            user("bob")->activeDay = 9;
        });
        MainWin* window = openWindow();
        EXPECT_EQ(window->ActionCaption->text(), c.line);
        // Each case deletes its window so the next one opens with that case's settings.
        delete window;
    }
}

TEST_F(CaptionsTest, OthersSeeWhatTheirRulesSay)
{
    struct Case {
        const char* name;
        Rules weekdays;
        QString line;
    };
    const Case cases[] = {
        {"carol", {.until = QTime(21, 0)}, "Restrictions for Weekdays."},  // not the user at the desktop
        {"bob", {.forceLock = true}, "Restrictions for Weekdays."},        // may not log in today
        {"carol", {}, "No restrictions in effect now."},
        {"alice", {}, "Admin user: No restrictions"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clock.set(wednesdayAt(20, 0));
        writeSettings([&] { c.weekdays.applyTo(*user(c.name)->Weekdays); });
        MainWin* window = openWindow();
        show(window, c.name);
        EXPECT_EQ(window->ActionCaption->text(), c.line);
        delete window;
    }
}

TEST_F(CaptionsTest, TheNameCaptionFitsTheNameAndTheArrowFollowsIt)
{
    machine.addAccount(QStringLiteral("dave"), QStringLiteral("David Montgomery"));
    writeSettings();
    MainWin* window = openWindow();
    for (const QString name : {"dave", "carol"}) {
        show(window, name);
        const QString realName = user(name)->RealName;
        // The caption is expected to be exactly the name's width plus 5 pixels, with the arrow 5
        // pixels past its end.
        const int width = QFontMetrics(window->UserCaption->font()).horizontalAdvance(realName) + 5;
        EXPECT_EQ(window->UserCaption->text(), realName);
        // A name that fits gets no tooltip.
        EXPECT_EQ(window->UserCaption->toolTip(), "");
        EXPECT_EQ(window->UserCaption->width(), width);
        EXPECT_EQ(window->UserArrow->x(), window->UserCaption->x() + width + 5);
    }
}

// A name too long for its place is cut with "…" and shown whole as a tooltip,
// on both pages; on the status page the arrow stays clear of the padlock.
TEST_F(CaptionsTest, ALongNameIsCutWithAnEllipsisAndShownWholeAsATooltip)
{
    const QString longName = QStringLiteral("Maximiliane Alexandra Featherstonehaugh-Wolfeschlegelsteinhausen");
    machine.addAccount(QStringLiteral("max"), longName);
    writeSettings();
    MainWin* window = openWindow();
    show(window, "max");
    // The same cut applies to both the user caption and the settings-page caption.
    for (const QLabel* caption : {static_cast<QLabel*>(window->UserCaption), static_cast<QLabel*>(window->SettingsStatic)}) {
        EXPECT_TRUE(caption->text().endsWith(QChar(0x2026))) << caption->text().toStdString();
        // With the ellipsis dropped, what is left must be the start of the full name.
        EXPECT_TRUE(longName.startsWith(caption->text().chopped(1)));
        EXPECT_LE(QFontMetrics(caption->font()).horizontalAdvance(caption->text()), caption->width());
        EXPECT_EQ(caption->toolTip(), longName);
    }
    EXPECT_EQ(window->UserArrow->x(), window->UserCaption->x() + window->UserCaption->width() + 5);
    // The arrow's right edge plus 5 pixels must not reach the padlock's left edge.
    EXPECT_LE(window->UserArrow->geometry().right() + 5, window->AuthenticateButton1->x());
}
