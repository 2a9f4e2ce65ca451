#pragma once

#include <QDate>
#include <QString>
#include <QTime>
#include <optional>

class Schedule;

// One day type's rules as a scenario gives them to a managed user.
struct Rules {
    std::optional<QTime> lockAt{};       // use ends (the time rule)
    std::optional<QTime> openAt{};       // use may begin again
    std::optional<double> dailyHours{};  // the usage limit
    QString action = QStringLiteral("Log Out");
};

// The schedule holding those rules on that day.
void applyRules(Schedule& schedule, const Rules& rules, const QDate& day);
