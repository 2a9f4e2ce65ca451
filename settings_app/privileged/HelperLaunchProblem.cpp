/*
 * Builds the administrator-facing HelperLaunchProblem values: two for a launcher or helper file
 * that cannot be run, and one chosen from how pkexec ended. fromEnd tests the exit status and the
 * text written on standard error in a fixed order. The first check that matches decides the kind,
 * and anything left over becomes Failed with the launcher's last line appended.
 */
#include "settings_app/privileged/HelperLaunchProblem.h"

#include <QList>

namespace {
using Kind = HelperLaunchProblem::Kind;

// pkexec's own exit statuses.
constexpr int kDismissed = 126;
constexpr int kNotAuthorized = 127;

const QString kReinstall = QStringLiteral("Reinstall the \"nightfold\" package (sudo apt install --reinstall nightfold).");

// The last line the launcher wrote, for the administrator (the one that says why).
QString lastLine(const QByteArray& errorOutput)
{
    // Trimming first keeps a trailing newline from making the last line empty. The line is capped
    // at 300 characters to keep the alert short, and empty output gives an empty string.
    const QList<QByteArray> lines = errorOutput.trimmed().split('\n');
    return QString::fromUtf8(lines.isEmpty() ? QByteArray() : lines.last().trimmed()).left(300);
}

HelperLaunchProblem make(Kind kind, QString reason, QString remedy)
{
    return HelperLaunchProblem{kind, std::move(reason), std::move(remedy)};
}
}  // namespace

HelperLaunchProblem HelperLaunchProblem::missingPrompt(const QString& promptPath)
{
    return make(Kind::NoPrompt,
                QStringLiteral("Nightfold cannot ask for an administrator's password: %1 is missing.").arg(promptPath),
                QStringLiteral("Install the \"pkexec\" and \"polkitd\" packages (sudo apt install pkexec polkitd), then try "
                               "again."));
}

HelperLaunchProblem HelperLaunchProblem::missingHelper(const QString& helperPath)
{
    return make(Kind::NoHelper, QStringLiteral("Nightfold's privileged helper is missing: %1.").arg(helperPath), kReinstall);
}

std::optional<HelperLaunchProblem> HelperLaunchProblem::fromEnd(int exitCode, bool crashed, const QByteArray& errorOutput)
{
    // A dismissed prompt (exit 126 without a crash) yields nothing, so report() stores no problem
    // and no alert is shown.
    if (!crashed && exitCode == kDismissed)
        return std::nullopt;
    const auto says = [&](const char* text) { return errorOutput.contains(text); };
    // Every way pkexec says there is nobody to ask: no agent registered, and
    // its own terminal prompt impossible (no terminal, as from the desktop's menu).
    if (says("No authentication agent found") || says("Error creating textual authentication agent")
        || says("Error registering local authentication agent")) {
        return make(Kind::NoAgent, QStringLiteral("No polkit authentication agent is running in this desktop session, so "
                                                  "nobody can be asked for an administrator's password."),
                    QStringLiteral("Install and start the polkit agent for your desktop (GNOME and KDE Plasma bring "
                                   "their own; otherwise e.g. \"polkit-kde-agent-1\", \"mate-polkit\", \"lxpolkit\" or "
                                   "\"policykit-1-gnome\"), then log in again."));
    }
    // No system bus at all: polkitd may well be installed, it just cannot be reached.
    if (says("Could not connect") || says("Cannot connect to the system bus")) {
        return make(Kind::NoBus,
                    QStringLiteral("The system's message bus (D-Bus) is not running, so polkit cannot be asked for an "
                                   "administrator's password: %1")
                        .arg(lastLine(errorOutput)),
                    QStringLiteral("Start the system's message bus (sudo systemctl start dbus; it comes with the \"dbus\" "
                                   "package), then try again."));
    }
    // This check comes after the agent and bus checks, so output that also mentions a missing bus
    // is still reported as NoBus.
    if (says("Error getting authority") || says("Error checking for authorization") || says("PolicyKit1")) {
        return make(Kind::NoAuthority, QStringLiteral("The polkit service (polkitd) does not answer: %1").arg(lastLine(errorOutput)),
                    QStringLiteral("Install the \"polkitd\" package and make sure it runs (sudo apt install polkitd; "
                                   "systemctl status polkit)."));
    }
    // Refused needs both exit status 127 and pkexec's own wording; a 127 without that text falls
    // through to Failed below.
    if (!crashed && exitCode == kNotAuthorized && says("Not authorized")) {
        return make(Kind::Refused,
                    QStringLiteral("The administrator's password was not accepted, or this account may not act as an "
                                   "administrator."),
                    QStringLiteral("Try again with the name and password of an administrator (a member of \"sudo\")."));
    }
    // The reason carries the exit status, or the crash, and then the launcher's last line, for
    // example "…ended before it was ready (exit status 1). <last line>".
    const QString said = lastLine(errorOutput);
    QString reason = crashed ? QStringLiteral("Nightfold's privileged helper stopped before it was ready.")
                             : QStringLiteral("Nightfold's privileged helper ended before it was ready (exit status %1).").arg(exitCode);
    if (!said.isEmpty())
        reason += QLatin1Char(' ') + said;
    return make(Kind::Failed, reason, QStringLiteral("Try again. If it keeps failing: ") + kReinstall);
}
