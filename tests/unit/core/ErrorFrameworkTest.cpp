/*
 * Tests for the error and logging framework. They raise errors of many kinds through handled and
 * raisedThrough, then check the message, level and time that reach the debug log, the console
 * lines and the application log. Other tests cover the 50-entry cap on the log, console escaping
 * and marker filling in Fillintheblanks. The rest cover how listeners join broadcasters, are
 * replayed the whole log, and wait as orphans until a broadcaster of their name starts. The
 * fixture calls startLog each time it reads the log, so a test may ask for the log before anything
 * has been logged.
 */
#include "log/ErrorAndLoggingGlobals.h"
#include "log/Fillintheblanks.h"
#include "log/QMAssertion.h"
#include "log/QMBroadcasterInterface.h"
#include "log/QMBroadcastingLog.h"
#include "log/QMErrorWrapper.h"
#include "log/QMEvent.h"
#include "log/QMEventGlobals.h"
#include "log/QMListenerGroup.h"
#include "log/QMListenerInterface.h"
#include "model/EasyPrefs.h"
#include "model/Globals.h"
#include "tests/support/CoreFixture.h"

#include <gtest/gtest.h>
#include <new>
#include <stdexcept>
#include <typeinfo>

namespace {
using Kind = RuntimeError::Kind;

class ErrorFramework : public CoreFixture {
protected:
    QMBroadcastingLog& log()
    {
        ErrorAndLoggingGlobals::startLog();
        return *ErrorAndLoggingGlobals::applicationLog();
    }
    // Precondition: the log holds at least one entry, since last() is dereferenced directly.
    const QMLogEntryInterface& lastEntry() { return *log().entries().last(); }
};

// Notes every event; throws on the one named in throwOn.
class RecordingListener : public QMListenerInterface {
public:
    // The throw comes before the note is recorded, so the event named in throwOn never appears in
    // heard. AddLogEntry notes carry the entry's message. LoadAllLogEntries notes carry the size
    // of the log passed as the first parameter, e.g. "LoadAllLogEntries 1" after one entry.
    void handleEvent(const QMEvent& event, QMBroadcasterInterface&) override
    {
        if (event.name() == throwOn)
            throw RuntimeError(Kind::NilObject);
        QString note = event.name();
        if (event.name() == QLatin1String("AddLogEntry"))
            note += QLatin1Char(' ') + std::any_cast<std::shared_ptr<QMLogEntryInterface>>(event.parameters().at(0))->getMessage();
        if (event.name() == QLatin1String("LoadAllLogEntries"))
            note += QLatin1Char(' ') + QString::number(std::any_cast<const QMApplicationLog*>(event.parameters().at(0))->entries().size());
        heard.append(note);
    }
    QStringList heard;
    QString throwOn;
};

// Counts listenerAdded calls in added; tests read that count to see how many listeners were handed
// back to a broadcaster of this name.
class StubBroadcaster : public QMBroadcasterInterface {
public:
    explicit StubBroadcaster(QString name) : m_name(std::move(name)) {}
    void listenerAdded(const std::shared_ptr<QMListenerInterface>&) override { ++added; }
    QString getBroadcasterName() const override { return m_name; }
    int added = 0;

private:
    QString m_name;
};

// Wraps a value of any type in an exception_ptr, so one case table can hold RuntimeErrors,
// standard exceptions and a plain int together.
template <typename Error>
std::exception_ptr errorOf(Error error)
{
    return std::make_exception_ptr(error);
}
}  // namespace

TEST_F(ErrorFramework, HandledErrorsAreNamedByKindAndLabel)
{
    // Standard exceptions map onto kinds: bad_alloc to outOfMemory, out_of_range to outofbounds,
    // bad_cast to illegalCast. Any other exception, and a non-exception such as 42, reads as
    // unknown. The text held by an Other error never reaches the message.
    const struct {
        std::exception_ptr error;
        QString message;
    } cases[] = {
        {errorOf(RuntimeError(Kind::NilObject)), "There was a nilobject error in Schedule.Run ."},
        {errorOf(RuntimeError(Kind::IllegalCast)), "There was a illegalCast error in Schedule.Run ."},
        {errorOf(RuntimeError(Kind::OutOfBounds)), "There was a outofbounds error in Schedule.Run ."},
        {errorOf(RuntimeError(Kind::RegEx)), "There was a regEx error in Schedule.Run ."},
        {errorOf(RuntimeError(Kind::StackOverflow)), "There was a stackOverflow error in Schedule.Run ."},
        {errorOf(RuntimeError(Kind::TypeMismatch)), "There was a typeMismatch error in Schedule.Run ."},
        {errorOf(RuntimeError(Kind::OutOfMemory)), "There was a outOfMemory error in Schedule.Run ."},
        {errorOf(RuntimeError(Kind::KeyNotFound)), "There was a KeyNotFound error in Schedule.Run ."},
        {errorOf(RuntimeError(Kind::Other, "text \\2 stays out")), "There was a unknown error in Schedule.Run ."},
        {errorOf(std::bad_alloc()), "There was a outOfMemory error in Schedule.Run ."},
        {errorOf(std::out_of_range("index 7")), "There was a outofbounds error in Schedule.Run ."},
        {errorOf(std::bad_cast()), "There was a illegalCast error in Schedule.Run ."},
        {errorOf(std::runtime_error("boom")), "There was a unknown error in Schedule.Run ."},
        {errorOf(42), "There was a unknown error in Schedule.Run ."},
    };
    for (const auto& c : cases) {
        handled("Schedule.Run", [&] { std::rethrow_exception(c.error); });
        EXPECT_EQ(debugLog.last(), c.message);
        EXPECT_EQ(lastEntry().getMessage(), c.message);
        EXPECT_EQ(lastEntry().getLevel(), 1);
    }
    // One entry per case, 14 in all, below the 50-entry cap, so none is dropped.
    EXPECT_EQ(log().entries().size(), qsizetype(std::size(cases)));
}

TEST_F(ErrorFramework, FrameworkErrorsCarryTheirTrailOutToTheHandler)
{
    auto listener = std::make_shared<RecordingListener>();
    listener->throwOn = QStringLiteral("LoadAllLogEntries");
    // The listener throws while the log replays itself during AddListener. The message lists each
    // label the error passed, innermost first, and ends with the handler's own label.
    handled("NightfoldUser.Run", [&] { QMEventGlobals::AddListener(listener, log()); });
    EXPECT_EQ(debugLog.last(), "There was a nilobject error in QMListenerGroup.broadcastEvent to one listener "
                               "global:broadcastEvent global:AddListener NightfoldUser.Run .");

    // The time is the first capture's, however late the outer handler is.
    handled("NightfoldUser.Run", [&] {
        // The catch advances the fixture clock five minutes before rethrowing. The entry still
        // carries 12:00:00, the time raisedThrough first captured the error.
        try {
            raisedThrough("QMListenerGroup.addListener", [] { throw RuntimeError(Kind::OutOfBounds); });
        } catch (...) {
            clock.advanceMinutes(5);
            throw;
        }
    });
    EXPECT_EQ(lastEntry().getTime(), LocalDateTime::fromParts(2026, 12, 11, 12, 0, 0));
    EXPECT_EQ(consoleLines.last(),
              "12:00:00 Nightfold There was a outofbounds error in QMListenerGroup.addListener NightfoldUser.Run .");
}

TEST_F(ErrorFramework, LastResortLabelsOnlyWhatIsNotWrappedYet)
{
    // An error that was never wrapped gets the label "untrapped location".
    ErrorAndLoggingGlobals::lastResort(errorOf(RuntimeError(Kind::TypeMismatch)));
    EXPECT_EQ(debugLog.last(), "There was a typeMismatch error in untrapped location .");

    // Once raisedThrough has labelled the error, lastResort adds no label of its own. The trail
    // ends with an extra space before the full stop.
    try {
        raisedThrough("global:AddListener", [] { throw std::runtime_error("x"); });
    } catch (...) {
        ErrorAndLoggingGlobals::lastResort(std::current_exception());
    }
    EXPECT_EQ(debugLog.last(), "There was a unknown error in global:AddListener  .");
}

TEST_F(ErrorFramework, FailedAssertionsReportTheirOwnMessageAndLevel)
{
    // A passing test logs nothing.
    QMAssertion().test(true, QStringLiteral("never shown"), 4, false);
    EXPECT_TRUE(debugLog.isEmpty());

    // A failing one logs its own message at the level given, 4 here, with no "There was a"
    // wording.
    QMAssertion().test(false, QStringLiteral("Users list is empty"), 4, false);
    EXPECT_EQ(debugLog.last(), "Users list is empty  ");
    EXPECT_EQ(lastEntry().getLevel(), 4);

    // With the last argument true, the failure reaches handled, whose label follows the message,
    // and the level 3 is kept.
    handled("Schedule.Run", [] { QMAssertion().test(false, QStringLiteral("No schedule"), 3, true); });
    EXPECT_EQ(debugLog.last(), "No schedule Schedule.Run ");
    EXPECT_EQ(lastEntry().getLevel(), 3);
}

TEST_F(ErrorFramework, TheLogKeepsTheNewest50InOrder)
{
    // Fifty-one entries are logged. The oldest, entry 1, is dropped, so index i holds entry i+2.
    // The console still received all 51 lines, and errorLevel reports 2, the level of every entry.
    for (int i = 1; i <= 51; ++i)
        ErrorAndLoggingGlobals::QMLog(QStringLiteral("entry %1").arg(i), 2);
    const auto& entries = log().entries();
    ASSERT_EQ(entries.size(), 50);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(entries[i]->getMessage(), QStringLiteral("entry %1").arg(i + 2));
    EXPECT_EQ(consoleLines.size(), 51);
    EXPECT_EQ(ErrorAndLoggingGlobals::errorLevel(), 2);
}

TEST_F(ErrorFramework, ConsoleSettingIsFixedWhenTheLogIsMade)
{
    // The setting is off when this first QMLog makes the log. Turning it on afterwards changes
    // nothing, so neither entry reaches the console, though both are stored.
    EasyPrefs::SetPrefBoolean(PrefKeys::debugToConsole.name, false);
    ErrorAndLoggingGlobals::QMLog(QStringLiteral("quiet"), 1);
    EasyPrefs::SetPrefBoolean(PrefKeys::debugToConsole.name, true);
    handled("Methods.ReadPrefs", [] { throw RuntimeError(); });
    EXPECT_TRUE(consoleLines.isEmpty());
    EXPECT_EQ(log().entries().size(), 2);
}

TEST_F(ErrorFramework, ConsoleLinesNeverBreakInsideAMessage)
{
    // Newlines, carriage returns, tabs, other control bytes, DEL and U+2028 are written to the
    // console as backslash escapes, so one message stays on one line. The stored entry keeps the
    // raw text, and the literal backslash-n already present passes through unchanged.
    ErrorAndLoggingGlobals::QMLog(QString::fromUtf8("a\nb\r\tc\x01\x7f\u2028d \\n"), 1);
    ASSERT_EQ(consoleLines.size(), 1);
    EXPECT_EQ(consoleLines.last(), "12:00:00 Nightfold a\\nb\\r\\tc\\x01\\x7f\\u2028d \\n");
    EXPECT_EQ(lastEntry().getMessage(), QString::fromUtf8("a\nb\r\tc\x01\x7f\u2028d \\n"));
}

// Markers take the matching |-separated value, and each occurrence is filled. A marker with no
// value stays as written, and \10 reads as \1 followed by 0. A value that holds a marker is filled
// by a later step, so \1 becomes x\2 and then xy.
TEST(Fillintheblanks, FillsMarkersStepByStep)
{
    const struct {
        const char* templateText;
        const char* values;
        const char* filled;
    } cases[] = {
        {"no markers here", "a|b", "no markers here"},
        {"\\1 and \\2 and \\3", "a|b", "a and b and \\3"},
        {"\\1 then \\2", "x\\2|y", "xy then y"},
        {"\\10", "A|B|C|D|E|F|G|H|I|J", "A0"},
        {"\\1\\1", "a|b|c", "aa"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Fillintheblanks::fillintheblanks(c.templateText, c.values), c.filled) << c.templateText;
}

TEST_F(ErrorFramework, ListenersGetTheWholeLogThenEachEntry)
{
    ErrorAndLoggingGlobals::QMLog(QStringLiteral("first"), 1);
    auto listener = std::make_shared<RecordingListener>();
    // Each AddListener replays the whole one-entry log, so the listener hears LoadAllLogEntries
    // twice.
    QMEventGlobals::AddListener(listener, log());
    QMEventGlobals::AddListener(listener, log());
    handled("Schedule.Run", [] { throw RuntimeError(Kind::NilObject); });
    // Added twice, held once: the new entry reaches it once.
    EXPECT_EQ(listener->heard, QStringList({"LoadAllLogEntries 1", "LoadAllLogEntries 1",
                                            "AddLogEntry There was a nilobject error in Schedule.Run ."}));
}

// Orphans are kept by broadcaster name. Only a broadcaster with the same non-empty name takes them
// back, and each orphan comes back once.
TEST_F(ErrorFramework, OrphansReturnOnlyToABroadcasterOfTheirName)
{
    auto forLog = std::make_shared<RecordingListener>();
    auto forOther = std::make_shared<RecordingListener>();
    auto forUnnamed = std::make_shared<RecordingListener>();
    StubBroadcaster oldLog{QStringLiteral("Main Application Log")}, other{QStringLiteral("Other")}, unnamed{QString()};
    QMEventGlobals::rememberOrphanedListener(forLog, oldLog);
    QMEventGlobals::rememberOrphanedListener(forOther, other);
    QMEventGlobals::rememberOrphanedListener(forUnnamed, unnamed);

    ErrorAndLoggingGlobals::QMLog(QStringLiteral("first"), 1);  // makes the log, which calls its orphans back
    // The orphan is called back while the log is still empty, then hears the entry whose logging
    // made the log.
    EXPECT_EQ(forLog->heard, QStringList({"LoadAllLogEntries 0", "AddLogEntry first"}));
    EXPECT_TRUE(forOther->heard.isEmpty());

    // Each broadcaster started now calls back what is still waiting for its name.
    StubBroadcaster newLog{QStringLiteral("Main Application Log")};
    QMEventGlobals::startBroadcaster(newLog);
    EXPECT_EQ(newLog.added, 0) << "the log's orphan was called back once only";
    QMEventGlobals::startBroadcaster(unnamed);
    EXPECT_EQ(unnamed.added, 0) << "an unnamed broadcaster records no orphans";
    QMEventGlobals::startBroadcaster(other);
    // Other gets its one waiting listener back through listenerAdded.
    EXPECT_EQ(other.added, 1);
}

TEST_F(ErrorFramework, RemovedListenersCanBeRememberedAndReconnected)
{
    StubBroadcaster other(QStringLiteral("Other"));
    QMEventGlobals::startBroadcaster(other);
    auto a = std::make_shared<RecordingListener>();
    auto b = std::make_shared<RecordingListener>();
    QMEventGlobals::AddListener(a, other);
    QMEventGlobals::AddListener(b, other);
    const auto ping = [&] { QMEventGlobals::broadcastEvent(other, QMEvent(QStringLiteral("Ping"))); };
    ping();
    EXPECT_EQ(a->heard, QStringList{"Ping"});
    EXPECT_EQ(b->heard, QStringList{"Ping"});

    // Passing true keeps the removed listeners as orphans under the name Other. The ping after
    // removal reaches neither of them.
    QMEventGlobals::getBroadcastersGroup(other)->removeAllListeners(other, true);
    ping();
    EXPECT_EQ(a->heard.size(), 1);
    EXPECT_EQ(b->heard.size(), 1);

    QMEventGlobals::startBroadcaster(other);
    // Restarting hands both orphans back, raising added from 2 to 4, and the next ping reaches
    // each again.
    EXPECT_EQ(other.added, 4);
    ping();
    EXPECT_EQ(a->heard, QStringList({"Ping", "Ping"}));
    EXPECT_EQ(b->heard, QStringList({"Ping", "Ping"}));

    QMEventGlobals::startBroadcaster(other);  // the orphans came back, so none waits now
    EXPECT_EQ(other.added, 4);
}

TEST_F(ErrorFramework, UnknownBroadcastersAndTheMissingRegistry)
{
    StubBroadcaster stray(QStringLiteral("Stray"));
    const auto askForStray = [&] {
        // The lookup runs under handled, so a failure inside it is reported with the label
        // MainWin.Open.
        handled("MainWin.Open", [&] { EXPECT_EQ(QMEventGlobals::getBroadcastersGroup(stray), nullptr); });
    };
    askForStray();  // no broadcaster started yet: no registry at all
    EXPECT_EQ(debugLog.last(), "There was a nilobject error in global:getBroadcastersGroup MainWin.Open .");

    askForStray();  // the log, made by that report, started the registry
    EXPECT_EQ(lastEntry().getMessage(), "Broadcaster not found.");
    EXPECT_EQ(lastEntry().getLevel(), 1);

    // Resetting drops the log and the error level. The next lookup again yields exactly one debug
    // line naming getBroadcastersGroup.
    Globals::resetForNewProcess();
    EXPECT_EQ(ErrorAndLoggingGlobals::applicationLog(), nullptr);
    EXPECT_EQ(ErrorAndLoggingGlobals::errorLevel(), 0);
    debugLog.clear();
    askForStray();
    EXPECT_EQ(debugLog.size(), 1);
    EXPECT_TRUE(debugLog.last().contains("global:getBroadcastersGroup"));
}
