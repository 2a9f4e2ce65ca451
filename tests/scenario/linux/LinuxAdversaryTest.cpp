// The managed user against the agent on a Linux desktop: each way he uses the
// computer away from seat0's desktop, or tells logind that nobody is there,
// and each account named like his. The real pass, one a minute.
#include "tests/scenario/linux/LinuxEveningFixture.h"

namespace {
// Six minutes a day.
const Rules kSixMinutes{.dailyHours = 0.1};

struct Attack {
    const char* name;
    QList<MockSession> sessions;
};
// ctest lists an attack by its name, not its bytes.
void PrintTo(const Attack& attack, std::ostream* os) { *os << attack.name; }

const MockSession kGreeter{.id = "c1", .uid = 120, .user = "lightdm", .sessionClass = "greeter"};

std::vector<Attack> attacks()
{
    return {
        {"her_desktop_locked_by_her_own_SetLockedHint", {{.id = "2", .uid = kCarol, .user = "carol", .lockedHint = true}}},
        {"a_text_console_in_front", {{.id = "3", .uid = kCarol, .user = "carol", .type = "tty", .tty = "tty3"}}},
        {"ssh_with_the_greeter_in_front",
         {kGreeter, {.id = "4", .seat = "", .uid = kCarol, .user = "carol", .active = false, .type = "tty", .remote = true}}},
        {"a_remote_desktop_with_the_greeter_in_front",
         {kGreeter, {.id = "5", .seat = "", .uid = kCarol, .user = "carol", .active = false, .remote = true}}},
        {"a_second_seat_with_the_greeter_on_seat0",
         {kGreeter, {.id = "6", .seat = "seat1", .uid = kCarol, .user = "carol", .type = "wayland"}}},
    };
}
}  // namespace

class LinuxAdversary : public LinuxEvening, public ::testing::WithParamInterface<Attack> {};

// Her minutes count whatever is in front, and at her limit the session ends.
TEST_P(LinuxAdversary, UseAwayFromSeat0sDesktopCountsAndEndsAtTheLimit)
{
    for (const MockSession& session : GetParam().sessions)
        addSession(session);
    writeSettings({{"carol", kSixMinutes}});
    runMinutes(evening(20, 40), evening(20, 50));
    EXPECT_TRUE(locked("carol")) << hostLog.join('\n').toStdString();
    EXPECT_EQ(terminated(), QList<uint>{kCarol});
}

INSTANTIATE_TEST_SUITE_P(Table, LinuxAdversary, ::testing::ValuesIn(attacks()),
                         [](const ::testing::TestParamInfo<Attack>& info) { return std::string(info.param.name); });

// Three sessions at once count one minute a minute; a desktop switched to the
// background (fast user switching) counts none.
TEST_F(LinuxEvening, OneMinuteAMinuteHoweverManySessionsAndNoneInTheBackground)
{
    addSession({.id = "2", .uid = kCarol, .user = "carol"});
    addSession({.id = "4", .seat = "", .uid = kCarol, .user = "carol", .active = false, .type = "tty", .remote = true});
    addSession({.id = "5", .seat = "", .uid = kCarol, .user = "carol", .active = false, .remote = true});
    writeSettings({{"carol", kSixMinutes}, {"dave", kSixMinutes}});
    addSession({.id = "7", .uid = 1002, .user = "dave", .active = false});
    runMinutes(evening(20, 40), evening(20, 44));
    EXPECT_FALSE(locked("carol")) << "five minutes of six";
    runMinutes(evening(20, 45), evening(20, 46));
    EXPECT_TRUE(locked("carol"));
    EXPECT_FALSE(locked("dave")) << "his desktop was never in front";
}

// student1a has rules and is not logged in; student1b, at the desktop, has none.
TEST_F(LinuxEvening, ASiblingWhoseNameBeginsAlikeIsNeverLoggedOut)
{
    linuxRoot.write("/etc/passwd", kPasswd + "student1a:x:1005:1005:A:/home/a:/bin/bash\nstudent1b:x:1006:1006:B:/home/b:/bin/bash\n");
    linuxRoot.write("/etc/shadow", kShadow + "student1a:$6$salt$a:19000:0:99999:7:::\nstudent1b:$6$salt$b:19000:0:99999:7:::\n", 0640);
    linuxRoot.write("/etc/group", kGroup + "student1a:x:1005:\nstudent1b:x:1006:\n");
    addSession({.id = "2", .uid = 1006, .user = "student1b"});
    writeSettings({{"student1a", kEvening}});
    runMinutes(evening(20, 59), evening(21, 1));
    EXPECT_TRUE(locked("student1a"));
    EXPECT_FALSE(locked("student1b"));
    EXPECT_TRUE(terminated().isEmpty()) << hostLog.join('\n').toStdString();
}
