/*
 * Tests the TimeField control by typing into it with QTest key events, the way a person would. The
 * fixture puts the field and a neighbouring line edit in a column, sets 7:30, shows and activates
 * the window and gives the field focus, because keys reach only a focused field in an active
 * window. prepare() moves the cursor or selects everything before typing, and finish() ends the
 * entry with Return or Tab. An accepted entry sets time() and the shown H:mm text without Refused;
 * a rejected one emits Refused and keeps the old time. Up and Down step the part under the cursor.
 */
#include "settings_app/controls/TimeField.h"
#include "tests/support/QStringPrinter.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace {
// A field showing 7:30 with a neighbour for Tab to go to, typed into as a person types.
class TimeFieldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window.get());
        field = new TimeField(window.get());
        neighbour = new QLineEdit(window.get());
        column->addWidget(field);
        column->addWidget(neighbour);
        field->setHourMinute(7, 30);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        field->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(field->hasFocus());
    }

    // The inner line edit is the first QLineEdit child of the field; the neighbour is a child of
    // the window, not of the field, so it is never found here.
    QString shown() const { return field->findChild<QLineEdit*>()->text(); }

    std::unique_ptr<QWidget> window;
    TimeField* field = nullptr;
    QLineEdit* neighbour = nullptr;
};

enum class Before { SelectAll, Home, End, Nothing };
enum class Ending { Return, Tab };

void prepare(TimeField* field, Before before)
{
    switch (before) {
    case Before::SelectAll:
        // Returning keyClick's void result is allowed in a void function and ends the case.
        return QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    case Before::Home:
        return QTest::keyClick(field, Qt::Key_Home);
    case Before::End:
        return QTest::keyClick(field, Qt::Key_End);
    case Before::Nothing:
        return;
    }
}

void finish(TimeField* field, Ending ending) { QTest::keyClick(field, ending == Ending::Return ? Qt::Key_Return : Qt::Key_Tab); }

TEST_F(TimeFieldTest, WhateverIsTypedThatReadsAsATimeBecomesThatTime)
{
    struct Case {
        Before before;
        const char* typed;
        Ending ending;
        QTime time;
    };
    // Among the accepted forms: "815" reads as 8:15, "8.15" uses a dot, and "9 pm" becomes 21:00.
    const Case cases[] = {
        {Before::SelectAll, "8:15", Ending::Return, QTime(8, 15)}, {Before::Home, "21:05", Ending::Return, QTime(21, 5)},
        {Before::End, "08:15", Ending::Tab, QTime(8, 15)},         {Before::Nothing, "815", Ending::Return, QTime(8, 15)},
        {Before::Home, "8.15", Ending::Tab, QTime(8, 15)},         {Before::SelectAll, "20:05", Ending::Tab, QTime(20, 5)},
        {Before::End, "9 pm", Ending::Return, QTime(21, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each case resets to 7:30 and refocuses the field, since a Tab in the previous case moved
        // focus to the neighbour.
        field->setHourMinute(7, 30);
        field->setFocus(Qt::MouseFocusReason);
        QSignalSpy refused(field, &TimeField::Refused);
        prepare(field, c.before);
        QTest::keyClicks(field, QString::fromUtf8(c.typed));
        finish(field, c.ending);
        EXPECT_EQ(field->time(), c.time);
        // H:mm drops the hour's leading zero, so "08:15" shows as "8:15" while 21:05 shows as
        // "21:05".
        EXPECT_EQ(shown(), c.time.toString(QStringLiteral("H:mm")));
        EXPECT_EQ(refused.count(), 0);
    }
}

TEST_F(TimeFieldTest, AnythingElseIsRefusedWithABeepAndTheOldTimeStays)
{
    struct Case {
        const char* typed;
        Ending ending;
    };
    // Refused cases: hour 25, minute 75, a one-digit minute in "21:0", and text without digits.
    for (const Case& c : {Case{"25:00", Ending::Return}, Case{"8:75", Ending::Tab}, Case{"21:0", Ending::Return},
                          Case{"x", Ending::Return}, Case{"pm", Ending::Tab}}) {
        SCOPED_TRACE(c.typed);
        field->setHourMinute(7, 30);
        field->setFocus(Qt::MouseFocusReason);
        QSignalSpy refused(field, &TimeField::Refused);
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, QString::fromUtf8(c.typed));
        finish(field, c.ending);
        EXPECT_EQ(field->time(), QTime(7, 30));
        EXPECT_EQ(shown(), "7:30");
        // At least one Refused is required, so a field that emits it more than once still passes.
        EXPECT_GE(refused.count(), 1);
    }
}

TEST_F(TimeFieldTest, AChangeIsHeardWhileTypingAndTheArrowKeysStepTheCursorsPart)
{
    QSignalSpy changed(field, &TimeField::ValueChanged);
    QTest::keyClicks(field, QStringLiteral("9:45"));
    EXPECT_EQ(field->time(), QTime(9, 45));  // no Return yet: a save now keeps it
    EXPECT_FALSE(changed.isEmpty());
    // Return commits the typed time before the arrow-key checks.
    QTest::keyClick(field, Qt::Key_Return);

    QTest::keyClick(field, Qt::Key_Home);
    // Home places the cursor in the hour, so Up turns 9:45 into 10:45.
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(field->time(), QTime(10, 45));
    QTest::keyClick(field, Qt::Key_End);
    // End places the cursor in the minutes, so Up gives 10:46 and the two Downs then give 10:44.
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(field->time(), QTime(10, 46));
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_EQ(field->time(), QTime(10, 44));
    EXPECT_EQ(shown(), "10:44");
}
}  // namespace
