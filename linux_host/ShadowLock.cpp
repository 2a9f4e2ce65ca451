/*
 * Locks and unlocks accounts by running usermod on their shadow line, and keeps what it changed in
 * the host store so the change can be put back. The lock record is written before usermod runs,
 * and the shadow line is read again afterwards to see what actually happened. An account without a
 * shadow line is locked by its record alone. Unlocking restores the recorded expiry and lifts only
 * a password lock this code set, and restoreEverything unlocks every account that has a record.
 */
#include "linux_host/ShadowLock.h"

#include "linux_host/AccountDatabase.h"
#include "linux_host/LockedUsersList.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

namespace {
// Always opened through m_config.resolve, so it can lie under a root folder.
const QString kShadow = QStringLiteral("/etc/shadow");
// The expiry our lock writes: the second day of 1970, long past.
const QString kLockedExpiry = QStringLiteral("1");

ShadowLock::Result result(ShadowLock::Outcome outcome, const QString& message) { return {outcome, message}; }

// Accepts an empty expiry or up to nine digits; anything else, e.g. "-1", makes lock refuse,
// because unlock hands the recorded value back to --expiredate.
bool isDayCount(const QString& expiry)
{
    static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,9}")));
    return expiry.isEmpty() || digits.match(expiry).hasMatch();
}

// Merges the tool's output into one line so each result message stays one line.
QString oneLine(QString text)
{
    text = text.trimmed();
    text.replace(QLatin1Char('\n'), QLatin1String(" / "));
    return text;
}
}  // namespace

// What the account's shadow line says; the password hash is not kept.
struct ShadowLock::ShadowState {
    // Nine colon-separated fields; the other members are filled only when this holds.
    bool wellFormed = false;  // nine fields
    bool passwordLocked = false;
    bool passwordEmpty = false;
    QString expiry;
};

ShadowLock::ShadowLock(LinuxHostConfig config, HostStore& store) : m_config(std::move(config)), m_store(store) {}

// The first character cannot be '-', so usermod never reads the name as an option; "." and ".."
// are refused explicitly.
bool ShadowLock::isSafeName(const QString& name)
{
    static const QRegularExpression safe(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9._][A-Za-z0-9._-]*")));
    return safe.match(name).hasMatch() && name != QLatin1String(".") && name != QLatin1String("..");
}

std::optional<ShadowLock::ShadowState> ShadowLock::shadowState(const QString& name) const
{
    QFile file(m_config.resolve(kShadow));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The ':' in the prefix keeps "ann" from matching the line of "anna"; the first matching line
    // decides, and without one the result is nullopt, as it is when the file cannot be opened.
    const QByteArray prefix = name.toUtf8() + ':';
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.startsWith(prefix))
            continue;
        const QList<QByteArray> fields = line.split(':');
        ShadowState state;
        state.wellFormed = fields.size() == 9;
        if (state.wellFormed) {
            // A hash starting with '!' counts as password-locked; index 7 is the account
            // expiration field.
            state.passwordLocked = fields[1].startsWith('!');
            state.passwordEmpty = fields[1].isEmpty();
            state.expiry = QString::fromLatin1(fields[7]);
        }
        return state;
    }
    return std::nullopt;
}

QString ShadowLock::runUsermod(const QString& name, QStringList options) const
{
    QStringList arguments;
    // Without NSS, usermod is pointed at the files under rootFolder with --prefix.
    if (!m_config.readsThroughNss())
        arguments << QStringLiteral("--prefix") << m_config.rootFolder;
    arguments << options << name;

    QProcess tool;
    // Starts from an empty environment, so nothing of the caller's environment reaches the tool;
    // LC_ALL=C keeps its messages untranslated.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/sbin:/usr/bin:/sbin:/bin"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    tool.setProcessEnvironment(environment);
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.setStandardInputFile(QProcess::nullDevice());
    tool.start(m_config.usermodProgram, arguments);
    const QString command = m_config.usermodProgram + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
    // Returns an empty string on success and otherwise one line naming the command and what went
    // wrong.
    if (!tool.waitForStarted(m_config.toolTimeoutMs))
        return QStringLiteral("%1 did not start: %2").arg(command, tool.errorString());
    if (!tool.waitForFinished(m_config.toolTimeoutMs)) {
        // A tool that overruns is killed and given up to 5 seconds to be reaped.
        tool.kill();
        tool.waitForFinished(5000);
        return QStringLiteral("%1 did not end within %2 ms and was killed").arg(command).arg(m_config.toolTimeoutMs);
    }
    const QString output = oneLine(QString::fromUtf8(tool.readAll()));
    if (tool.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("%1 crashed").arg(command);
    if (tool.exitCode() != 0)
        return QStringLiteral("%1 failed with status %2: %3").arg(command).arg(tool.exitCode()).arg(output);
    return {};
}

ShadowLock::Result ShadowLock::lock(const QString& name)
{
    if (!isSafeName(name))
        return result(Outcome::Refused, QStringLiteral("Cannot lock \"%1\": not an account name the shadow tools can be handed").arg(name));
    const auto account = AccountDatabase(m_config).account(name);
    if (!account)
        return result(Outcome::Refused, QStringLiteral("Cannot lock %1: there is no such account").arg(name));
    // Accounts with uid 0 are refused before the shadow file is even read.
    if (account->uid == 0)
        return result(Outcome::Refused, QStringLiteral("Cannot lock %1: an account with uid 0 is never locked").arg(name));
    const auto before = shadowState(name);
    // No shadow line: the account comes from elsewhere and is locked by its record only.
    if (!before)
        return lockDirectoryAccount(name, account->uid);
    if (!before->wellFormed || !isDayCount(before->expiry))
        return result(Outcome::Refused, QStringLiteral("Cannot lock %1: its line in %2 is not one usermod could put back").arg(name, kShadow));

    QString error;
    const auto stored = m_store.account(name, &error);
    if (!stored)
        return result(Outcome::Failed, QStringLiteral("Cannot lock %1: %2").arg(name, error));
    // Counts as already locked only when both the record and the lock expiry are there; a record
    // whose expiry has been changed since goes on to lock again.
    if (stored->lock && before->expiry == kLockedExpiry)
        return result(Outcome::Unchanged, QStringLiteral("%1 is already locked").arg(name));

    // The record comes first: a crash after usermod must still find what to put back.
    const bool lockPassword = !before->passwordLocked && !before->passwordEmpty;
    const LockRecord record{.uid = account->uid,
                            .passwordWasLocked = before->passwordLocked,
                            .passwordLockedByUs = lockPassword,
                            .expiry = before->expiry,
                            .lockedAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODate)};
    if (!m_store.modify([&](HostStoreContents& contents) { contents.accounts[name].lock = record; }, &error))
        return result(Outcome::Failed, QStringLiteral("Cannot lock %1: its lock record cannot be written: %2").arg(name, error));

    QStringList options;
    if (lockPassword)
        options << QStringLiteral("--lock");
    options << QStringLiteral("--expiredate") << kLockedExpiry;
    const QString problem = runUsermod(name, options);

    // Success is judged from the shadow line as read again, not from usermod's status.
    const auto after = shadowState(name);
    if (after && after->expiry == kLockedExpiry && (!lockPassword || after->passwordLocked))
        return result(Outcome::Done, QStringLiteral("%1 locked").arg(name));
    const QString why = problem.isEmpty() ? QStringLiteral("usermod left the shadow line unlocked") : problem;
    // Only when neither the expiry nor the password lock moved is the record dropped; after a
    // partial change, e.g. a new expiry but no password lock, it is kept so unlock can restore the
    // line.
    if (after && after->expiry == before->expiry && after->passwordLocked == before->passwordLocked) {
        // Nothing changed: the record would only claim a lock that is not there.
        m_store.modify([&](HostStoreContents& contents) { contents.accounts[name].lock.reset(); });
        return result(Outcome::Failed, QStringLiteral("Cannot lock %1, left as it was: %2").arg(name, why));
    }
    return result(Outcome::Failed, QStringLiteral("Cannot lock %1 fully, its lock record kept to put it back: %2").arg(name, why));
}

ShadowLock::Result ShadowLock::unlock(const QString& name)
{
    if (!isSafeName(name))
        return result(Outcome::Refused, QStringLiteral("Cannot unlock \"%1\": not an account name the shadow tools can be handed").arg(name));
    QString error;
    const auto stored = m_store.account(name, &error);
    if (!stored)
        return result(Outcome::Failed, QStringLiteral("Cannot unlock %1: %2").arg(name, error));
    // Without a record nothing is touched, whatever the shadow line says.
    if (!stored->lock)
        return result(Outcome::Refused, QStringLiteral("Not unlocking %1: Nightfold has no record of locking it, "
                                                       "so any lock it has is not ours to lift")
                                            .arg(name));
    const LockRecord record = *stored->lock;
    // Used when there is nothing to restore: Unchanged if the record could be dropped, Failed if
    // not.
    const auto dropRecord = [&](const QString& why) {
        const bool dropped = m_store.modify([&](HostStoreContents& contents) { contents.accounts[name].lock.reset(); }, &error);
        return result(dropped ? Outcome::Unchanged : Outcome::Failed,
                      QStringLiteral("Not unlocking %1: %2; %3").arg(name, why, dropped ? QStringLiteral("its lock record is dropped")
                                                                                        : QStringLiteral("its lock record cannot be dropped: ") + error));
    };

    const auto before = shadowState(name);
    if (!before) {
        // A directory account's lock is its line in the list, which goes with the record.
        const auto account = AccountDatabase(m_config).account(name);
        if (!account)
            return dropRecord(QStringLiteral("there is no such account any more"));
        if (!m_store.modify([&](HostStoreContents& contents) { contents.accounts[name].lock.reset(); }, &error))
            return result(Outcome::Failed, QStringLiteral("Cannot unlock %1, it stays locked: %2").arg(name, error));
        return result(Outcome::Done, QStringLiteral("%1 unlocked (taken off the list of locked users)").arg(name));
    }
    // An expiry other than the lock's means it was changed after locking, so the record is dropped
    // and the line left alone.
    if (!before->wellFormed || before->expiry != kLockedExpiry)
        return dropRecord(QStringLiteral("someone else lifted the lock, left as it is"));

    // The password is unlocked only if this code locked it and it is still locked.
    const bool unlockPassword = record.passwordLockedByUs && before->passwordLocked;
    QStringList options;
    if (unlockPassword)
        options << QStringLiteral("--unlock");
    options << QStringLiteral("--expiredate") << record.expiry;
    const QString problem = runUsermod(name, options);

    const auto after = shadowState(name);
    // Checked on the line as read again; the record is removed only after the restore is
    // confirmed.
    if (!after || after->expiry != record.expiry || (unlockPassword && after->passwordLocked))
        return result(Outcome::Failed, QStringLiteral("Cannot unlock %1, it stays locked: %2")
                                           .arg(name, problem.isEmpty() ? QStringLiteral("usermod left the shadow line locked") : problem));
    if (!m_store.modify([&](HostStoreContents& contents) { contents.accounts[name].lock.reset(); }, &error))
        return result(Outcome::Failed, QStringLiteral("%1 unlocked, but its lock record cannot be removed: %2").arg(name, error));
    return result(Outcome::Done, QStringLiteral("%1 unlocked").arg(name));
}

// A store read error also gives false, with error filled in by account().
bool ShadowLock::isLocked(const QString& name, QString* error)
{
    const auto stored = m_store.account(name, error);
    if (!stored || !stored->lock)
        return false;
    // Without a shadow line the lock is the list's, which holds every name with a record.
    const auto state = shadowState(name);
    return !state || state->expiry == kLockedExpiry;
}

// Writes a record only, with an empty expiry and no password flags, so unlock takes the
// record-only path.
ShadowLock::Result ShadowLock::lockDirectoryAccount(const QString& name, unsigned uid)
{
    if (!LockedUsersList::canHold(name))
        return result(Outcome::Refused, QStringLiteral("Cannot lock %1: the account is not in %2 (a network directory's?), "
                                                       "and its name cannot be a line of the list of locked users")
                                            .arg(name, kShadow));
    QString error;
    const auto stored = m_store.account(name, &error);
    if (!stored)
        return result(Outcome::Failed, QStringLiteral("Cannot lock %1: %2").arg(name, error));
    if (stored->lock)
        return result(Outcome::Unchanged, QStringLiteral("%1 is already locked").arg(name));
    const LockRecord record{.uid = uid,
                            .passwordWasLocked = false,
                            .passwordLockedByUs = false,
                            .expiry = QString(),
                            .lockedAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODate)};
    if (!m_store.modify([&](HostStoreContents& contents) { contents.accounts[name].lock = record; }, &error))
        return result(Outcome::Failed, QStringLiteral("Cannot lock %1: %2").arg(name, error));
    return result(Outcome::Done, QStringLiteral("%1 locked (a directory account: put on the list of locked users)").arg(name));
}

// One result for each recorded lock, or a single Failed result when the store cannot be read.
QList<ShadowLock::Result> ShadowLock::restoreEverything()
{
    QString error;
    const auto contents = m_store.read(&error);
    if (!contents)
        return {result(Outcome::Failed, QStringLiteral("Cannot restore the locked accounts: %1").arg(error))};
    QList<Result> results;
    for (auto it = contents->accounts.cbegin(); it != contents->accounts.cend(); ++it) {
        if (it->lock)
            results.append(unlock(it.key()));
    }
    return results;
}
