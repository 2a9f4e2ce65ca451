/*
 * Holds and changes the simulated machine: accounts and their lock state, login sessions and which
 * one is in front, background processes, crontabs, power and the event log. Lookups return
 * pointers into the lists, so they stay valid only until those lists change. Changes a person
 * would notice end by calling note, which stamps the text with Clock::now() and appends it to
 * events. Login sessions are kept apart from processes and are merged into one pid-sorted list
 * only by processTable.
 */
#include "sim/MachineState.h"

#include "platform/Clock.h"
#include "platform/SystemPaths.h"
#include "sim/SimFileSystem.h"

#include <algorithm>

const QString MachineState::loginwindowCommand =
    QStringLiteral("/System/Library/CoreServices/loginwindow.app/Contents/MacOS/loginwindow console");
const QString MachineState::finderCommand = QStringLiteral("/System/Library/CoreServices/Finder.app/Contents/MacOS/Finder");
const QString MachineState::cgsessionPath =
    QStringLiteral("/System/Library/CoreServices/Menu Extras/User.menu/Contents/Resources/CGSession");

namespace {
// The passwd value that, on 10.1 and 10.2, marks an account as locked, just as a missing passwd
// does.
const QString lockedPassword = QStringLiteral("uauudt_lmk");

QString rootCrontabPath() { return SystemPaths::cronTabsFolder + QStringLiteral("/root"); }

bool isRoot(const QString& user) { return user == QLatin1String("root"); }

// Serves both findLogin overloads: the return type follows logins.data(), so a const list yields a
// const pointer. Only the first login with that user is returned.
template <typename Logins>
auto findIn(Logins& logins, const QString& name) -> decltype(logins.data())
{
    for (auto& login : logins) {
        if (login.user == name)
            return &login;
    }
    return nullptr;
}
}  // namespace

SimAccount* MachineState::findAccount(const QString& name)
{
    for (SimAccount& account : accounts) {
        if (account.record.name() == name)
            return &account;
    }
    return nullptr;
}

const SimAccount* MachineState::findAccount(const QString& name) const
{
    // Reuses the mutable lookup; it only reads, so casting away const changes nothing.
    return const_cast<MachineState*>(this)->findAccount(name);
}

SimLogin* MachineState::findLogin(const QString& name) { return findIn(logins, name); }
const SimLogin* MachineState::findLogin(const QString& name) const { return findIn(logins, name); }

// Null unless a user's desktop is in front and frontUser still has a login, so callers need not
// check front themselves.
SimLogin* MachineState::frontLogin() { return front == FrontKind::User ? findLogin(frontUser) : nullptr; }
const SimLogin* MachineState::frontLogin() const { return front == FrontKind::User ? findLogin(frontUser) : nullptr; }

bool MachineState::isOlderSystem() const
{
    return osVersion.startsWith(QLatin1String("10.1")) || osVersion.startsWith(QLatin1String("10.2"));
}

bool MachineState::isLocked(const AccountRecord& record) const
{
    // Older systems are locked when passwd is absent or equals lockedPassword; later ones exactly
    // when authentication_authority is absent.
    if (isOlderSystem())
        return !record.has(QStringLiteral("passwd")) || record.value(QStringLiteral("passwd")) == lockedPassword;
    return !record.has(QStringLiteral("authentication_authority"));
}

QString MachineState::productVersion() const
{
    // Any other osVersion, an empty one included, reports as 10.3.9, and buildVersion likewise
    // falls back to 7W98.
    if (osVersion == QLatin1String("10.1"))
        return QStringLiteral("10.1.5");
    if (osVersion == QLatin1String("10.2"))
        return QStringLiteral("10.2.8");
    return QStringLiteral("10.3.9");
}

QString MachineState::buildVersion() const
{
    if (osVersion == QLatin1String("10.1"))
        return QStringLiteral("5S60");
    if (osVersion == QLatin1String("10.2"))
        return QStringLiteral("6R73");
    return QStringLiteral("7W98");
}

QList<SimProcess> MachineState::processTable() const
{
    // Each login adds its loginwindow and, when finderPid is not 0, its Finder. Example: processes
    // 400 and 401 plus a login with loginwindowPid 120 and no Finder give 120, 400, 401.
    QList<SimProcess> table = processes;
    for (const SimLogin& login : logins) {
        table.append({login.user, login.loginwindowPid, loginwindowCommand});
        if (login.finderPid != 0)
            table.append({login.user, login.finderPid, finderCommand});
    }
    std::stable_sort(table.begin(), table.end(), [](const SimProcess& a, const SimProcess& b) { return a.pid < b.pid; });
    return table;
}

QString MachineState::crontab(const QString& user) const
{
    // Root's crontab is read from its file; a missing file reads as empty text, and only
    // hasCrontab tells the two apart.
    if (isRoot(user))
        return QString::fromUtf8(SimFileSystem::read(rootCrontabPath()).value_or(QByteArray()));
    return crontabs.value(user);
}

bool MachineState::hasCrontab(const QString& user) const
{
    return isRoot(user) ? SimFileSystem::exists(rootCrontabPath()) : crontabs.contains(user);
}

bool MachineState::setCrontab(const QString& user, const QString& text)
{
    if (!isRoot(user)) {
        crontabs.insert(user, text);
        return true;
    }
    // If the folders cannot be made the write is not attempted; either failure returns false.
    return SimFileSystem::makeFolders(SystemPaths::cronTabsFolder) && SimFileSystem::write(rootCrontabPath(), text.toUtf8());
}

void MachineState::setUserProperty(const QString& name, const QString& key, const QStringList& values)
{
    SimAccount* account = findAccount(name);
    if (!account)
        return;
    // Taken before the change so noteLockChange can tell whether this edit crossed it. Example: on
    // 10.3, setting authentication_authority on an account without one notes account restored.
    const bool wasLocked = isLocked(account->record);
    account->record.setValues(key, values);
    noteLockChange(name, wasLocked);
}

void MachineState::destroyUserProperty(const QString& name, const QString& key)
{
    SimAccount* account = findAccount(name);
    if (!account)
        return;
    const bool wasLocked = isLocked(account->record);
    account->record.remove(key);
    noteLockChange(name, wasLocked);
}

void MachineState::noteLockChange(const QString& name, bool wasLocked)
{
    // Callers have already found the account, so this lookup does not return null. Edits that
    // leave the lock state unchanged add no event.
    const bool locked = isLocked(findAccount(name)->record);
    if (locked != wasLocked)
        note((locked ? QStringLiteral("account locked: ") : QStringLiteral("account restored: ")) + name);
}

void MachineState::endLogin(const QString& name)
{
    logins.removeIf([&](const SimLogin& login) { return login.user == name; });
    if (front == FrontKind::User && frontUser == name) {
        front = FrontKind::LoginWindow;
        frontUser.clear();
    }
    note(QStringLiteral("user logged out: ") + name);
}

void MachineState::switchOutFront()
{
    // Each pending suspend swallows one call with no note: with suspendsToIgnore 2, the first two
    // calls only count down and the third switches out.
    if (suspendsToIgnore > 0) {
        --suspendsToIgnore;
        return;
    }
    if (front != FrontKind::User)
        return;
    note(QStringLiteral("user switched out: ") + frontUser);
    front = FrontKind::LoginWindow;
    frontUser.clear();
}

void MachineState::setPower(PowerState state)
{
    power = state;
    // Shutting down or restarting ends every login session but leaves processes as they are;
    // sleeping keeps both.
    if (state == PowerState::ShutDown || state == PowerState::Restarting) {
        logins.clear();
        front = FrontKind::LoginWindow;
        frontUser.clear();
    }
    if (state != PowerState::Awake)
        note(QStringLiteral("machine ") + powerStateName(state));
}

bool MachineState::closeApplication(const QString& user, const QString& application)
{
    SimLogin* login = findLogin(user);
    if (!login || !login->applications.removeOne(application))
        return false;
    // Zeroing finderPid drops the Finder from processTable and makes the Finder questions answer
    // that it is not running.
    if (application == QLatin1String("Finder"))
        login->finderPid = 0;
    // The first remaining application comes to front, or none when the list is now empty.
    if (login->frontApplication == application)
        login->frontApplication = login->applications.isEmpty() ? QString() : login->applications.constFirst();
    note(QStringLiteral("application closed: %1 (%2)").arg(application, user));
    return true;
}

bool MachineState::killEveryProcessOf(const QString& user)
{
    // Taken before processes are removed, so a user with only a login, only processes, or both
    // counts as a success.
    const bool hadLogin = findLogin(user) != nullptr;
    const qsizetype ended = processes.removeIf([&](const SimProcess& p) { return p.user == user; });
    if (!hadLogin && ended == 0)
        return false;
    note(QStringLiteral("every process of %1 killed").arg(user));
    if (hadLogin)
        endLogin(user);
    return true;
}

void MachineState::openApplication(const QString& path, const QString& event)
{
    SimLogin* login = frontLogin();
    const QString user = login ? login->user : QString();
    openedApplications.append({Clock::now(), path, user});
    // The last path component without .app: /Applications/Foo.app gives Foo. It is appended once
    // and does not become the front application.
    QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (name.endsWith(QLatin1String(".app")))
        name.chop(4);
    if (login && !login->applications.contains(name))
        login->applications.append(name);
    note(user.isEmpty() ? event : event + QStringLiteral(": ") + user);
}

int MachineState::killAgents()
{
    return static_cast<int>(processes.removeIf([](const SimProcess& p) {
        // Only the program's file name counts, not its folder or arguments:
        // /usr/local/bin/NightfoldAgent --once matches. The count of removed entries is returned.
        const QString program = p.command.section(QLatin1Char(' '), 0, 0);
        return program.section(QLatin1Char('/'), -1) == QLatin1String("NightfoldAgent");
    }));
}

void MachineState::note(const QString& text) { events.append({Clock::now(), text}); }

QString powerStateName(PowerState state)
{
    switch (state) {
    case PowerState::Awake: return QStringLiteral("awake");
    case PowerState::Asleep: return QStringLiteral("asleep");
    case PowerState::ShutDown: return QStringLiteral("shut down");
    case PowerState::Restarting: return QStringLiteral("restarting");
    }
    return {};
}

QString frontKindName(FrontKind kind)
{
    switch (kind) {
    case FrontKind::LoginWindow: return QStringLiteral("login window");
    case FrontKind::User: return QStringLiteral("user");
    case FrontKind::AuthDialog: return QStringLiteral("auth dialog");
    case FrontKind::NoDesktop: return QStringLiteral("no desktop");
    }
    return {};
}
