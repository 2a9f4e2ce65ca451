#include "model/SettingsFile.h"

#include "base/LosslessText.h"
#include "base/StringStuff.h"
#include "base/TextCompare.h"
#include "log/AppDebugLog.h"
#include "log/ErrorAndLoggingGlobals.h"
#include "model/EasyPrefs.h"
#include "model/GetUsers.h"
#include "model/Globals.h"
#include "model/NightfoldUser.h"
#include "model/ReservedSave.h"
#include "model/RulesClock.h"
#include "model/SettingsLayout.h"
#include "platform/AuthorizationShell.h"
#include "platform/SystemPaths.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QTemporaryFile>
#include <optional>
#include <utility>

namespace {
bool g_damaged = false;
bool g_readBefore = false;
// The last read found the file but could not open it: the superuser's alone,
// read by the settings application before it holds an authorization.
bool g_unreadable = false;

// Accounts the directory listed but that cannot be managed this time (see
// GetUsers::HeldNames), by folded name, and their records from the file,
// carried over unread so that their rules outlive the pass.
struct HeldRecord {
    QString name;
    QByteArray rest;  // the record after the name, as stored
};
QSet<QString> g_held;
QList<HeldRecord> g_heldRecords;

// Case-blind equal names fold to the same text, so a hash finds them.
QString folded(const QString& name) { return name.toCaseFolded(); }

// The managed users by folded name, the first of equal names winning, so that
// reading stays linear in the number of users.
class UserIndex {
public:
    UserIndex()
    {
        for (int i = 1; i <= Globals::userCount(); ++i)
            add(Globals::Users[i]);
    }
    std::shared_ptr<NightfoldUser> find(const QString& name) const { return m_users.value(folded(name)); }
    void add(const std::shared_ptr<NightfoldUser>& user)
    {
        const QString key = folded(user->Name);
        if (!m_users.contains(key))
            m_users.insert(key, user);
    }

private:
    QHash<QString, std::shared_ptr<NightfoldUser>> m_users;
};

void loadAccounts()
{
    const GetUsers directory;
    QList<std::shared_ptr<UserClass>> accounts;
    directory.FetchStandardUsers(accounts);
    g_held.clear();
    g_heldRecords.clear();
    for (const QString& name : directory.HeldNames())
        g_held.insert(folded(name));
    // A user read earlier in this process whose account is now held is saved
    // from the file's record only, never twice.
    Globals::Users.removeIf([](const std::shared_ptr<NightfoldUser>& user) { return user && g_held.contains(folded(user->Name)); });
    UserIndex index;
    for (const auto& account : accounts) {
        if (auto existing = index.find(account->Name)) {
            existing->constructFrom(*account);
        } else {
            Globals::Users.append(std::make_shared<NightfoldUser>(*account));
            index.add(Globals::Users.last());
        }
    }
}

void readState(SettingsReader& reader, bool replaceStore)
{
    // A repeated read (discarded changes) replaces what the store holds.
    if (replaceStore)
        EasyPrefs::clear();

    const UserIndex index;
    QSet<QString> seen;
    const auto readUser = [&](const QString& name) {
        const QString key = folded(name);
        const qsizetype start = reader.position();
        if (seen.contains(key)) {
            // The first record of a name counts, as the first entry of a preference does.
            reader.noteRepair(QStringLiteral("a second record of ") + StringStuff::Quote(name));
            NightfoldUser().Load(reader);
        } else if (g_held.contains(key)) {
            NightfoldUser().Load(reader);
            g_heldRecords.append({name, reader.bytesBetween(start, reader.position())});
        } else if (auto user = index.find(name)) {
            user->Load(reader);
        } else {
            NightfoldUser().Load(reader);  // an account gone from the directory: read past it
        }
        seen.insert(key);
        if (reader.damaged())
            throw DamagedFileError(QStringLiteral("damaged record of \"%1\"").arg(name));
    };
    SettingsLayout::readFile(
        reader,
        [](const QString& name, const QString& value) {
            EasyPrefs::prefNames.append(name);
            EasyPrefs::prefItems.append(value);
        },
        readUser);
    // A user count lower than the records present (one flipped bit) leaves
    // whole records behind the last counted one: they are read too, so that
    // no one's rules are lost to it.
    if (reader.bytesLeft() > 0) {
        reader.noteRepair(QStringLiteral("%1 bytes after the last counted record").arg(reader.bytesLeft()));
        while (reader.bytesLeft() > 0)
            readUser(reader.readText());
    }
    if (!reader.repairs().isEmpty())
        throw DamagedFileError(QStringLiteral("damaged settings file: ") + reader.repairs().join(QStringLiteral("; ")));
}

// The whole file in memory: written in one go, a short write cannot pass unseen.
QByteArray encodedState()
{
    QByteArray bytes;
    SettingsWriter stream(bytes);
    // The store and the user list both begin at index 1.
    const int managed = Globals::userCount();
    SettingsLayout::writeFile(
        stream, EasyPrefs::count(),
        [](int i) { return SettingsLayout::Preference{EasyPrefs::prefNames[i + 1], EasyPrefs::prefItems[i + 1]}; },
        managed + static_cast<int>(g_heldRecords.size()), [&](int i) {
            if (i < managed) {
                Globals::Users[i + 1]->Save(stream);
                return;
            }
            const HeldRecord& held = g_heldRecords[i - managed];
            Methods::WriteString(stream, held.name);
            stream.writeBytes(held.rest);
        });
    return bytes;
}

void writeWhole(QFileDevice& file, const QByteArray& bytes)
{
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw RuntimeError(RuntimeError::Kind::Other, QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString()));
}

const QString& damagedCopy()
{
    static const QString path = SystemPaths::settingsFile + QStringLiteral(".damaged");
    return path;
}

void logKeptAside(bool kept)
{
    App::DebugLog(kept ? QStringLiteral("The settings file was damaged; a copy was kept as ") + damagedCopy()
                       : QStringLiteral("The settings file was damaged; no copy could be kept as ") + damagedCopy());
}

// The first write after reading a damaged file keeps that file for the
// administrator; later writes go over a sound file.
void keepDamagedFileAside()
{
    if (!g_damaged)
        return;
    g_damaged = false;
    QFile::remove(SystemPaths::resolve(damagedCopy()));
    const QString copy = SystemPaths::resolve(damagedCopy());
    const bool kept = QFile::copy(SystemPaths::resolve(SystemPaths::settingsFile), copy);
    // Everyone's rules and minutes: the superuser's alone, as the file is.
    logKeptAside(kept && QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
}

// The file's bytes, or nothing when there is no file or it cannot be read.
// The file is the superuser's alone: a program without his rights reads it
// through the privileged runner under the authorization given (0: it does not).
std::optional<QByteArray> settingsBytes(qint64 authorization)
{
    QFile file(SystemPaths::resolve(SystemPaths::settingsFile));
    if (!file.exists())
        return std::nullopt;
    if (file.open(QIODevice::ReadOnly))
        return file.readAll();
    if (authorization == 0)
        return std::nullopt;
    auto runner = Authorization::newShell();
    runner->Assign(authorization);
    if (!runner->Run(QStringLiteral("/bin/cat"), true, {SystemPaths::settingsFile}))
        return std::nullopt;
    return LosslessText::toBytes(runner->Result());
}

void readSettings(qint64 authorization)
{
    const bool readBefore = std::exchange(g_readBefore, true);
    loadAccounts();
    g_unreadable = false;
    const std::optional<QByteArray> bytes = settingsBytes(authorization);
    if (!bytes) {
        g_unreadable = QFile::exists(SystemPaths::resolve(SystemPaths::settingsFile));
        return;
    }
    SettingsReader reader(*bytes);
    try {
        readState(reader, readBefore);
    } catch (...) {
        // Not handled here: only noted, so the first save keeps the damaged file aside.
        g_damaged = g_damaged || reader.damaged() || !reader.repairs().isEmpty();
        throw;
    }
}

void writeInPlace()
{
    keepDamagedFileAside();
    ReservedSave::write(SystemPaths::resolve(SystemPaths::settingsFile), encodedState());
}

// What only the agent writes: the minutes it counted and a pending log-out.
struct AgentOwnedState {
    QHash<QString, QPair<int, int>> usage;  // folded name -> (activeMinutes, activeDay)
    std::optional<QString> justLoggedOut;
    std::optional<QString> dayEnds;
};

// Reads as much of the current file as is sound; a damaged rest is ignored.
AgentOwnedState readAgentOwnedState(qint64 authorization)
{
    AgentOwnedState state;
    const std::optional<QByteArray> bytes = settingsBytes(authorization);
    if (!bytes)
        return state;
    SettingsReader reader(*bytes);
    try {
        SettingsLayout::readFile(
            reader,
            [&](const QString& name, const QString& value) {
                if (!state.justLoggedOut && TextCompare::same(name, PrefKeys::justLoggedOut.name))
                    state.justLoggedOut = value;
                if (!state.dayEnds && TextCompare::same(name, PrefKeys::dayEndsUTC.name))
                    state.dayEnds = value;
            },
            [&](const QString& name) {
                SettingsLayout::FieldReader io(reader);
                SettingsLayout::UserRecord record;
                SettingsLayout::usage(io, record);
                if (!state.usage.contains(folded(name)))
                    state.usage.insert(folded(name), {record.activeMinutes, record.activeDay});
                SettingsLayout::schedules(io, record);  // read past
            });
    } catch (const DamagedFileError&) {
        // Whatever was read before the damage still counts.
    }
    return state;
}

void adoptAgentOwnedState(qint64 authorization)
{
    const AgentOwnedState state = readAgentOwnedState(authorization);
    for (int i = 1; i <= Globals::userCount(); ++i) {
        const auto found = state.usage.constFind(folded(Globals::Users[i]->Name));
        if (found != state.usage.constEnd()) {
            Globals::Users[i]->activeMinutes = found->first;
            Globals::Users[i]->activeDay = found->second;
        }
    }
    if (state.justLoggedOut)
        EasyPrefs::SetPrefString(PrefKeys::justLoggedOut.name, *state.justLoggedOut);
    if (state.dayEnds)
        EasyPrefs::SetPrefString(PrefKeys::dayEndsUTC.name, *state.dayEnds);
}
}  // namespace

namespace SettingsFile {
bool readWithRights(qint64 authorization)
{
    if (!g_unreadable || authorization == 0)
        return false;
    handled("Methods.ReadPrefs", [authorization] { readSettings(authorization); });
    return !g_unreadable;
}

// A new private file (unique name, mode 0600, created exclusively) that the
// superuser copies over the settings file; it is removed when this returns.
bool writeThroughPrivilegedCopy(qint64 authorization)
{
    // What is held is not what the file says: saving it would lose the rules.
    if (g_unreadable && !readWithRights(authorization))
        throw RuntimeError(RuntimeError::Kind::Other, QStringLiteral("cannot read ") + SystemPaths::settingsFile + QStringLiteral("; it is not written over"));
    adoptAgentOwnedState(authorization);
    // Saved by an administrator, the rules hold in the machine's zone from now on.
    RulesZone::stampAdministratorsZone();
    QTemporaryFile temporary(SystemPaths::resolve(SystemPaths::temporaryFolder()) + QStringLiteral("/nightfold.conf.XXXXXX"));
    if (!temporary.open())
        throw RuntimeError(RuntimeError::Kind::Other, QStringLiteral("cannot create a temporary file: ") + temporary.errorString());
    // Private, so that a copy that creates /etc/nightfold.conf anew leaves it
    // the superuser's alone; the application reads it back through the
    // privileged runner.
    writeWhole(temporary, encodedState());
    temporary.close();

    auto runner = Authorization::newShell();
    runner->Assign(authorization);
    if (g_damaged) {
        // A refused copy leaves the damaged file in place: try again at the next save.
        g_damaged = !runner->Run(QStringLiteral("/bin/cp"), true, {QStringLiteral("-f"), SystemPaths::settingsFile, damagedCopy()});
        logKeptAside(!g_damaged);
    }
    return runner->Run(QStringLiteral("/bin/cp"), true,
                       {QStringLiteral("-f"), SystemPaths::toSystemPath(temporary.fileName()), SystemPaths::settingsFile});
}
}  // namespace SettingsFile

namespace Methods {
void ReadPrefs()
{
    handled("Methods.ReadPrefs", [] { readSettings(0); });
}

bool SaveSettings(bool direct)
{
    return handledOr(false, "Methods.SaveSettings", [direct] {
        if (!direct)
            throw RuntimeError(RuntimeError::Kind::Other, QStringLiteral("only the settings application saves through a copy (Methods.SavePrefs)"));
        writeInPlace();
        return true;
    });
}

void WriteString(SettingsWriter& stream, const QString& text)
{
    handled("Methods.WriteString", [&] { stream.writeText(text); });
}

void WriteBoolean(SettingsWriter& stream, bool value)
{
    handled("Methods.WriteBoolean", [&] { stream.writeFlag(value); });
}

bool settingsFileDamaged() { return g_damaged; }

bool settingsFileUnreadable() { return g_unreadable; }

void resetSettingsFileState()
{
    g_damaged = false;
    g_readBefore = false;
    g_unreadable = false;
    g_held.clear();
    g_heldRecords.clear();
}
}  // namespace Methods
