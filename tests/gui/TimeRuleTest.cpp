// "Between" times that allow no minute at all are refused as they are
// entered: a beep, a short note beside the fields, the time from before kept.
#include "tests/gui/MainWinFixture.h"

#include "settings_app/controls/TimeField.h"

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

namespace {
QString shown(const TimeField* field) { return QStringLiteral("%1:%2").arg(field->hour()).arg(field->minute(), 2, 10, QLatin1Char('0')); }

void enter(TimeField* field, const char* typed)
{
    field->setFocus();
    QTest::keyClicks(field, QString::fromLatin1(typed));
    QTest::keyClick(field, Qt::Key_Return);
}
}  // namespace

using TimeRuleTest = MainWinFixture;

TEST_F(TimeRuleTest, TimesThatAllowNoMinuteAreRefusedAsTheyAreEntered)
{
    writeSettings([] {
        const Rules daytime{.from = QTime(7, 0), .until = QTime(21, 0)};
        daytime.applyTo(*user(QStringLiteral("bob"))->Weekdays);
        daytime.applyTo(*user(QStringLiteral("bob"))->Weekends);
    });
    MainWin* window = openWindow();
    unlock(window);
    show(window, QStringLiteral("bob"));
    ASSERT_TRUE(window->login[2]->isChecked());
    EXPECT_FALSE(window->TimeRuleNote->isVisibleTo(window));

    struct Case {
        const char* entry;
        bool until;  // into the end field, else the start field
        const char* from;
        const char* untilShown;
        bool refused;
    };
    const Case cases[] = {
        {"0:00", true, "7:00", "21:00", true},   // "until midnight" as 0:00
        {"6:00", true, "7:00", "21:00", true},   // before the start
        {"7:00", true, "7:00", "21:00", true},   // no minute between equal times
        {"22:00", false, "7:00", "21:00", true}, // "from 22:00" with the end at 21:00
        {"23:59", true, "7:00", "23:59", false},
        {"22:00", false, "22:00", "23:59", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.until ? "until " : "from ") + c.entry);
        TimeField* field = c.until ? window->NightfoldField : window->UptimeField;
        QSignalSpy refusals(field, &TimeField::NotAccepted);
        enter(field, c.entry);
        EXPECT_EQ(refusals.count(), c.refused ? 1 : 0);
        EXPECT_EQ(shown(window->UptimeField), QString::fromLatin1(c.from));
        EXPECT_EQ(shown(window->NightfoldField), QString::fromLatin1(c.untilShown));
        EXPECT_EQ(window->TimeRuleNote->isVisibleTo(window), c.refused);
    }

    // A step that would leave no minute is refused too: 23:59 an hour on is 0:59.
    window->NightfoldField->findChild<QLineEdit*>()->setCursorPosition(0);
    QSignalSpy stepRefusals(window->NightfoldField, &TimeField::NotAccepted);
    window->NightfoldField->stepBy(1);
    EXPECT_EQ(stepRefusals.count(), 1);
    EXPECT_EQ(shown(window->NightfoldField), "23:59");

    ModalAnswers answers({pressButton("Save")});
    lock(window);
    EXPECT_EQ(answers.unanswered(), 0);
    const auto& weekdays = stored(QStringLiteral("bob")).Weekdays;
    EXPECT_EQ(weekdays.Uptime.timeText(), "22:00:00");
    EXPECT_EQ(weekdays.Nightfold.timeText(), "23:59:00");
}

TEST_F(TimeRuleTest, StoredTimesThatAllowNoMinuteShowTheNoteOnlyWithBetween)
{
    writeSettings([] {
        const Rules overnight{.from = QTime(22, 0), .until = QTime(6, 0)};
        overnight.applyTo(*user(QStringLiteral("bob"))->Weekdays);
        overnight.applyTo(*user(QStringLiteral("bob"))->Weekends);
    });
    MainWin* window = openWindow();
    unlock(window);
    show(window, QStringLiteral("bob"));
    ASSERT_TRUE(window->login[2]->isChecked());
    EXPECT_TRUE(window->TimeRuleNote->isVisibleTo(window));
    window->login[1]->click();
    EXPECT_FALSE(window->TimeRuleNote->isVisibleTo(window));
    window->login[2]->click();
    EXPECT_TRUE(window->TimeRuleNote->isVisibleTo(window));
    // Mending the end makes the pair good.
    enter(window->NightfoldField, "23:00");
    EXPECT_EQ(shown(window->NightfoldField), "23:00");
    EXPECT_FALSE(window->TimeRuleNote->isVisibleTo(window));
}
