#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Why the administrator prompt could not start the root helper, in words for
// the administrator: what went wrong and what to install. Every failure but a
// cancelled prompt is one of these, so that a button never silently does
// nothing when the machine lacks pkexec, polkit or a polkit agent.
struct HelperLaunchProblem {
    enum class Kind {
        NoPrompt,     // pkexec is not there (or cannot be run)
        NoHelper,     // our own root helper is not where the prompt is told to find it
        NoAgent,      // no polkit authentication agent in this session (nor a terminal to ask on)
        NoBus,        // the system's message bus is not running: nothing of polkit can be reached
        NoAuthority,  // polkitd does not answer
        Refused,      // the password was not accepted, or the account may not act as an administrator
        Failed,       // anything else: the helper never said it was ready
    };

    Kind kind = Kind::Failed;
    QString reason;  // one sentence: what went wrong
    QString remedy;  // what to install or do about it

    static HelperLaunchProblem missingPrompt(const QString& promptPath);
    static HelperLaunchProblem missingHelper(const QString& helperPath);
    // A launcher that ended before the helper was ready, by its exit status
    // and what it wrote on standard error (pkexec: 126 dismissed, 127 not
    // authorized, no agent or no polkit). Nothing when the administrator
    // cancelled.
    static std::optional<HelperLaunchProblem> fromEnd(int exitCode, bool crashed, const QByteArray& errorOutput);
};
