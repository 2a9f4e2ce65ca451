/*
 * Answers account questions either for the running system, through NSS, or for a root folder whose
 * own etc files are parsed directly; config.readsThroughNss() picks the source in forEachPasswd,
 * withGroup and account(). readEntry grows one buffer for the reentrant C readers, and fromPasswd
 * turns each entry into a LinuxAccount. accounts() and account() then add an AccountsService
 * picture through PictureFinder and decide locality from the shadow and passwd name sets.
 * standardAccounts and standardUids filter by login.defs, and adminMembers joins the sudo and
 * wheel groups with primary-group membership.
 */
#include "linux_host/AccountDatabase.h"

#include <QFile>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <grp.h>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <vector>

namespace {
// Every use passes these through m_config.resolve first, except that pictureFor returns the
// unresolved icons path as the account's picture.
const QString kAccountsServiceUsers = QStringLiteral("/var/lib/AccountsService/users");
const QString kAccountsServiceIcons = QStringLiteral("/var/lib/AccountsService/icons");
// AccountsService's own files are small; a larger one is not read.
constexpr qint64 kUsersFileLimit = 64 * 1024;

// Null pointers map to an empty QString, so fromPasswd and adminMembers need no null checks of
// their own.
QString text(const char* value) { return value ? QString::fromUtf8(value) : QString(); }

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// "e" is glibc's close-on-exec flag; a failed fopen gives an empty File, which every caller tests
// before use.
File openForReading(const QString& path) { return File(std::fopen(QFile::encodeName(path).constData(), "re")); }

// Runs one of the reentrant readers (getpwent_r, fgetgrent_r, ...) with a
// buffer that grows while the entry does not fit; they answer ERANGE without
// moving on, so the same entry comes again. False at the end or on an error.
template <typename Entry, typename Read>
bool readEntry(Entry& entry, std::vector<char>& buffer, Read read)
{
    for (;;) {
        Entry* result = nullptr;
        const int error = read(&entry, buffer.data(), buffer.size(), &result);
        // Callers start at 16 KiB, so doubling stops after ten steps at 16 MiB; past that, ERANGE
        // falls through as a failure and ends the walk.
        if (error == ERANGE && buffer.size() < (1u << 24)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // A lookup that finds nothing answers 0 with result left null, so "not found" and "end of
        // database" both give false.
        return error == 0 && result != nullptr;
    }
}

template <typename Visit>
void forEachPasswd(const LinuxHostConfig& config, Visit visit)
{
    passwd entry{};
    std::vector<char> buffer(16 * 1024);
    // setpwent and endpwent bracket the walk, so it starts at the first entry and releases the
    // enumeration even when visit stops early.
    if (config.readsThroughNss()) {
        setpwent();
        while (readEntry(entry, buffer, [](passwd* e, char* b, size_t n, passwd** r) { return getpwent_r(e, b, n, r); })) {
            if (!visit(entry))
                break;
        }
        endpwent();
        return;
    }
    // A missing etc/passwd below the root yields no accounts, not an error.
    const File file = openForReading(config.resolve(QStringLiteral("/etc/passwd")));
    if (!file)
        return;
    FILE* stream = file.get();
    while (readEntry(entry, buffer, [stream](passwd* e, char* b, size_t n, passwd** r) { return fgetpwent_r(stream, e, b, n, r); })) {
        if (!visit(entry))
            break;
    }
}

// The first group of that name.
template <typename Visit>
void withGroup(const LinuxHostConfig& config, const char* name, Visit visit)
{
    group entry{};
    std::vector<char> buffer(16 * 1024);
    if (config.readsThroughNss()) {
        // NSS answers the first group of that name itself, so visit runs at most once.
        if (readEntry(entry, buffer, [name](group* e, char* b, size_t n, group** r) { return getgrnam_r(name, e, b, n, r); }))
            visit(entry);
        return;
    }
    const File file = openForReading(config.resolve(QStringLiteral("/etc/group")));
    if (!file)
        return;
    FILE* stream = file.get();
    // The file has no index: groups are scanned in order until the first name match.
    while (readEntry(entry, buffer, [stream](group* e, char* b, size_t n, group** r) { return fgetgrent_r(stream, e, b, n, r); })) {
        if (qstrcmp(entry.gr_name, name) == 0) {
            visit(entry);
            return;
        }
    }
}

// The first field of every line of a colon-separated file (passwd, shadow).
QSet<QString> namesIn(const QString& path)
{
    QSet<QString> names;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return names;
    const QByteArray contents = file.readAll();
    qsizetype start = 0;
    while (start < contents.size()) {
        qsizetype end = contents.indexOf('\n', start);
        if (end < 0)
            end = contents.size();
        const qsizetype colon = contents.indexOf(':', start);
        // colon > start skips a line with an empty first field, and colon < end skips one whose
        // first colon lies on a later line; "root:x:0:0::/root:/bin/bash" adds "root".
        if (colon > start && colon < end)
            names.insert(QString::fromUtf8(contents.constData() + start, colon - start));
        // On a last line without a newline, end equals the size and the loop ends.
        start = end + 1;
    }
    return names;
}

bool isPlainFile(const QString& realPath)
{
    struct stat status {};
    // lstat, not stat, so a symbolic link is not S_ISREG and is refused; an empty path fails lstat
    // and gives false.
    return ::lstat(QFile::encodeName(realPath).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

// A name that is one path component (NSS may hand us anything).
bool isFileName(const QString& name)
{
    // Refuses names that would leave the users or icons folder once appended after a slash, or be
    // cut short at a NUL when encoded for a system call.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(QLatin1Char('/'))
           && !name.contains(QChar(0));
}

QSet<QString> entriesOf(const QString& realFolder)
{
    QSet<QString> names;
    DIR* folder = ::opendir(QFile::encodeName(realFolder).constData());
    if (!folder)
        return names;
    // "." and ".." land in the set too, but isFileName keeps them from ever being looked up.
    while (const dirent* entry = ::readdir(folder))
        names.insert(QFile::decodeName(entry->d_name));
    ::closedir(folder);
    return names;
}

// A key file's escapes (\s \n \t \r \\), as AccountsService writes them.
QString unescapedKeyFileValue(const QString& value)
{
    QString plain;
    plain.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A backslash with nothing after it is kept as it is.
        if (value[i] != QLatin1Char('\\') || i + 1 == value.size()) {
            plain += value[i];
            continue;
        }
        // "My\sPicture.png" gives "My Picture.png"; an unknown escape such as "\x" keeps both
        // characters.
        const QChar next = value[++i];
        if (next == QLatin1Char('s'))
            plain += QLatin1Char(' ');
        else if (next == QLatin1Char('n'))
            plain += QLatin1Char('\n');
        else if (next == QLatin1Char('t'))
            plain += QLatin1Char('\t');
        else if (next == QLatin1Char('r'))
            plain += QLatin1Char('\r');
        else if (next == QLatin1Char('\\'))
            plain += QLatin1Char('\\');
        else
            plain += QLatin1Char('\\') + next;
    }
    return plain;
}

// AccountsService's picture for an account: the Icon= of its users file when
// that names a file, else its file in icons/. Links are not taken: root reads
// the picture, and a link could name any file of the machine.
class PictureFinder {
public:
    // For a listing the two folders are read once, so an account without
    // files there costs no system call.
    PictureFinder(const LinuxHostConfig& config, bool listing) : m_config(config), m_listing(listing)
    {
        // A single lookup (listing false) skips readdir and tests the files directly instead.
        if (listing) {
            m_userFiles = entriesOf(config.resolve(kAccountsServiceUsers));
            m_iconFiles = entriesOf(config.resolve(kAccountsServiceIcons));
        }
    }

    QString pictureFor(const QString& name) const
    {
        if (!isFileName(name))
            return {};
        // Outside a listing the users file is always tried; in a listing only names readdir found
        // are, so accounts without a users file cost no system call.
        if (!m_listing || m_userFiles.contains(name)) {
            const QString icon = iconLine(m_config.resolve(kAccountsServiceUsers + QLatin1Char('/') + name));
            // Only an absolute Icon value counts, and it must be a plain file inside the root; the
            // system path is returned, not the resolved one.
            if (icon.startsWith(QLatin1Char('/')) && isPlainFile(belowRoot(icon)))
                return icon;
        }
        const QString own = kAccountsServiceIcons + QLatin1Char('/') + name;
        if ((!m_listing || m_iconFiles.contains(name)) && isPlainFile(m_config.resolve(own)))
            return own;
        return {};
    }

private:
    // The real path of a system path, never above the root.
    QString belowRoot(const QString& systemPath) const
    {
        const QString real = m_config.resolve(systemPath);
        // Through NSS any resolved path is accepted; below a root it must start with rootFolder
        // and a slash, and anything else maps to an empty path that isPlainFile refuses.
        if (m_config.readsThroughNss() || real.startsWith(m_config.rootFolder + QLatin1Char('/')))
            return real;
        return {};
    }

    static QString iconLine(const QString& usersFile)
    {
        // Tested before opening, so a link or special file is never read.
        if (!isPlainFile(usersFile))
            return {};
        QFile file(usersFile);
        // A users file over 64 KiB yields no icon at all.
        if (!file.open(QIODevice::ReadOnly) || file.size() > kUsersFileLimit)
            return {};
        bool inUserGroup = false;
        // Only lines inside the [User] group count, and the first Icon key there wins; "Icon[de]="
        // does not match, as the trimmed key must be exactly "Icon".
        for (QByteArray line : file.readAll().split('\n')) {
            if (line.endsWith('\r'))
                line.chop(1);
            if (line.startsWith('[')) {
                inUserGroup = line.trimmed() == "[User]";
                continue;
            }
            const qsizetype equals = line.indexOf('=');
            if (!inUserGroup || equals < 0 || line.left(equals).trimmed() != "Icon")
                continue;
            qsizetype start = equals + 1;
            // Spaces and tabs after '=' are dropped before escapes are undone; "Icon = /x/ann"
            // gives "/x/ann".
            while (start < line.size() && (line[start] == ' ' || line[start] == '\t'))
                ++start;
            return unescapedKeyFileValue(QString::fromUtf8(line.mid(start)));
        }
        return {};
    }

    const LinuxHostConfig& m_config;
    bool m_listing;
    QSet<QString> m_userFiles;
    QSet<QString> m_iconFiles;
};

bool parseNumber(const QByteArray& value, unsigned& number)
{
    // As the shadow tools read login.defs: decimal, 0x hexadecimal or 0 octal.
    bool ok = false;
    // Base 0 picks the base from the prefix: "1000", "0x3E8" and "01750" all give 1000.
    const qulonglong parsed = value.toULongLong(&ok, 0);
    // A value past 32 bits is refused rather than truncated, and number stays untouched.
    if (!ok || parsed > 0xFFFFFFFFull)
        return false;
    number = static_cast<unsigned>(parsed);
    return true;
}
}  // namespace

AccountDatabase::AccountDatabase(LinuxHostConfig config) : m_config(std::move(config)) {}

LinuxAccount AccountDatabase::fromPasswd(const passwd& entry)
{
    LinuxAccount account;
    account.name = text(entry.pw_name);
    account.uid = entry.pw_uid;
    account.gid = entry.pw_gid;
    const QString gecos = text(entry.pw_gecos);
    // Without a comma indexOf gives -1 and left(-1) keeps the whole field; "Ann Lee,Room 4,,"
    // gives "Ann Lee".
    account.fullName = gecos.left(gecos.indexOf(QLatin1Char(',')));
    account.home = text(entry.pw_dir);
    account.shell = text(entry.pw_shell);
    return account;
}

QList<LinuxAccount> AccountDatabase::accounts() const
{
    QList<LinuxAccount> found;
    // When the config does not list accounts, nothing is enumerated and the list is empty.
    if (!m_config.listsAccounts)
        return found;
    QSet<QString> seen;
    forEachPasswd(m_config, [&](const passwd& entry) {
        LinuxAccount account = fromPasswd(entry);
        // A later entry with a name already seen is dropped, so the first entry wins.
        if (!seen.contains(account.name)) {
            seen.insert(account.name);
            found.append(std::move(account));
        }
        return true;
    });

    const PictureFinder pictures(m_config, true);
    const QSet<QString> shadowNames = namesIn(m_config.resolve(QStringLiteral("/etc/shadow")));
    // Below a root every account comes from its etc/passwd; through NSS only
    // the ones /etc/passwd names are local.
    const QSet<QString> passwdNames =
        m_config.readsThroughNss() ? namesIn(QStringLiteral("/etc/passwd")) : QSet<QString>();
    for (LinuxAccount& account : found) {
        account.picture = pictures.pictureFor(account.name);
        // Local needs a shadow line and, through NSS, also a line in the machine's /etc/passwd, so
        // an account only a network directory supplies is not local.
        account.local = shadowNames.contains(account.name) && (!m_config.readsThroughNss() || passwdNames.contains(account.name));
    }
    return found;
}

QList<LinuxAccount> AccountDatabase::standardAccounts(const QStringList& alsoByName) const
{
    const UidRange uids = standardUids();
    QList<LinuxAccount> standard;
    QSet<QString> listed;
    // The range-for keeps the list accounts() returns alive for the loop, so its elements can be
    // moved out.
    for (LinuxAccount& account : accounts()) {
        listed.insert(account.name);
        if (isStandard(account, uids))
            standard.append(std::move(account));
    }
    // Names already listed, or repeated in alsoByName, are looked up at most once.
    for (const QString& name : alsoByName) {
        if (listed.contains(name))
            continue;
        listed.insert(name);
        // An entry whose name differs from the one asked for is not appended.
        if (auto account = this->account(name); account && account->name == name && isStandard(*account, uids))
            standard.append(std::move(*account));
    }
    return standard;
}

std::optional<LinuxAccount> AccountDatabase::account(const QString& name) const
{
    std::optional<LinuxAccount> found;
    // An empty name cannot match, and a NUL would cut short the C string given to getpwnam_r or
    // qstrcmp.
    if (name.isEmpty() || name.contains(QChar(0)))
        return found;
    const QByteArray wanted = name.toUtf8();
    if (m_config.readsThroughNss()) {
        passwd entry{};
        std::vector<char> buffer(16 * 1024);
        if (readEntry(entry, buffer, [&](passwd* e, char* b, size_t n, passwd** r) { return getpwnam_r(wanted.constData(), e, b, n, r); }))
            found = fromPasswd(entry);
    } else {
        // Returning false stops at the first entry of that name, keeping accounts()'s first-wins
        // rule.
        forEachPasswd(m_config, [&](const passwd& entry) {
            if (qstrcmp(entry.pw_name, wanted.constData()) != 0)
                return true;
            found = fromPasswd(entry);
            return false;
        });
    }
    if (!found)
        return found;
    // A non-listing finder checks only this account's files and reads no folder.
    found->picture = PictureFinder(m_config, false).pictureFor(found->name);
    found->local = namesIn(m_config.resolve(QStringLiteral("/etc/shadow"))).contains(name)
                   && (!m_config.readsThroughNss() || namesIn(QStringLiteral("/etc/passwd")).contains(name));
    return found;
}

QStringList AccountDatabase::adminMembers() const
{
    QStringList members;
    QList<unsigned> adminGids;
    // "sudo" is read before "wheel", so its members come first.
    for (const char* name : {"sudo", "wheel"}) {
        withGroup(m_config, name, [&](const group& entry) {
            adminGids.append(entry.gr_gid);
            // gr_mem is a null-terminated array; the test on the array itself covers a group with
            // no member list.
            for (char** member = entry.gr_mem; member && *member; ++member) {
                const QString memberName = text(*member);
                if (!members.contains(memberName))
                    members.append(memberName);
            }
        });
    }
    // With neither group found there are no gids to match, so the passwd walk is skipped.
    if (adminGids.isEmpty())
        return members;
    forEachPasswd(m_config, [&](const passwd& entry) {
        const QString name = text(entry.pw_name);
        // An account whose primary gid is wheel's, but that is not named in gr_mem, is appended
        // after the named members.
        if (adminGids.contains(entry.pw_gid) && !members.contains(name))
            members.append(name);
        return true;
    });
    return members;
}

UidRange AccountDatabase::standardUids() const
{
    UidRange uids;
    QFile file(m_config.resolve(QStringLiteral("/etc/login.defs")));
    if (!file.open(QIODevice::ReadOnly))
        return uids;
    UidRange read = uids;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // simplified() collapses tabs and runs of spaces, so "UID_MIN\t\t1000" splits into two
        // words.
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() < 2 || words[0].startsWith('#'))
            continue;
        unsigned value = 0;
        // A later line for a key overrides an earlier one; an unparsable value leaves the previous
        // one.
        if (words[0] == "UID_MIN" && parseNumber(words[1], value))
            read.min = value;
        else if (words[0] == "UID_MAX" && parseNumber(words[1], value))
            read.max = value;
    }
    // UID_MIN 2000 with UID_MAX 1500 is not sane, so 1000..60000 is returned; one bound alone may
    // still change while min stays at or below max.
    return read.min <= read.max ? read : uids;
}

bool AccountDatabase::isLoginShell(const QString& shell)
{
    if (shell.isEmpty() || shell == QLatin1String("/dev/null"))
        return false;
    // lastIndexOf gives -1 for a bare name, so mid(0) keeps it whole; "/usr/sbin/nologin" gives
    // "nologin".
    const QString program = shell.mid(shell.lastIndexOf(QLatin1Char('/')) + 1);
    return program != QLatin1String("nologin") && program != QLatin1String("false") && program != QLatin1String("true");
}

bool AccountDatabase::isStandard(const LinuxAccount& account, const UidRange& uids)
{
    // Both bounds are inclusive: with the defaults, uids 1000 and 60000 count, 999 does not.
    return account.uid >= uids.min && account.uid <= uids.max && isLoginShell(account.shell);
}
