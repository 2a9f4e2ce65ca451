/*
 * Keeps the application's side of the store in two file-scope strings. One is the password, set by
 * setPassword and wiped by forget. The other is the last problem, which writeRules and afterSave
 * set and lastProblem reports. The sharing switch and the connection line live in the preferences
 * through EasyPrefs. writeRules joins the held password to the stored line only at the moment it
 * writes.
 */
#include "settings_app/app/StoreSharing.h"

#include "model/EasyPrefs.h"
#include "platform/SystemPaths.h"
#include "share/MachineCredentials.h"
#include "share/ShareAdmin.h"
#include "share/SharePrefs.h"
#include "share/SharedPass.h"
#include "share/SharedRules.h"
#include "share/StoreConnection.h"

#include <QFile>
#include <QFileInfo>

namespace {
QString g_password;
QString g_lastProblem;
}  // namespace

namespace StoreSharing {
bool enabled() { return EasyPrefs::GetPrefBoolean(SharePrefs::shareRules); }

QString adminLine() { return EasyPrefs::GetPrefString(SharePrefs::shareAdmin, QString()); }

void setEnabled(bool on) { EasyPrefs::SetPrefBoolean(SharePrefs::shareRules.name, on); }

void setAdminLine(const QString& line)
{
    // A password typed into the line is dropped: it is asked for, never kept.
    QString why;
    const auto settings = StoreConnection::parseLine(line, why);
    QStringList kept;
    if (settings) {
        for (const auto& [key, value] : *settings) {
            if (key != QLatin1String("password"))
                kept << key + QLatin1Char('=') + StoreConnection::quoteValue(value);
        }
    }
    // A line that parses is rebuilt pair by pair, each value quoted again; a line that does not
    // parse is kept as typed, only trimmed.
    EasyPrefs::SetPrefString(SharePrefs::shareAdmin, settings ? kept.join(QLatin1Char(' ')) : line.trimmed());
}

void setPassword(const QString& password) { g_password = password; }
bool hasPassword() { return !g_password.isEmpty(); }

void forget()
{
    // Blanks the characters of the password before emptying it, and the last problem goes with it.
    g_password.fill(QLatin1Char(' '));
    g_password.clear();
    g_lastProblem.clear();
}

QString writeRules()
{
    if (adminLine().isEmpty())
        return QStringLiteral("No store is set: give the administrator's connection line.");
    // The held password becomes a quoted password= pair here alone, appended to the stored
    // connection line.
    const ShareAdmin::Outcome written = ShareAdmin::writeRules(
        adminLine() + QStringLiteral(" password=") + StoreConnection::quoteValue(g_password), SharedRules::encode());
    // A write that succeeds clears any earlier problem, so lastProblem then answers empty.
    g_lastProblem = written.ok ? QString() : QStringLiteral("The rules did not reach the store: ") + written.why;
    return g_lastProblem;
}

void afterSave()
{
    // With sharing off the store is not behind, so an old problem is dropped.
    if (!enabled()) {
        g_lastProblem.clear();
        return;
    }
    if (!hasPassword()) {
        g_lastProblem = QStringLiteral("The rules were saved on this computer only: the store's password was not given.");
        return;
    }
    writeRules();
}

QString lastProblem() { return g_lastProblem; }

QString agentView()
{
    // Three answers, checked in this order: no login file installed, then no readable state file,
    // then the storeAway flag of the last pass.
    if (!QFileInfo::exists(SystemPaths::resolve(MachineCredentials::serviceFile)))
        return QStringLiteral("This computer's agent counts alone (no store's login installed).");
    QFile file(SystemPaths::resolve(SharedPass::stateFile));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("This computer's agent has not reached the store yet.");
    const ShareState state = ShareState::fromJson(file.readAll());
    return state.storeAway ? QStringLiteral("The store is away: this computer enforces with the minutes it last knew.")
                           : QStringLiteral("The store answered this computer's last pass.");
}
}  // namespace StoreSharing
