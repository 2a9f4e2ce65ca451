// Rules whose time window can never be met ("between 22:00 and 6:00") keep
// the account locked all day. The pass says so in the log under the user's
// name: once a day for each such rule set, and again when its times change,
// never once a minute.
#include "tests/scenario/ScenarioFixture.h"

namespace {
const QString kWeekdayNotice = QStringLiteral(
    "The rules for \"bob\" on weekdays allow no minute at all (from 22:00 until 6:00: the end must be later than the start); "
    "the account stays locked all day.");

Lines notices(const SimulatedPass::Outcome& outcome) { return matching(outcome.logLines, QStringLiteral("allow no minute")); }

Lines with(const Lines& lines, const char* part)
{
    Lines found;
    for (const std::string& line : lines) {
        if (line.find(part) != std::string::npos)
            found.push_back(line);
    }
    return found;
}

std::string at(const char* time, const QString& message) { return std::string(time) + ' ' + message.toStdString(); }
}  // namespace

using UnmetRulesScenario = ScenarioFixture;

TEST_F(UnmetRulesScenario, RulesThatAllowNoMinuteAreLoggedOnceADayAndAgainWhenTheyChange)
{
    setUpMachine([](SimulatedMachine& m) {
        m.addAccount(QStringLiteral("bob"), QStringLiteral("Bob Smith"));
        m.addAccount(QStringLiteral("carol"), QStringLiteral("Carol"));
        m.addAccount(QStringLiteral("alice"), QStringLiteral("Alice Admin"));
        m.addAdmin(QStringLiteral("alice"));
    });
    const Rules overnight{QTime(6, 0), QTime(22, 0)};
    writeSettings({{QStringLiteral("bob"), overnight},
                   {QStringLiteral("carol"), eveningRules()},
                   // An administrator's rules are never enforced: nothing to say.
                   {QStringLiteral("alice"), overnight}});

    const SimulatedPass::Outcome evening1 = runMinutes(evening(20, 40), evening(20, 50));
    EXPECT_EQ(matching(evening1.logLines, QStringLiteral("allow no minute")).size(), 2u) << "weekdays and weekends, once each";
    EXPECT_EQ(with(logMessages(evening1), "on weekdays"), Lines{at("20:40:00", kWeekdayNotice)});
    EXPECT_EQ(with(logMessages(evening1), "on weekends").size(), 1u);
    EXPECT_EQ(with(notices(evening1), "\"carol\""), Lines{});
    EXPECT_EQ(with(notices(evening1), "\"alice\""), Lines{});

    // "Until midnight" written as 0:00 is no better; the changed rule set is told at once.
    writeSettings({{QStringLiteral("bob"), Rules{QTime(0, 0), QTime(7, 0)}}, {QStringLiteral("carol"), eveningRules()}},
                  {}, evening(20, 55));
    const SimulatedPass::Outcome evening2 = runMinutes(evening(20, 56), evening(21, 10));
    EXPECT_EQ(with(logMessages(evening2), "on weekdays"),
              Lines{"20:56:00 The rules for \"bob\" on weekdays allow no minute at all (from 7:00 until 0:00: the end must be "
                    "later than the start); the account stays locked all day."});
    EXPECT_EQ(notices(evening2).size(), 2u);

    // A new day: told once more, at its first pass.
    const SimulatedPass::Outcome nextDay = runMinutes(morning(0, 0), morning(0, 10));
    EXPECT_EQ(with(logMessages(nextDay), "on weekdays").size(), 1u);
    EXPECT_EQ(with(logMessages(nextDay), "on weekdays").front().substr(0, 8), "00:00:00");
    EXPECT_EQ(notices(nextDay).size(), 2u);
}
