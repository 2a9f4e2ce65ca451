/*
 * Tests the small platform and base helpers the rest of the program builds on. These are the
 * 1904-based LocalDateTime, the test clock, the string helpers, the case-blind text search, the
 * shell command runner, log line cutting, the system path root, bounded file reads and the
 * lossless byte-to-text mapping. ScopedSeams installs test doubles for the command runner,
 * authorization, clock and folders for its scope, and restores the previous ones when the scope
 * ends.
 */
#include "base/LocalDateTime.h"
#include "base/LosslessText.h"
#include "base/StringStuff.h"
#include "base/TextCompare.h"
#include "log/Console.h"
#include "platform/AuthorizationShell.h"
#include "platform/BoundedRead.h"
#include "platform/Clock.h"
#include "platform/CommandRunner.h"
#include "platform/Seams.h"
#include "platform/SystemPaths.h"
#include "sim/clock/TestClock.h"
#include "tests/support/CoreFixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

TEST(LocalDateTime, StoredSecondsCountFrom1904OnTheLocalCalendar)
{
    // 3879867600 seconds after midnight of 1 January 1904, on the local calendar, is 21:00 on 11
    // December 2026, and fromStoredSeconds turns it back.
    const LocalDateTime nine = LocalDateTime::fromParts(2026, 12, 11, 21, 0, 0);
    EXPECT_EQ(nine.storedSeconds(), 3879867600.0);
    EXPECT_EQ(LocalDateTime::fromStoredSeconds(3879867600.0), nine);
    EXPECT_EQ(LocalDateTime().date(), QDate(1904, 1, 1));
    // dayOfWeek counts from Sunday as 1, so Friday is 6.
    EXPECT_EQ(nine.dayOfWeek(), 6);  // Friday
    EXPECT_EQ(LocalDateTime::fromParts(2026, 12, 13).dayOfWeek(), 1);  // Sunday
}

TEST(LocalDateTime, HostileStoredValuesStayInRange)
{
    // NaN, infinity and huge values still give a valid date and a non-negative hour.
    for (double v : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -1e300, 1e300}) {
        const LocalDateTime t = LocalDateTime::fromStoredSeconds(v);
        EXPECT_TRUE(t.date().isValid());
        EXPECT_GE(t.hour(), 0);
    }
    // Negative values reach back before 1904: one second before gives 23:59:59 on 31 December
    // 1903.
    const LocalDateTime before = LocalDateTime::fromStoredSeconds(-1.0);
    EXPECT_EQ(before.date(), QDate(1903, 12, 31));
    EXPECT_EQ(before.timeText(), QStringLiteral("23:59:59"));
}

TEST(TestClock, WaitsMoveTheClockInsteadOfSleeping)
{
    TestClock clock(LocalDateTime::fromParts(2026, 12, 11, 20, 59, 0));
    // wait takes milliseconds and moves the clock forward, so 5000 adds five seconds without
    // sleeping.
    clock.wait(5000);
    EXPECT_EQ(clock.now(), LocalDateTime::fromParts(2026, 12, 11, 20, 59, 5));
    clock.advanceDays(1);
    EXPECT_EQ(clock.now().day(), 12);
}

TEST(StringStuff, GetAfterGetBeforeAndQuote)
{
    EXPECT_EQ(StringStuff::GetAfter(QStringLiteral("501 bob"), QStringLiteral(" ")), QStringLiteral("bob"));
    // Without the separator, both GetAfter and GetBefore give an empty string, not the whole text.
    EXPECT_EQ(StringStuff::GetAfter(QStringLiteral("nobreak"), QStringLiteral(" ")), QString());
    EXPECT_EQ(StringStuff::GetBefore(QStringLiteral("home: /Users/bob"), QStringLiteral(":")), QStringLiteral("home"));
    EXPECT_EQ(StringStuff::GetBefore(QStringLiteral("nocolon"), QStringLiteral(":")), QString());
    EXPECT_EQ(StringStuff::Quote(QStringLiteral("a b")), QStringLiteral("\"a b\""));
    // Quote wraps the text in double quotes and puts a backslash before each double quote, dollar,
    // backquote and backslash, the characters still special inside double quotes in the shell.
    EXPECT_EQ(StringStuff::Quote(QStringLiteral("x\"$`\\y")), QStringLiteral("\"x\\\"\\$\\`\\\\y\""));
}

// Searches for separators without letters take a shortcut; each must still
// find what Qt's case-blind search finds, letters that fold alike included.
TEST(TextCompare, SearchesMatchTheCaseBlindSearch)
{
    const struct {
        const char16_t* haystack;
        const char16_t* needle;
        qsizetype expected;
    } cases[] = {
        {u"home: /Users/bob", u":", 4},
        {u"a\uFF1Ab:c", u":", 3},            // a full-width colon is another character
        {u"\u00B91", u"1", 1},               // so is a superscript one
        {u"x\u212Ay", u"k", 1},              // the Kelvin sign folds to k
        {u"ProductVersion:\t10.3", u"VERSION:", 7},
        {u"STRASSE", u"stra\u00DFe", -1},    // one character never folds to two
        {u"\u00C4RGER", u"\u00E4rger", 0},
        {u"501 bob", u" ", 3},
        {u"nothing", u"-", -1},
    };
    // Each search is checked both against the stated index and against Qt's own case-blind
    // indexOf, so the shortcut and Qt must agree.
    for (const auto& c : cases) {
        const QString haystack = QString::fromUtf16(c.haystack);
        const QString needle = QString::fromUtf16(c.needle);
        SCOPED_TRACE(haystack.toStdString() + " / " + needle.toStdString());
        EXPECT_EQ(TextCompare::indexOf(haystack, needle), c.expected);
        EXPECT_EQ(TextCompare::indexOf(haystack, needle), haystack.indexOf(needle, 0, Qt::CaseInsensitive));
        EXPECT_EQ(TextCompare::contains(haystack, needle), c.expected >= 0);
    }
    EXPECT_TRUE(TextCompare::same(QStringLiteral("sleepOnLogout"), QStringLiteral("SLEEPONLOGOUT")));
    EXPECT_TRUE(TextCompare::same(QStringLiteral("x\u212Ay"), QStringLiteral("xky")));
    EXPECT_FALSE(TextCompare::same(QStringLiteral("bob"), QStringLiteral("bobby")));
}

TEST(ShellCommandRunner, QuotedValuesReachTheToolUnchanged)
{
    // Quoting must keep every shell character literal, so echo prints the string back unchanged.
    const QString hostile = QStringLiteral("a\"b$(echo hi)`x`\\c; | &");
    ShellCommandRunner runner;
    runner.Execute(QStringLiteral("/bin/echo ") + StringStuff::Quote(hostile));
    EXPECT_EQ(runner.Result(), hostile + QLatin1Char('\n'));
    // Standard error is collected in Result too, here after standard output.
    runner.Execute(QStringLiteral("echo out; echo err 1>&2"));
    EXPECT_EQ(runner.Result(), QStringLiteral("out\nerr\n"));
}

TEST(ShellCommandRunner, AHangingCommandIsEndedWithItsOutputSoFar)
{
    // The runner's bound is 300 milliseconds; the one-second sleep is cut off and the echoed line
    // is kept.
    ShellCommandRunner runner(300);
    runner.Execute(QStringLiteral("echo started; sleep 1"));
    EXPECT_EQ(runner.Result(), QStringLiteral("started\n"));
}

TEST(Console, LinesAreCutAt255BytesOnACharacterBoundary)
{
    // 300 one-byte characters are cut to 255 bytes.
    EXPECT_EQ(Console::cutLine(QString(300, QLatin1Char('a'))).size(), 255);
    const QByteArray cut = Console::cutLine(QString(200, QChar(0x00e9)));  // two bytes each
    // With 200 two-byte characters, 255 bytes would split the 128th, so the cut falls at 254
    // bytes, 127 characters.
    EXPECT_EQ(cut.size(), 254);
    EXPECT_EQ(QString::fromUtf8(cut).size(), 127);
}

TEST(SystemPaths, ResolveBelowTheRootAndBack)
{
    {
        const ScopedSeams machine({.rootFolder = QStringLiteral("/tmp/machine/")});
        // The root's trailing slash is not doubled: settingsFile lands below it, and toSystemPath
        // strips the root back off.
        EXPECT_EQ(SystemPaths::resolve(SystemPaths::settingsFile), QStringLiteral("/tmp/machine/etc/nightfold.conf"));
        EXPECT_EQ(SystemPaths::toSystemPath(QStringLiteral("/tmp/machine/var/log/nightfold.log")), SystemPaths::agentLogFile);
    }
    // Outside the scope the root is / and resolve returns paths unchanged.
    EXPECT_EQ(SystemPaths::resolve(SystemPaths::settingsFile), SystemPaths::settingsFile);
}

// Every seam a nested installer is given is its own until it ends; what it
// is not given stays the outer one's; at the end everything is as before.
TEST(ScopedSeams, NestedInstallersRestoreWhatTheOuterOneSet)
{
    FakeShell outerShell;
    FakeShell innerShell;
    outerShell.answer(QStringLiteral("name"), QStringLiteral("outer"));
    innerShell.answer(QStringLiteral("name"), QStringLiteral("inner"));
    const auto shellName = [] {
        auto runner = CommandRunner::create();
        runner->Execute(QStringLiteral("name"));
        return runner->Result();
    };
    TestClock outerClock(LocalDateTime::fromParts(2026, 12, 11, 20, 0));
    TestClock innerClock(LocalDateTime::fromParts(2026, 12, 12, 7, 0));
    AuthorizationServices outerServices;
    AuthorizationServices innerServices;
    {
        const ScopedSeams outer({.commandRunner = outerShell.factory(),
                                 .authorization = &outerServices,
                                 .clock = &outerClock,
                                 .rootFolder = QStringLiteral("/tmp/outer"),
                                 .programFolder = QStringLiteral("/outer/program/"),
                                 .temporaryFolder = QStringLiteral("/outer/tmp")});
        {
            // The inner scope leaves programFolder and temporaryFolder unset, so the outer ones
            // still show through.
            const ScopedSeams inner({.commandRunner = innerShell.factory(),
                                     .authorization = &innerServices,
                                     .clock = &innerClock,
                                     .rootFolder = QStringLiteral("/tmp/inner")});
            EXPECT_EQ(shellName(), QStringLiteral("inner"));
            EXPECT_EQ(&Authorization::services(), &innerServices);
            EXPECT_EQ(&Clock::source(), &innerClock);
            EXPECT_EQ(SystemPaths::root(), QStringLiteral("/tmp/inner"));
            // The trailing slash given for programFolder is dropped.
            EXPECT_EQ(SystemPaths::programFolder(), QStringLiteral("/outer/program"));
            EXPECT_EQ(SystemPaths::temporaryFolder(), QStringLiteral("/outer/tmp"));
        }
        EXPECT_EQ(shellName(), QStringLiteral("outer"));
        EXPECT_EQ(&Authorization::services(), &outerServices);
        EXPECT_EQ(&Clock::source(), &outerClock);
        EXPECT_EQ(SystemPaths::root(), QStringLiteral("/tmp/outer"));
    }
    // After both scopes the built-in defaults are back: the shell runner, the system clock, root /
    // and the installed program folder.
    EXPECT_NE(dynamic_cast<ShellCommandRunner*>(CommandRunner::create().get()), nullptr);
    EXPECT_NE(&Authorization::services(), &outerServices);
    // The default authorization shell refuses to run anything.
    EXPECT_FALSE(Authorization::newShell()->Run(QStringLiteral("/bin/echo"), true, {}));  // the default refuses
    EXPECT_NE(dynamic_cast<SystemClock*>(&Clock::source()), nullptr);
    EXPECT_EQ(SystemPaths::root(), QStringLiteral("/"));
    EXPECT_EQ(SystemPaths::programFolder(), SystemPaths::installedFolder);
    EXPECT_EQ(SystemPaths::temporaryFolder(), QStringLiteral("/tmp"));
}

// A path the user chose must not hold up the pass, nor fill its memory.
TEST(BoundedRead, ReadsOnlyRegularFilesWithinTheirBound)
{
    QTemporaryDir dir;
    const QString small = dir.filePath(QStringLiteral("small"));
    QFile file(small);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("picture");
    file.close();
    const QString pipe = dir.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    EXPECT_EQ(BoundedRead::file(small), QByteArray("picture"));
    // A bound of 6 bytes is below the 7 of "picture", so the whole read fails rather than
    // returning part of the file.
    EXPECT_EQ(BoundedRead::file(small, 6), std::nullopt);
    EXPECT_EQ(BoundedRead::file(dir.path()), std::nullopt);
    EXPECT_EQ(BoundedRead::file(dir.filePath(QStringLiteral("missing"))), std::nullopt);
    QElapsedTimer timer;
    timer.start();
    // A pipe is not a regular file and is turned down at once, well inside a second.
    EXPECT_EQ(BoundedRead::file(pipe), std::nullopt);  // no writer: never waited for
    EXPECT_LT(timer.elapsed(), 1000);
}

// A read that stalls (a network volume that does not answer; here a pipe
// opened for reading, which waits for a writer) is given up after the bound.
TEST(BoundedRead, AStalledReadIsGivenUpAfterItsBound)
{
    QTemporaryDir dir;
    const QByteArray pipe = QFile::encodeName(dir.filePath(QStringLiteral("pipe")));
    ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);
    // The flag is shared rather than captured by reference, because the stalled read may outlive
    // this call.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    QElapsedTimer timer;
    timer.start();
    const auto stalled = BoundedRead::withinTime(
        [pipe, ended] {
            const int fd = ::open(pipe.constData(), O_RDONLY);  // waits for a writer
            if (fd >= 0)
                ::close(fd);
            *ended = true;
            return std::optional<QByteArray>(QByteArray("late"));
        },
        300);
    EXPECT_EQ(stalled, std::nullopt);
    // withinTime returns nothing once its 300 milliseconds pass, while the read is still blocked.
    EXPECT_GE(timer.elapsed(), 290);
    EXPECT_LT(timer.elapsed(), 5000);
    // Let the stalled read end before the test does.
    const int writer = ::open(pipe.constData(), O_WRONLY);
    ASSERT_GE(writer, 0);
    ::close(writer);
    while (!*ended)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// A crontab's lines must come back as the very bytes they were.
TEST(LosslessText, EveryByteComesBackAsItWas)
{
    const QByteArray macRoman("0 4 * * * /Volumes/Archiv Caf\x8e/backup.sh # f\x9fr\n");
    const QString read = LosslessText::fromBytes(macRoman);
    EXPECT_TRUE(read.startsWith(QStringLiteral("0 4 * * * /Volumes/Archiv Caf")));
    // A byte that is not valid UTF-8 becomes U+DC00 plus its value, 0x8e giving 0xDC8E, and
    // toBytes turns it back into the same byte.
    EXPECT_EQ(read[read.indexOf(QStringLiteral("Caf")) + 3].unicode(), 0xDC8E);
    EXPECT_EQ(LosslessText::toBytes(read), macRoman);
    // Valid UTF-8, four-byte sequences included, reads as ordinary text.
    EXPECT_EQ(LosslessText::fromBytes("caf\xc3\xa9 \xf0\x9f\x98\x80"), QString::fromUtf8("caf\xc3\xa9 \xf0\x9f\x98\x80"));

    // A fixed seed keeps the 200 random strings, 0 to 63 bytes each, the same on every run, so a
    // failure can be repeated.
    std::mt19937 random(20261211);
    for (int i = 0; i < 200; ++i) {
        QByteArray bytes(static_cast<int>(random() % 64), Qt::Uninitialized);
        for (char& b : bytes)
            b = static_cast<char>(random());
        ASSERT_EQ(LosslessText::toBytes(LosslessText::fromBytes(bytes)), bytes) << bytes.toHex().toStdString();
    }
}
