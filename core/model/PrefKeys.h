#pragma once

#include <QString>

// Every preference key either program reads or writes, each with its one
// spelling and the default its reads give. Names match without regard to
// case. A read that deliberately uses another default or spelling has a row
// of its own below, saying why; call sites name a row, never a text.
//
// No program writes the numeric keys or debugToConsole: they keep their
// defaults unless the file carries a value.
namespace PrefKeys {
struct Boolean {
    QString name;
    bool byDefault;
};
struct Number {
    QString name;
    int byDefault;
};
// A file item, stored as its absolute path; none by default.
struct FileItem {
    QString name;
};
// A text, empty by default.
struct Text {
    QString name;
};

// Set by a forced log-out or switch-out and saved at once; the next pass clears it.
inline const Boolean justLoggedOut{QStringLiteral("justLoggedOut"), false};
// Where the settings application last started; the countdown opens it from there.
inline const FileItem appLocation{QStringLiteral("appLocation")};
// Friday evening follows the weekend's rules, Sunday evening the week's.
inline const Boolean realWeekends{QStringLiteral("realWeekends"), true};
inline const Boolean showWarning{QStringLiteral("showWarning"), true};
inline const Number warnMinutes{QStringLiteral("warnMinutes"), 15};
inline const Boolean displayCountdown{QStringLiteral("displayCountdown"), true};
inline const Number countMinutes{QStringLiteral("countMinutes"), 2};
// The preferences window's default. The main window, when it applies a
// schedule, reads it with whether switching out is possible as its default
// (Methods::canSwitchOut), asked only when no value is stored.
inline const Boolean useSwitching{QStringLiteral("useSwitching"), true};
inline const Boolean sleepOnLogOut{QStringLiteral("sleepOnLogOut"), true};
// Methods::sleepOrShutdown's first read: is anything to be done after a log-out.
inline const Boolean shutdownOnLogOut{QStringLiteral("shutdownOnLogOut"), true};
// Methods::sleepOrShutdown's second read, on purpose false by default:
// shutting down needs the key stored; without it the machine sleeps.
inline const Boolean shutdownOnLogOutIfStored{QStringLiteral("shutdownOnLogOut"), false};
// The preferences window's own spellings of the two; they reach the same
// entries, names matching without regard to case.
inline const Boolean sleepOnLogOutInPreferences{QStringLiteral("sleepOnLogout"), true};
inline const Boolean shutdownOnLogOutInPreferences{QStringLiteral("shutdownOnLogout"), true};
// Whether the users drawer opens with the main window.
inline const Boolean showUsers{QStringLiteral("showUsers"), true};
// The time zone the rules are judged in and its offset from UTC in seconds:
// stamped by the settings application's save, kept by the agent
// (model/RulesClock.h). A zone the agent does not follow is noted, so that
// the log says it once.
inline const Text rulesTimeZone{QStringLiteral("rulesTimeZone")};
inline const Text rulesUTCOffset{QStringLiteral("rulesUTCOffset")};
inline const Text refusedTimeZone{QStringLiteral("refusedTimeZone")};
// The real moment (UTC, stored seconds) the day of the last reset ends.
inline const Text dayEndsUTC{QStringLiteral("dayEndsUTC")};
// The application log copies its entries to the console.
inline const Boolean debugToConsole{QStringLiteral("debugToConsole"), true};
}  // namespace PrefKeys
