/*
 * Tests the settings file's reader and writer against bytes built by hand with the fixture's
 * encoders. Most tests write a file and run Methods::ReadPrefs to load preferences and users. They
 * then inspect EasyPrefs and Globals::Users, call Methods::SaveSettings, and compare the bytes
 * written. newProcess between steps clears process-wide state, so the next read sees only the
 * file. Damage checks share one pattern: settingsFileDamaged turns true, a report tagged
 * Methods.ReadPrefs appears, what came before the damage is kept, and the next save keeps the
 * damaged file aside and writes a sound one.
 */
#include "model/EasyPrefs.h"
#include "model/Globals.h"
#include "model/NightfoldUser.h"
#include "model/Program.h"
#include "model/Schedule.h"
#include "model/SettingsFile.h"
#include "model/SettingsLayout.h"
#include "log/RuntimeError.h"
#include "platform/SystemPaths.h"
#include "tests/unit/core/SettingsFileFixture.h"

#include <QDir>
#include <QFile>
#include <cmath>
#include <csignal>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <sys/resource.h>

using SettingsFileTest = SettingsFileFixture;

TEST_F(SettingsFileTest, EmptyStateIsSixteenZeroBytesAndReadsBackEmpty)
{
    accounts.clear();
    // With no accounts and no preferences, the file is just the two counts, each a zero number of
    // eight zero bytes.
    ASSERT_TRUE(Methods::SaveSettings(true));
    EXPECT_EQ(settings(), QByteArray(16, '\0'));

    // bob is now listed but has no record in the file: he gets fresh state, and the empty file
    // does not count as damage.
    accounts = {QStringLiteral("bob")};
    newProcess();
    Methods::ReadPrefs();
    EXPECT_EQ(EasyPrefs::count(), 0);
    ASSERT_EQ(Globals::userCount(), 1);
    EXPECT_EQ(Globals::Users[1]->activeMinutes, 0);
    EXPECT_FALSE(Methods::settingsFileDamaged());
}

TEST_F(SettingsFileTest, OnePreferenceEntryIs31Bytes)
{
    accounts.clear();
    EasyPrefs::SetPrefBoolean(PrefKeys::showWarning.name, true);
    ASSERT_TRUE(Methods::SaveSettings(true));
    // Preference count, name length, name, value length and value, then the zero user count.
    const QByteArray expected = QByteArray::fromHex("3ff0000000000000" "4026000000000000") + "showWarning"
        + QByteArray::fromHex("4010000000000000") + "true" + QByteArray(8, '\0');
    EXPECT_EQ(settings(), expected);
    // The entry itself is 8 + 11 + 8 + 4 = 31 bytes; the 16 left over are the two counts.
    EXPECT_EQ(expected.size() - 16, 31);
}

TEST_F(SettingsFileTest, UserRecordIsByteExact)
{
    accounts = {QStringLiteral("bob")};
    Methods::ReadPrefs();
    auto bob = user(QStringLiteral("bob"));
    ASSERT_TRUE(bob);
    bob->activeMinutes = 90;
    bob->activeDay = 11;
    Schedule& weekdays = *bob->Weekdays;
    weekdays.Action = QStringLiteral("Log Out");
    weekdays.Enabled = weekdays.forceLock = weekdays.NightfoldOn = weekdays.MaxOn = true;
    weekdays.Nightfold = LocalDateTime::fromStoredSeconds(k2100);
    weekdays.Uptime = LocalDateTime::fromParts(2026, 12, 11, 7, 0);  // off: written as 0
    weekdays.MaxUsage = 2.5;
    Schedule& today = *bob->Today;
    today.Action = QStringLiteral("Schlafen ✓");  // lengths are UTF-8 bytes
    today.Modified = today.UptimeOn = true;
    today.Uptime = LocalDateTime::fromStoredSeconds(k2100 - 3600);
    today.Today = LocalDateTime::fromParts(2026, 12, 1);  // saving stamps it with now
    EasyPrefs::SetPrefString(PrefKeys::appLocation.name, QStringLiteral("/Applications/Nightföld.app"));
    ASSERT_TRUE(Methods::SaveSettings(true));

    const QByteArray todayRecord =
        scheduleRecord({.action = "Schlafen \xe2\x9c\x93", .modified = true, .uptimeOn = true, .uptime = k2100 - 3600, .today = kNoon});
    const QByteArray weekdaysRecord = scheduleRecord(
        {.action = "Log Out", .enabled = true, .forceLock = true, .nightfoldOn = true, .nightfold = k2100, .maxOn = true, .maxUsage = 2.5});
    // 46 fixed bytes plus the action: 7 for Log Out, and 12 for Schlafen ✓, whose check mark takes
    // three bytes.
    EXPECT_EQ(weekdaysRecord.size(), 46 + 7);
    EXPECT_EQ(todayRecord.size(), 46 + 12);
    // Only appLocation was set, hence the preference count of 1; weekends was never touched and is
    // the all-off record.
    const QByteArray expected = num(1) + text("appLocation") + text("/Applications/Nightf\xc3\xb6ld.app") + num(1) + text("bob")
        + num(90) + byte(11) + todayRecord + weekdaysRecord + scheduleRecord({});
    EXPECT_EQ(settings(), expected);
}

TEST_F(SettingsFileTest, RoundTripKeepsUsageSchedulesAndPreferences)
{
    // dave gets only a weekend flag, so a third, mostly default record must survive too.
    accounts << QStringLiteral("dave");
    Methods::ReadPrefs();
    ASSERT_EQ(Globals::userCount(), 3);
    auto bob = user(QStringLiteral("bob"));
    bob->activeMinutes = 75;
    bob->activeDay = 11;
    bob->Weekdays->NightfoldOn = bob->Weekdays->UptimeOn = bob->Weekdays->Enabled = true;
    bob->Weekdays->Action = QStringLiteral("Log Out");
    bob->Weekdays->Nightfold = LocalDateTime::fromParts(2026, 12, 11, 21, 0);
    bob->Weekdays->Uptime = LocalDateTime::fromParts(2026, 12, 11, 7, 0);
    auto carol = user(QStringLiteral("carol"));
    carol->activeMinutes = 200;
    carol->activeDay = 10;
    carol->Today->Modified = carol->Today->MaxOn = carol->Today->Enabled = true;
    carol->Today->MaxUsage = 1.5;
    user(QStringLiteral("dave"))->Weekends->forceLock = true;
    EasyPrefs::SetPrefBoolean(PrefKeys::realWeekends.name, false);
    EasyPrefs::SetPrefString(PrefKeys::appLocation.name, QStringLiteral("/Applications/Nightföld.app"));
    EasyPrefs::SetPrefString(PrefKeys::warnMinutes.name, QStringLiteral("10"));
    bob->GetSchedule();
    ASSERT_TRUE(Methods::SaveSettings(true));
    const QByteArray first = settings();

    newProcess();
    Methods::ReadPrefs();
    ASSERT_EQ(Globals::userCount(), 3);
    bob = user(QStringLiteral("bob"));
    carol = user(QStringLiteral("carol"));
    EXPECT_EQ(bob->activeMinutes, 75);
    EXPECT_EQ(bob->activeDay, 11);
    EXPECT_EQ(bob->Weekdays->Nightfold.hour(), 21);
    EXPECT_EQ(bob->Weekdays->Uptime.hour(), 7);
    EXPECT_TRUE(bob->Enabled);  // Friday: the weekday rules are today's
    EXPECT_EQ(carol->activeMinutes, 200);
    EXPECT_TRUE(carol->Today->Modified);
    EXPECT_EQ(carol->Today->MaxUsage, 1.5);
    EXPECT_TRUE(user(QStringLiteral("dave"))->Weekends->forceLock);
    // Names come back in the order they were set, and a string value set as "10" reads back as the
    // number 10 rather than the default 15.
    EXPECT_EQ(EasyPrefs::prefNames.mid(1), QStringList({"realWeekends", "appLocation", "warnMinutes"}));
    EXPECT_EQ(EasyPrefs::GetPrefString(PrefKeys::appLocation.name, {}), QStringLiteral("/Applications/Nightföld.app"));
    EXPECT_EQ(EasyPrefs::GetPrefNumber(PrefKeys::warnMinutes.name, 15), 10);
    ASSERT_TRUE(Methods::SaveSettings(true));
    // Saving what was just read gives identical bytes, so reading and writing agree on every
    // field.
    EXPECT_EQ(settings(), first);
}

TEST_F(SettingsFileTest, RecordOfAGoneAccountIsReadPastAndDroppedAtTheNextSave)
{
    // ghost has no account and CAROL's record follows it, so the reader must step over ghost's
    // bytes whole to reach her.
    writeSystemFile(SystemPaths::settingsFile,
                    num(0) + num(3) + userRecord("bob", 7, 11)
                        + userRecord("ghost", 500, 11, {.action = "Restart", .enabled = true, .maxOn = true, .maxUsage = 9})
                        + userRecord("CAROL", 42, 11));
    Methods::ReadPrefs();
    EXPECT_FALSE(Methods::settingsFileDamaged());
    ASSERT_EQ(Globals::userCount(), 2);
    EXPECT_EQ(user(QStringLiteral("bob"))->activeMinutes, 7);
    EXPECT_EQ(user(QStringLiteral("carol"))->activeMinutes, 42);  // names match without regard to case

    ASSERT_TRUE(Methods::SaveSettings(true));
    // The rewrite drops ghost, lowers the count to 2 and writes carol under the directory's
    // spelling.
    EXPECT_EQ(settings(), num(0) + num(2) + userRecord("bob", 7, 11) + userRecord("carol", 42, 11));
}

TEST_F(SettingsFileTest, NewAccountGetsFreshStateAndARecordInDirectoryOrder)
{
    writeSystemFile(SystemPaths::settingsFile, num(0) + num(2) + userRecord("bob", 7, 11) + userRecord("carol", 42, 11));
    // dave sits between the two file records in directory order.
    accounts = {QStringLiteral("bob"), QStringLiteral("dave"), QStringLiteral("carol")};
    Methods::ReadPrefs();
    ASSERT_EQ(Globals::userCount(), 3);
    // Users follow directory order, not file order, so dave takes slot 2.
    const auto dave = Globals::Users[2];
    EXPECT_EQ(dave->Name, QStringLiteral("dave"));
    EXPECT_EQ(dave->activeMinutes, 0);
    EXPECT_EQ(dave->activeDay, 0);
    EXPECT_FALSE(dave->Enabled);
    EXPECT_FALSE(dave->Weekdays->Enabled);

    ASSERT_TRUE(Methods::SaveSettings(true));
    // dave's fresh record, with day 0 and all-off schedules, is written between bob and carol as
    // the directory orders them.
    EXPECT_EQ(settings(), num(0) + num(3) + userRecord("bob", 7, 11) + userRecord("dave", 0, 0) + userRecord("carol", 42, 11));
}

// The plain reading the tests and the fuzz target trust, against the bytes written by hand.
TEST_F(SettingsFileTest, LayoutReadsTheWholeFileIntoPlainValuesAndKeepsWhatCameBeforeADamage)
{
    const SoundFile sound = soundFile();
    SettingsReader reader(sound.bytes);
    SettingsLayout::Contents contents;
    SettingsLayout::readContents(reader, contents);
    // The sound file is consumed to its last byte.
    EXPECT_EQ(reader.bytesLeft(), 0);
    ASSERT_EQ(contents.preferences.size(), 2);
    EXPECT_EQ(contents.preferences[1].name, QStringLiteral("appLocation"));
    EXPECT_EQ(contents.preferences[1].value, QStringLiteral("/Applications/Nightföld.app"));
    ASSERT_EQ(contents.users.size(), 2);
    const SettingsLayout::UserRecord& bob = contents.users[0];
    EXPECT_EQ(bob.Name, QStringLiteral("bob"));
    EXPECT_EQ(bob.activeMinutes, 75);
    EXPECT_EQ(bob.activeDay, 11);
    EXPECT_EQ(bob.Weekdays.Action, QStringLiteral("Log Out"));
    EXPECT_TRUE(bob.Weekdays.Enabled && bob.Weekdays.NightfoldOn && !bob.Weekdays.UptimeOn);
    EXPECT_EQ(bob.Weekdays.Nightfold.storedSeconds(), k2100);
    EXPECT_TRUE(bob.Weekends.Action.isEmpty());
    EXPECT_EQ(contents.users[1].activeMinutes, 42);

    // Cut inside carol's count of minutes: her name is read, the rest is not.
    SettingsReader cut(sound.bytes.left(sound.bobEnd + 20));
    SettingsLayout::Contents partial;
    // Both users are present although the read threw: carol's record was added once her name was
    // read, before her minutes failed.
    EXPECT_THROW(SettingsLayout::readContents(cut, partial), DamagedFileError);
    EXPECT_EQ(partial.preferences.size(), 2);
    ASSERT_EQ(partial.users.size(), 2);
    EXPECT_EQ(partial.users[0].activeMinutes, 75);
}

TEST_F(SettingsFileTest, FileCutAnywhereKeepsWhatCameBefore)
{
    const SoundFile sound = soundFile();
    // Every prefix of the file is tried, from empty to one byte short.
    for (qsizetype cut = 0; cut < sound.bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        newProcess();
        debugLog.clear();
        writeSystemFile(SystemPaths::settingsFile, sound.bytes.left(cut));
        Methods::ReadPrefs();
        EXPECT_TRUE(Methods::settingsFileDamaged());
        EXPECT_TRUE(reported(QStringLiteral("Methods.ReadPrefs")));
        // A preference counts only once its whole entry fits: a cut at 39 keeps showWarning, a cut
        // at 94 keeps both.
        const auto completeEntries = std::count_if(sound.prefEnds.begin(), sound.prefEnds.end(), [cut](qsizetype end) { return end <= cut; });
        ASSERT_EQ(EasyPrefs::count(), completeEntries);
        ASSERT_EQ(EasyPrefs::prefItems.size(), EasyPrefs::prefNames.size());
        // Both accounts always come from the directory; only their state depends on the file.
        ASSERT_EQ(Globals::userCount(), 2);
        // bob's record is whole from offset 274 on, so only cuts past it are checked for his
        // minutes.
        if (cut >= sound.bobEnd) {
            EXPECT_EQ(user(QStringLiteral("bob"))->activeMinutes, 75);
        }
    }
}

TEST_F(SettingsFileTest, FlippedBytesNeverStopASoundSave)
{
    const QByteArray sound = soundFile().bytes;
    // A fixed seed makes every variant reproducible, and SCOPED_TRACE names the one that fails.
    std::mt19937 random(20261211);
    for (int variant = 0; variant < 300; ++variant) {
        SCOPED_TRACE(variant);
        QByteArray damaged = sound;
        // One to four bytes are overwritten with random values, possibly the same byte more than
        // once.
        const int flips = std::uniform_int_distribution<int>(1, 4)(random);
        for (int i = 0; i < flips; ++i) {
            const auto at = std::uniform_int_distribution<qsizetype>(0, damaged.size() - 1)(random);
            damaged[at] = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random));
        }
        newProcess();
        writeSystemFile(SystemPaths::settingsFile, damaged);
        Methods::ReadPrefs();
        // Names and values stay paired whatever the damage.
        ASSERT_EQ(EasyPrefs::prefItems.size(), EasyPrefs::prefNames.size());
        // Each preference entry needs at least two eight-byte lengths, so a file of n bytes can
        // hold at most n / 16 of them.
        ASSERT_LE(EasyPrefs::count(), damaged.size() / 16);
        // Whatever was salvaged, the save must succeed and produce a file the next read accepts.
        ASSERT_TRUE(Methods::SaveSettings(true));

        // Whatever was read, what is written reads back whole.
        newProcess();
        Methods::ReadPrefs();
        ASSERT_FALSE(Methods::settingsFileDamaged());
    }
}

TEST_F(SettingsFileTest, ImpossibleLengthsAndCountsEndTheRead)
{
    enum Field { PrefCount, NameLength, ValueLength, UserCount, UserNameLength, ActionLength };
    // Builds a file with one preference and one user, where the field named by bad gets value
    // instead of its sound number.
    const auto fileWith = [](Field bad, double value) {
        const auto n = [&](Field field, double good) { return num(field == bad ? value : good); };
        // ActionLength is the length in today's schedule, the first of bob's three; mid(8) strips
        // the sound length from that record so the replacement takes its place.
        return n(PrefCount, 1) + n(NameLength, 11) + "showWarning" + n(ValueLength, 4) + "true" + n(UserCount, 1)
            + n(UserNameLength, 3) + "bob" + num(75) + byte(11) + n(ActionLength, 0) + scheduleRecord({}).mid(8)
            + scheduleRecord({}) + scheduleRecord({});
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Sizes no file could hold, a negative size, not a number, and both infinities.
    for (const double value : {1e18, -1.0, std::nan(""), inf, -inf, 1e300, 9.3e18}) {
        for (const Field field : {PrefCount, NameLength, ValueLength, UserCount, UserNameLength, ActionLength}) {
            SCOPED_TRACE(testing::Message() << "field " << field << " = " << value);
            newProcess();
            debugLog.clear();
            writeSystemFile(SystemPaths::settingsFile, fileWith(field, value));
            Methods::ReadPrefs();
            EXPECT_TRUE(Methods::settingsFileDamaged());
            EXPECT_TRUE(reported(QStringLiteral("Methods.ReadPrefs")));
            // The preference survives only when the damage lies after it, in the user count or
            // later.
            EXPECT_EQ(EasyPrefs::count(), field >= UserCount ? 1 : 0);
            // bob's minutes are read before the action length, so only damage there leaves them;
            // in every other case he stays fresh from the directory.
            EXPECT_EQ(user(QStringLiteral("bob"))->activeMinutes, field == ActionLength ? 75 : 0);
        }
    }
}

TEST_F(SettingsFileTest, DamagedFileIsKeptAsideOnceBeforeTheFirstWrite)
{
    // 100 bytes end inside the user count, which runs from offset 94 to 102.
    const QByteArray damaged = soundFile().bytes.left(100);
    writeSystemFile(SystemPaths::settingsFile, damaged);
    Methods::ReadPrefs();
    ASSERT_TRUE(Methods::settingsFileDamaged());

    ASSERT_TRUE(Methods::SaveSettings(true));
    // A second save must not copy the file aside again.
    ASSERT_TRUE(Methods::SaveSettings(true));
    // The aside holds the damaged bytes as read, not the rewritten file.
    EXPECT_EQ(readSystemFile(QStringLiteral("/etc/nightfold.conf.damaged")), damaged);
    EXPECT_EQ(debugLog.filter(QStringLiteral("a copy was kept as /etc/nightfold.conf.damaged")).size(), 1);
    // The first save clears the damage flag.
    EXPECT_FALSE(Methods::settingsFileDamaged());
    EXPECT_NE(settings(), damaged);
}

// The core writes in place only: a save through a copy needs the settings
// application's authorization and is its own (Methods::SavePrefs).
TEST_F(SettingsFileTest, ASaveThroughACopyIsRefusedHereAndWritesNothing)
{
    Methods::ReadPrefs();
    // false asks for a save through a copy.
    EXPECT_FALSE(Methods::SaveSettings(false));
    EXPECT_TRUE(reported(QStringLiteral("Methods.SaveSettings")));
    EXPECT_FALSE(systemFileExists(SystemPaths::settingsFile));
    EXPECT_TRUE(authorization.runs.isEmpty());
    // No temporary file is left in /tmp either.
    EXPECT_TRUE(temporaryFiles().isEmpty());
}

TEST_F(SettingsFileTest, AtomicWriteThatCannotBeMadeReportsFalse)
{
    // The target is a folder: nothing can be put in its place.
    QDir().mkpath(SystemPaths::resolve(SystemPaths::settingsFile));
    // A folder in the target's place cannot be replaced: the save reports false and the folder
    // stays.
    EXPECT_FALSE(Methods::SaveSettings(true));
    EXPECT_TRUE(reported(QStringLiteral("Methods.SaveSettings")));
    EXPECT_TRUE(QFileInfo(SystemPaths::resolve(SystemPaths::settingsFile)).isDir());
}

TEST_F(SettingsFileTest, AtomicWriteThatFailsPartWayLeavesThePreviousFile)
{
    const QByteArray previous = soundFile().bytes;
    writeSystemFile(SystemPaths::settingsFile, previous);
    Methods::ReadPrefs();
    // Forty 100-character values make the file several KiB, well past the 1 KiB limit set below.
    for (int i = 0; i < 40; ++i)
        EasyPrefs::SetPrefString(QStringLiteral("filler%1").arg(i), QString(100, QLatin1Char('x')));

    // A full disk: writes beyond 1 KiB fail (and raise no signal).
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with an error instead of ending the
    // process.
    const auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = Methods::SaveSettings(true);
    // The limit and handler are restored before any assertion, so a failure cannot leave them in
    // force for later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);

    EXPECT_FALSE(written);
    EXPECT_TRUE(reported(QStringLiteral("Methods.SaveSettings")));
    // The old file is untouched, and no temporary or partial file remains beside it in /etc.
    EXPECT_EQ(settings(), previous);
    EXPECT_EQ(QDir(SystemPaths::resolve(QStringLiteral("/etc"))).entryList(QDir::Files | QDir::Hidden),
              QStringList({"nightfold.conf"}));
}

TEST_F(SettingsFileTest, SecondReadReplacesThePreferencesInsteadOfAppending)
{
    const QByteArray saved = num(2) + text("showWarning") + text("true") + text("warnMinutes") + text("10") + num(0);
    // Run once with the file present at the first read, and once where the first save creates it.
    for (const bool fileAtFirstRead : {true, false}) {
        SCOPED_TRACE(fileAtFirstRead);
        newProcess(Methods::Program::SettingsApplication);
        // Files outlive newProcess, so the previous pass's file is removed first.
        QFile::remove(SystemPaths::resolve(SystemPaths::settingsFile));
        if (fileAtFirstRead)
            writeSystemFile(SystemPaths::settingsFile, saved);
        Methods::ReadPrefs();
        if (!fileAtFirstRead) {  // the administrator's first save creates the file
            EasyPrefs::SetPrefBoolean(PrefKeys::showWarning.name, true);
            EasyPrefs::SetPrefString(PrefKeys::warnMinutes.name, QStringLiteral("10"));
            ASSERT_TRUE(Methods::SaveSettings(true));
        }
        EasyPrefs::SetPrefBoolean(PrefKeys::showWarning.name, false);
        // useSwitching is absent from the file, so a read that appended would leave it behind.
        EasyPrefs::SetPrefBoolean(PrefKeys::useSwitching.name, false);

        Methods::ReadPrefs();  // the administrator discards the changes
        // Only the saved names remain, in saved order; the changed value and the added name are
        // gone.
        EXPECT_EQ(EasyPrefs::prefNames.mid(1), QStringList({"showWarning", "warnMinutes"}));
        EXPECT_TRUE(EasyPrefs::GetPrefBoolean(PrefKeys::showWarning.name, false));
        // The two directory accounts are loaded once, not added a second time.
        EXPECT_EQ(Globals::userCount(), 2);
    }
}

// An account the directory lists but whose record cannot be trusted this
// pass is not managed, and its rules outlive the pass: its record goes back
// into the file as it was read, after the managed users'.
TEST_F(SettingsFileTest, TheRecordOfAHeldAccountIsCarriedOverByteForByte)
{
    // Only carol's first read gets an extra shell line after the usual one; the directory still
    // lists her.
    shell.answerFirst(QStringLiteral("niutil -read . /users/carol"), [](const QString&) {
        return accountRecord(QStringLiteral("carol")) + QStringLiteral("shell: /usr/bin/false\n");
    });
    const QByteArray carol = userRecord("carol", 42, 11, {.action = "Log Out", .enabled = true, .forceLock = true});
    writeSystemFile(SystemPaths::settingsFile, num(0) + num(2) + carol + userRecord("bob", 7, 11));
    Methods::ReadPrefs();
    ASSERT_EQ(Globals::userCount(), 1);
    // carol is held, so bob is the only managed user.
    EXPECT_EQ(Globals::Users[1]->Name, QStringLiteral("bob"));
    EXPECT_FALSE(Methods::settingsFileDamaged());

    ASSERT_TRUE(Methods::SaveSettings(true));
    // Managed users are written first, so carol's record moves from first to last while the count
    // stays 2.
    EXPECT_EQ(settings(), num(0) + num(2) + userRecord("bob", 7, 11) + carol);
}

// What no save writes is damage: reported under "Methods.ReadPrefs", kept
// aside at the first save, and read toward the safe side.
TEST_F(SettingsFileTest, DamageIsReadTowardTheSafeSide)
{
    // limit is a sound schedule; noLimit and endless hold limit values that no save writes.
    const ScheduleFields limit{.action = "Log Out", .enabled = true, .maxOn = true, .maxUsage = 2};
    const ScheduleFields noLimit{.action = "Log Out", .enabled = true, .maxOn = true, .maxUsage = std::nan("")};
    const ScheduleFields endless{.action = "Log Out", .enabled = true, .maxOn = true, .maxUsage = HUGE_VAL};
    // Each case gives the file and what bob's minutes, bob's weekday limit and carol's minutes
    // must read as.
    const struct {
        const char* name;
        QByteArray file;
        int bobsMinutes;
        double bobsLimit;
        int carolsMinutes;
    } cases[] = {
        // One flipped bit: a count of 1 where there are 2. The record after it is read too.
        {"user count lower than the records", num(0) + num(1) + userRecord("bob", 7, 11, limit) + userRecord("carol", 42, 11), 7, 2, 42},
        {"a second record of one user", num(0) + num(2) + userRecord("bob", 7, 11, limit) + userRecord("BOB", 0, 11), 7, 2, 0},
        {"a limit that is not a number", num(0) + num(1) + userRecord("bob", 7, 11, noLimit), 7, 0.5, 0},
        {"an endless limit", num(0) + num(1) + userRecord("bob", 7, 11, endless), 7, 0.5, 0},
        {"minutes far below zero", num(0) + num(1) + userRecord("bob", -1e12, 11, limit), 0, 2, 0},
        {"minutes that are not a number", num(0) + num(1) + userRecord("bob", std::nan(""), 11, limit), 0, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        newProcess();
        // The aside is kept only once, so the damage state and any earlier aside are cleared for
        // each case to get its own.
        Methods::resetSettingsFileState();
        debugLog.clear();
        QFile::remove(SystemPaths::resolve(SystemPaths::settingsFile + QStringLiteral(".damaged")));
        writeSystemFile(SystemPaths::settingsFile, c.file);
        Methods::ReadPrefs();
        EXPECT_TRUE(Methods::settingsFileDamaged());
        EXPECT_TRUE(reported(QStringLiteral("Methods.ReadPrefs")));
        // Minutes far below zero or not a number read as 0; sound minutes come back as stored.
        EXPECT_EQ(user(QStringLiteral("bob"))->activeMinutes, c.bobsMinutes);
        // A limit that is not a number, or is infinite, reads as 0.5.
        EXPECT_EQ(user(QStringLiteral("bob"))->Weekdays->MaxUsage, c.bobsLimit);
        // carol has 42 minutes only in the first case, where her record follows a user count that
        // is too low; a second BOB record does not become hers.
        EXPECT_EQ(user(QStringLiteral("carol"))->activeMinutes, c.carolsMinutes);
        ASSERT_TRUE(Methods::SaveSettings(true));
        // Each case's original bytes are kept aside at its first save.
        EXPECT_EQ(readSystemFile(SystemPaths::settingsFile + QStringLiteral(".damaged")), c.file);
    }
}
