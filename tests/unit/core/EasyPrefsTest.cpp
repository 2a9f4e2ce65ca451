/*
 * Tests how EasyPrefs reads and writes named preferences kept in the parallel prefNames and
 * prefItems lists, which tests fill either directly or through the setters. Names match in any
 * case and the first matching entry wins.
 */
#include "model/EasyPrefs.h"
#include "tests/support/CoreFixture.h"

#include <gtest/gtest.h>
#include <limits>

using namespace EasyPrefs;

namespace {
class EasyPrefsTest : public CoreFixture {};

struct NumberCase {
    const char* stored;  // nullptr: no entry
    int defaultValue;
    int expected;
};

struct BooleanCase {
    const char* stored;
    bool defaultValue;
    bool expected;
};
}  // namespace

TEST_F(EasyPrefsTest, NumbersAreTheLeadingDecimalFractionDropped)
{
    const int max = std::numeric_limits<int>::max();
    // Text is read as a leading number: the fraction is cut toward zero, trailing text is ignored,
    // an exponent is applied ("1e3" gives 1000) and overflow is clamped to the int range;
    // unparsable or empty text gives 0, and the default is used only for a missing entry.
    const NumberCase cases[] = {
        {nullptr, 15, 15}, {"2.9", 0, 2},   {"-2.9", 0, -2}, {"abc", 7, 0},       {"", 7, 0},
        {" 10 minutes", 0, 10}, {"+3", 0, 3}, {".5", 9, 0},  {"1e3", 0, 1000},    {"4e", 0, 4},
        {"99999999999", 0, max}, {"-99999999999", 0, std::numeric_limits<int>::min()}, {"1e999", 0, max},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(missing)");
        // clear() starts each case with no stored entries, so a missing key really is missing.
        clear();
        if (c.stored)
            SetPrefString(PrefKeys::warnMinutes.name, QString::fromUtf8(c.stored));
        EXPECT_EQ(GetPrefNumber(PrefKeys::warnMinutes.name, c.defaultValue), c.expected);
    }
}

TEST_F(EasyPrefsTest, BooleansAreTrueOnlyForTheTextTrue)
{
    // Only "true" in any case reads as true; any other stored text is false even with a true
    // default, and a leading space already makes it fail.
    const BooleanCase cases[] = {
        {nullptr, true, true}, {nullptr, false, false}, {"TRUE", false, true}, {"true", false, true},
        {"yes", true, false},  {"1", true, false},      {" true", true, false}, {"", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(missing)");
        clear();
        if (c.stored)
            SetPrefString(PrefKeys::showWarning.name, QString::fromUtf8(c.stored));
        EXPECT_EQ(GetPrefBoolean(PrefKeys::showWarning.name, c.defaultValue), c.expected);
    }
}

TEST_F(EasyPrefsTest, NamesMatchWithoutRegardToCaseFirstEntryWinning)
{
    const QString sleep = PrefKeys::sleepOnLogOut.name;
    const QString size = QStringLiteral("Größe");
    const QString sizeInCapitals = QStringLiteral("GRÖßE");
    // Entries go in after slot 0, which later checks skip with mid(1); both spellings of the sleep
    // name are present, with "false" first.
    prefNames << sleep << sleep.toUpper() << size;
    prefItems << QStringLiteral("false") << QStringLiteral("true") << QStringLiteral("1");
    // The preferences window's spelling reaches the entry written by the other.
    EXPECT_FALSE(GetPrefBoolean(PrefKeys::sleepOnLogOutInPreferences));
    // The lookup name's non-ASCII capital matches the stored lowercase letter.
    EXPECT_EQ(GetPrefString(sizeInCapitals, {}), QStringLiteral("1"));

    // Setting changes the first match in place and keeps its spelling, while the uppercase
    // duplicate stays as it was.
    SetPrefBoolean(sleep.toLower(), true);
    EXPECT_EQ(prefNames.mid(1), QStringList({sleep, sleep.toUpper(), size}));
    EXPECT_EQ(prefItems.mid(1), QStringList({"true", "true", "1"}));
}

TEST_F(EasyPrefsTest, SettingKeepsThePositionAndNewNamesGoLast)
{
    SetPrefBoolean(PrefKeys::showWarning.name, true);
    SetPrefBoolean(PrefKeys::realWeekends.name, true);
    SetPrefBoolean(PrefKeys::showWarning.name, false);
    SetPrefString(PrefKeys::warnMinutes.name, QStringLiteral("10"));
    EXPECT_EQ(prefNames.mid(1), QStringList({PrefKeys::showWarning.name, PrefKeys::realWeekends.name, PrefKeys::warnMinutes.name}));
    EXPECT_EQ(prefItems.mid(1), QStringList({"false", "true", "10"}));
    // count() agrees with the entries after slot 0, so setting an existing name never adds a new
    // entry.
    EXPECT_EQ(count(), 3);
}

TEST_F(EasyPrefsTest, FileItemsAreAbsolutePathsAndNoneDeletes)
{
    const QString app = QStringLiteral("/Applications/Nightfold.app");
    // A missing entry gives back the default, even when that default is nullopt.
    EXPECT_EQ(GetPrefFolderItem(PrefKeys::appLocation.name, std::nullopt), std::nullopt);
    EXPECT_EQ(GetPrefFolderItem(PrefKeys::appLocation.name, app), app);

    SetPrefBoolean(PrefKeys::showUsers.name, true);
    SetPrefFolderItem(PrefKeys::appLocation.name, app);
    SetPrefBoolean(PrefKeys::useSwitching.name, false);
    EXPECT_EQ(GetPrefFolderItem(PrefKeys::appLocation.name.toUpper(), std::nullopt), app);
    EXPECT_EQ(GetPrefString(PrefKeys::appLocation.name, {}), app);

    SetPrefString(PrefKeys::appLocation.name, QString());
    EXPECT_EQ(GetPrefFolderItem(PrefKeys::appLocation.name, app), std::nullopt);  // empty text is none

    // Setting nullopt deletes the entry and the rest keep their order; deleting an absent name
    // changes nothing.
    SetPrefFolderItem(PrefKeys::appLocation.name, std::nullopt);
    EXPECT_EQ(prefNames.mid(1), QStringList({PrefKeys::showUsers.name, PrefKeys::useSwitching.name}));
    EXPECT_EQ(prefItems.mid(1), QStringList({"true", "false"}));
    DeletePref(QStringLiteral("notThere"));
    EXPECT_EQ(count(), 2);
}
