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
    if (!crashed && exitCode == kDismissed)
        return std::nullopt;
    const auto says = [&](const char* text) { return errorOutput.contains(text); };
    if (says("No authentication agent found")) {
        return make(Kind::NoAgent, QStringLiteral("No polkit authentication agent is running in this desktop session, so "
                                                  "nobody can be asked for an administrator's password."),
                    QStringLiteral("Install and start the polkit agent for your desktop (GNOME and KDE Plasma bring "
                                   "their own; otherwise e.g. \"polkit-kde-agent-1\", \"mate-polkit\", \"lxpolkit\" or "
                                   "\"policykit-1-gnome\"), then log in again."));
    }
    if (says("Error getting authority") || says("Cannot connect to the system bus") || says("PolicyKit1")) {
        return make(Kind::NoAuthority, QStringLiteral("The polkit service (polkitd) does not answer: %1").arg(lastLine(errorOutput)),
                    QStringLiteral("Install the \"polkitd\" package and make sure it runs (sudo apt install polkitd; "
                                   "systemctl status polkit)."));
    }
    if (!crashed && exitCode == kNotAuthorized) {
        const QString said = lastLine(errorOutput);
        return make(Kind::Refused,
                    said.isEmpty() ? QStringLiteral("polkit refused to start Nightfold's privileged helper.")
                                   : QStringLiteral("polkit refused to start Nightfold's privileged helper: %1").arg(said),
                    QStringLiteral("Log in as an administrator (a member of \"sudo\"). If you are one, Nightfold's "
                                   "polkit action may be missing: ") + kReinstall);
    }
    const QString said = lastLine(errorOutput);
    QString reason = crashed ? QStringLiteral("Nightfold's privileged helper stopped before it was ready.")
                             : QStringLiteral("Nightfold's privileged helper ended before it was ready (exit status %1).").arg(exitCode);
    if (!said.isEmpty())
        reason += QLatin1Char(' ') + said;
    return make(Kind::Failed, reason, kReinstall);
}
