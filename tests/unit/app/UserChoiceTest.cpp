/*
 * Drives UserChoice::byArrowKey against users placed in Globals::Users: given a key code and the
 * current user's name, it returns the index to choose and whether the key was handled, or nothing
 * at all.
 */
#include "model/Globals.h"
#include "model/NightfoldUser.h"
#include "settings_app/app/UserChoice.h"
#include "tests/support/CoreFixture.h"

namespace {
class UserChoiceTest : public CoreFixture {
protected:
    void addUsers(const QStringList& names)
    {
        for (const QString& name : names) {
            auto user = std::make_shared<NightfoldUser>();
            user->Name = name;
            Globals::Users.append(user);
        }
    }
};

TEST_F(UserChoiceTest, ArrowKeysChooseTheNeighbourAndWrapRound)
{
    addUsers({"alice", "bob", "carol"});
    struct Case {
        ushort key;
        const char* current;
        int index;
        bool handled;
    };
    // Expected indices count alice as 1: codes 28 and 31 step back and 29 and 30 step forward, and
    // stepping past either end, or from a name not in the list, lands on the far end and reports
    // unhandled.
    const Case cases[] = {
        {28, "bob", 1, true},   {31, "carol", 2, true}, {28, "alice", 3, false}, {31, "dave", 3, false},
        {29, "alice", 2, true}, {30, "bob", 3, true},   {29, "carol", 1, false}, {30, "dave", 1, false},
        {28, "BOB", 1, true},  // names match in any case
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " from " << c.current);
        const auto step = UserChoice::byArrowKey(QChar(c.key), QString::fromLatin1(c.current));
        ASSERT_TRUE(step.has_value());
        EXPECT_EQ(step->index, c.index);
        EXPECT_EQ(step->handled, c.handled);
    }
}

TEST_F(UserChoiceTest, OtherKeysAndNoUsersChooseNothing)
{
    EXPECT_FALSE(UserChoice::byArrowKey(QChar(28), "bob").has_value());
    addUsers({"bob"});
    EXPECT_FALSE(UserChoice::byArrowKey(QChar(u'a'), "bob").has_value());
    EXPECT_FALSE(UserChoice::byArrowKey(QChar(27), "bob").has_value());
    // With a single user, stepping forward wraps round to that same user as index 1, still
    // unhandled.
    const auto step = UserChoice::byArrowKey(QChar(29), "bob");
    ASSERT_TRUE(step.has_value());
    EXPECT_EQ(step->index, 1);
    EXPECT_FALSE(step->handled);
}
}  // namespace
