/*
 * Saves and loads a simulated machine's MachineState as machine.json in a folder. Saving turns the
 * state into JSON, adding the share and machine members only when set, and writes it through
 * QSaveFile. Loading parses the JSON, then readState checks each member with readers that throw a
 * SimError naming the member at fault, and keeps the state's own value for optional members that
 * are missing. readState also checks the links between accounts, logins and the front user.
 * Accounts are read before logins, because each login is checked against the accounts already
 * read.
 */
#include "sim/MachineJson.h"

#include "sim/SimError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>

namespace {
// load refuses any file whose format member is not exactly this text.
const QString formatName = QStringLiteral("nightfold-sim machine 1");
// integer() rejects anything below -1e9, so no id read from a file can equal this marker.
constexpr int kNoId = -1000000001;  // below every id a file may hold

QString momentText(const LocalDateTime& at) { return at.toText(); }

LocalDateTime momentFrom(const QJsonValue& value, const QString& where)
{
    // The pattern only checks digits and separators. QDate then rejects impossible days such as a
    // February 30, and the bounds below reject hours over 23 and minutes or seconds over 59.
    static const QRegularExpression form(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2}) (\\d{2}):(\\d{2}):(\\d{2})$"));
    const auto match = form.match(value.toString());
    if (!value.isString() || !match.hasMatch())
        throw SimError(where + QStringLiteral(" is not a time \"YYYY-MM-DD HH:MM:SS\""));
    const auto part = [&](int i) { return match.captured(i).toInt(); };
    if (!QDate(part(1), part(2), part(3)).isValid() || part(4) > 23 || part(5) > 59 || part(6) > 59)
        throw SimError(where + QStringLiteral(" is no real date and time"));
    return LocalDateTime::fromParts(part(1), part(2), part(3), part(4), part(5), part(6));
}

// Each property becomes one array of its key followed by its values. A property without values is
// the key alone, so record order, several values and empty properties all survive a round trip
// through recordFrom.
QJsonArray recordToJson(const AccountRecord& record)
{
    QJsonArray pairs;
    for (const auto& [key, values] : record.entries()) {
        QJsonArray property{key};
        for (const QString& value : values)
            property.append(value);
        pairs.append(property);
    }
    return pairs;
}

QJsonObject mapToJson(const QMap<QString, QString>& map)
{
    QJsonObject object;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

QJsonObject toJson(const MachineState& s)
{
    QJsonArray accounts;
    for (const SimAccount& account : s.accounts)
        accounts.append(QJsonObject{{QStringLiteral("id"), account.directoryId}, {QStringLiteral("record"), recordToJson(account.record)}});
    QJsonArray logins;
    for (const SimLogin& login : s.logins)
        logins.append(QJsonObject{{QStringLiteral("user"), login.user},
                                  {QStringLiteral("loginwindowPid"), login.loginwindowPid},
                                  {QStringLiteral("finderPid"), login.finderPid},
                                  {QStringLiteral("since"), momentText(login.since)},
                                  {QStringLiteral("applications"), QJsonArray::fromStringList(login.applications)},
                                  {QStringLiteral("frontApplication"), login.frontApplication}});
    QJsonArray processes;
    for (const SimProcess& p : s.processes)
        processes.append(QJsonObject{{QStringLiteral("user"), p.user},
                                     {QStringLiteral("pid"), p.pid},
                                     {QStringLiteral("command"), p.command},
                                     {QStringLiteral("priority"), p.priority}});
    QJsonArray opened;
    for (const OpenedApplication& o : s.openedApplications)
        opened.append(QJsonObject{{QStringLiteral("at"), momentText(o.at)}, {QStringLiteral("path"), o.path}, {QStringLiteral("user"), o.user}});
    QJsonArray events;
    for (const MachineEvent& e : s.events)
        events.append(QJsonObject{{QStringLiteral("at"), momentText(e.at)}, {QStringLiteral("text"), e.text}});
    // Every member is written on each save, so the file always states the whole machine, apart
    // from share and machine below.
    QJsonObject root{{QStringLiteral("format"), formatName},
                       {QStringLiteral("osVersion"), s.osVersion},
                       {QStringLiteral("power"), powerStateName(s.power)},
                       {QStringLiteral("front"), frontKindName(s.front)},
                       {QStringLiteral("frontUser"), s.frontUser},
                       {QStringLiteral("cgsessionPresent"), s.cgsessionPresent},
                       {QStringLiteral("accounts"), accounts},
                       {QStringLiteral("adminGroup"), recordToJson(s.adminGroup)},
                       {QStringLiteral("logins"), logins},
                       {QStringLiteral("processes"), processes},
                       {QStringLiteral("nextPid"), s.nextPid},
                       {QStringLiteral("crontabs"), mapToJson(s.crontabs)},
                       {QStringLiteral("openedApplications"), opened},
                       {QStringLiteral("fileModes"), mapToJson(s.fileModes)},
                       {QStringLiteral("fileOwners"), mapToJson(s.fileOwners)},
                       {QStringLiteral("suspendsToIgnore"), s.suspendsToIgnore},
                       {QStringLiteral("osascriptNoise"), QJsonArray::fromStringList(s.osascriptNoise)},
                       {QStringLiteral("events"), events}};
    // Left out when empty; reading a file without them keeps the state's own value through
    // optional().
    if (!s.share.isEmpty())
        root.insert(QStringLiteral("share"), s.share);
    if (!s.machineName.isEmpty())
        root.insert(QStringLiteral("machine"), s.machineName);
    return root;
}

// Readers that insist on the kind of each value.
QString text(const QJsonValue& v, const QString& where)
{
    if (!v.isString())
        throw SimError(where + QStringLiteral(" must be a text"));
    return v.toString();
}

int integer(const QJsonValue& v, const QString& where)
{
    // A non-number gives the non-whole 0.5, but isDouble rejects it first anyway. The ±1e9 bounds
    // keep the cast to int defined, and a fraction such as 2.5 fails the comparison with its
    // truncated value.
    const double d = v.toDouble(0.5);
    if (!v.isDouble() || d < -1e9 || d > 1e9 || d != static_cast<double>(static_cast<int>(d)))
        throw SimError(where + QStringLiteral(" must be a whole number"));
    return static_cast<int>(d);
}

QJsonArray array(const QJsonValue& v, const QString& where)
{
    if (!v.isArray())
        throw SimError(where + QStringLiteral(" must be an array"));
    return v.toArray();
}

QStringList textList(const QJsonValue& v, const QString& where)
{
    QStringList texts;
    for (const QJsonValue& item : array(v, where))
        texts.append(text(item, where));
    return texts;
}

QJsonObject object(const QJsonValue& v, const QString& where)
{
    if (!v.isObject())
        throw SimError(where + QStringLiteral(" must be an object"));
    return v.toObject();
}

// Missing optional members keep the state's own value.
template <typename Reader, typename Target>
void optional(const QJsonObject& o, const char* key, Target& target, Reader read)
{
    // A present member of the wrong kind still throws; the member's name is passed to the reader
    // as the place to report.
    const QString name = QLatin1String(key);
    if (o.contains(name))
        target = read(o.value(name), name);
}

// Keys must be unique within a record. The reported place names the exact element: with where
// "accounts[2].record", a bad first key reads "accounts[2].record[0] key".
AccountRecord recordFrom(const QJsonValue& v, const QString& where)
{
    AccountRecord record;
    const QJsonArray pairs = array(v, where);
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        const QString at = QStringLiteral("%1[%2]").arg(where).arg(i);
        const QJsonArray property = array(pairs[i], at);
        if (property.isEmpty())
            throw SimError(at + QStringLiteral(" must be [key, value, ...]"));
        const QString key = text(property[0], at + QStringLiteral(" key"));
        if (record.has(key))
            throw SimError(at + QStringLiteral(" repeats the key \"") + key + QLatin1Char('"'));
        QStringList values;
        for (qsizetype v = 1; v < property.size(); ++v)
            values.append(text(property[v], at + QStringLiteral(" value")));
        record.setValues(key, values);
    }
    return record;
}

QMap<QString, QString> mapFrom(const QJsonValue& v, const QString& where)
{
    QMap<QString, QString> map;
    const QJsonObject o = object(v, where);
    // Every value must be text; the reported place is the map's name and the key joined by a dot.
    for (auto it = o.begin(); it != o.end(); ++it)
        map.insert(it.key(), text(it.value(), where + QLatin1Char('.') + it.key()));
    return map;
}

// Tries the listed values in order and returns the first whose name equals the text exactly. A
// text matching none throws with that text quoted.
template <typename Enum>
Enum named(const QJsonValue& v, const QString& where, QString (*nameOf)(Enum), std::initializer_list<Enum> all)
{
    const QString name = text(v, where);
    for (Enum e : all) {
        if (nameOf(e) == name)
            return e;
    }
    throw SimError(where + QStringLiteral(" has the unknown value \"") + name + QLatin1Char('"'));
}

// Each name must be non-empty and unique. findAccount only sees accounts appended before this one,
// so a repeat is caught at its second appearance.
void readAccounts(MachineState& s, const QJsonValue& v)
{
    const QJsonArray accounts = array(v, QStringLiteral("accounts"));
    for (qsizetype i = 0; i < accounts.size(); ++i) {
        const QString at = QStringLiteral("accounts[%1]").arg(i);
        const QJsonObject o = object(accounts[i], at);
        // directoryId starts as kNoId and is replaced only when the file holds an id.
        SimAccount account{kNoId, recordFrom(o.value(QStringLiteral("record")), at + QStringLiteral(".record"))};
        optional(o, "id", account.directoryId, [&](const QJsonValue& id, const QString&) { return integer(id, at + QStringLiteral(".id")); });
        const QString name = account.record.name();
        if (name.isEmpty() || s.findAccount(name))
            throw SimError(at + QStringLiteral(" needs a \"name\" of its own"));
        s.accounts.append(account);
    }
    // An account written by hand without its id gets the next one free, as
    // the directory gives a new record one.
    int nextId = 0;
    // kNoId + 1 is still negative, so missing ids do not raise nextId. For example, ids 501 and
    // 503 plus two accounts without ids give those two 504 and 505. A file with no ids at all
    // numbers its accounts from 0.
    for (const SimAccount& account : s.accounts)
        nextId = std::max(nextId, account.directoryId + 1);
    for (SimAccount& account : s.accounts) {
        if (account.directoryId == kNoId)
            account.directoryId = nextId++;
    }
}

void readLogins(MachineState& s, const QJsonValue& v)
{
    const QJsonArray logins = array(v, QStringLiteral("logins"));
    for (qsizetype i = 0; i < logins.size(); ++i) {
        const QString at = QStringLiteral("logins[%1]").arg(i);
        const QJsonObject o = object(logins[i], at);
        SimLogin login;
        login.user = text(o.value(QStringLiteral("user")), at + QStringLiteral(".user"));
        // One login per existing account. loginwindowPid is required; every member after it is
        // optional.
        if (!s.findAccount(login.user) || s.findLogin(login.user))
            throw SimError(at + QStringLiteral(" is for no account, or a second login of one"));
        login.loginwindowPid = integer(o.value(QStringLiteral("loginwindowPid")), at + QStringLiteral(".loginwindowPid"));
        optional(o, "finderPid", login.finderPid, integer);
        optional(o, "since", login.since, momentFrom);
        optional(o, "applications", login.applications, textList);
        optional(o, "frontApplication", login.frontApplication, text);
        s.logins.append(login);
    }
}

template <typename Item>
QList<Item> listFrom(const QJsonObject& root, const char* key, Item (*read)(const QJsonObject&, const QString&))
{
    QList<Item> items;
    const QString name = QLatin1String(key);
    if (!root.contains(name))
        return items;
    const QJsonArray a = array(root.value(name), name);
    for (qsizetype i = 0; i < a.size(); ++i) {
        const QString at = QStringLiteral("%1[%2]").arg(name).arg(i);
        items.append(read(object(a[i], at), at));
    }
    return items;
}

SimProcess processFrom(const QJsonObject& o, const QString& at)
{
    // user, pid and command are required; priority keeps its default when absent.
    SimProcess p{text(o.value(QStringLiteral("user")), at + QStringLiteral(".user")), integer(o.value(QStringLiteral("pid")), at + QStringLiteral(".pid")),
                 text(o.value(QStringLiteral("command")), at + QStringLiteral(".command"))};
    optional(o, "priority", p.priority, integer);
    return p;
}

OpenedApplication openedFrom(const QJsonObject& o, const QString& at)
{
    // user starts empty and stays so when the member is absent.
    OpenedApplication opened{momentFrom(o.value(QStringLiteral("at")), at + QStringLiteral(".at")),
                             text(o.value(QStringLiteral("path")), at + QStringLiteral(".path")), QString()};
    optional(o, "user", opened.user, text);
    return opened;
}

MachineEvent eventFrom(const QJsonObject& o, const QString& at)
{
    return {momentFrom(o.value(QStringLiteral("at")), at + QStringLiteral(".at")), text(o.value(QStringLiteral("text")), at + QStringLiteral(".text"))};
}

MachineState readState(const QJsonObject& root)
{
    MachineState s;
    // A missing or non-text format is not equal to the name either, so it fails the same way.
    if (root.value(QStringLiteral("format")) != formatName)
        throw SimError(QStringLiteral("\"format\" must be \"") + formatName + QLatin1Char('"'));
    optional(root, "osVersion", s.osVersion, text);
    // The check also covers the default osVersion kept when the member is absent.
    if (s.osVersion != QLatin1String("10.1") && s.osVersion != QLatin1String("10.2") && s.osVersion != QLatin1String("10.3"))
        throw SimError(QStringLiteral("osVersion must be \"10.1\", \"10.2\" or \"10.3\""));
    optional(root, "power", s.power, [](const QJsonValue& v, const QString& w) {
        return named(v, w, powerStateName, {PowerState::Awake, PowerState::Asleep, PowerState::ShutDown, PowerState::Restarting});
    });
    optional(root, "front", s.front, [](const QJsonValue& v, const QString& w) {
        return named(v, w, frontKindName, {FrontKind::LoginWindow, FrontKind::User, FrontKind::AuthDialog, FrontKind::NoDesktop});
    });
    optional(root, "frontUser", s.frontUser, text);
    optional(root, "cgsessionPresent", s.cgsessionPresent, [](const QJsonValue& v, const QString& w) {
        if (!v.isBool())
            throw SimError(w + QStringLiteral(" must be true or false"));
        return v.toBool();
    });
    // accounts is the only required list.
    if (!root.contains(QStringLiteral("accounts")))
        throw SimError(QStringLiteral("\"accounts\" is missing"));
    readAccounts(s, root.value(QStringLiteral("accounts")));
    optional(root, "adminGroup", s.adminGroup, recordFrom);
    if (root.contains(QStringLiteral("logins")))
        readLogins(s, root.value(QStringLiteral("logins")));
    // With front "user", frontUser must have a login. With any other front, frontUser is cleared,
    // so it holds a name only when a user is in front.
    if (s.front == FrontKind::User && !s.findLogin(s.frontUser))
        throw SimError(QStringLiteral("front is \"user\" but frontUser has no login"));
    if (s.front != FrontKind::User)
        s.frontUser.clear();
    s.processes = listFrom(root, "processes", processFrom);
    optional(root, "nextPid", s.nextPid, integer);
    // Raises nextPid past every pid processTable lists, so a file's nextPid can only be raised.
    // For example, pids 120 and 250 with nextPid 200 give 251.
    for (const SimProcess& p : s.processTable())
        s.nextPid = std::max(s.nextPid, p.pid + 1);
    optional(root, "crontabs", s.crontabs, mapFrom);
    // Root's crontab is refused here; the message names the file it belongs in.
    if (s.crontabs.contains(QStringLiteral("root")))
        throw SimError(QStringLiteral("root's crontab is the file /var/cron/tabs/root below the root folder, not part of \"crontabs\""));
    s.openedApplications = listFrom(root, "openedApplications", openedFrom);
    optional(root, "fileModes", s.fileModes, mapFrom);
    optional(root, "fileOwners", s.fileOwners, mapFrom);
    optional(root, "suspendsToIgnore", s.suspendsToIgnore, integer);
    optional(root, "osascriptNoise", s.osascriptNoise, textList);
    s.events = listFrom(root, "events", eventFrom);
    optional(root, "share", s.share, text);
    optional(root, "machine", s.machineName, text);
    return s;
}

// The readers name the member at fault; the file goes in front here, once.
MachineState fromJson(const QJsonObject& root, const QString& path)
{
    // Only SimError is caught, and its message becomes "path: message".
    try {
        return readState(root);
    } catch (const SimError& fault) {
        throw SimError(QStringLiteral("%1: %2").arg(path, fault.message()));
    }
}

// "line L, column C" (both from 1, the column in characters) of the parser's
// error offset, which lies just past the character at fault.
QString placeOf(const QByteArray& bytes, qsizetype offset)
{
    const QByteArray before = bytes.left(std::clamp<qsizetype>(offset, 0, bytes.size()));
    const qsizetype lineStart = before.lastIndexOf('\n') + 1;
    const qsizetype column = std::max<qsizetype>(QString::fromUtf8(before.mid(lineStart)).size(), 1);
    return QStringLiteral("line %1, column %2").arg(before.count('\n') + 1).arg(column);
}

QString fileIn(const QString& folder) { return QDir(folder).filePath(QStringLiteral("machine.json")); }
}  // namespace

namespace MachineJson {
void save(const MachineState& state, const QString& folder)
{
    const QString path = fileIn(folder);
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        throw SimError(QStringLiteral("cannot create the folder %1").arg(folder));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw SimError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    // Checked before the commit, which would otherwise put a cut file in place.
    const QByteArray bytes = QJsonDocument(toJson(state)).toJson(QJsonDocument::Indented);
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString error = file.errorString();
        file.cancelWriting();
        throw SimError(QStringLiteral("cannot write %1: %2").arg(path, error));
    }
    // Only a successful commit replaces machine.json; before it, any earlier file stays as it was.
    if (!file.commit())
        throw SimError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
}

MachineState load(const QString& folder)
{
    const QString path = fileIn(folder);
    QFile file(path);
    // A missing file gets its own message, naming the command that makes a machine.
    if (!QFileInfo::exists(path))
        throw SimError(QStringLiteral("no machine in %1 (make one with: nightfold-sim init %1)").arg(QDir::cleanPath(folder)));
    if (!file.open(QIODevice::ReadOnly))
        throw SimError(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    QJsonParseError parseError;
    const QByteArray bytes = file.readAll();
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw SimError(QStringLiteral("%1 is not valid JSON: %2 at %3").arg(path, parseError.errorString(), placeOf(bytes, parseError.offset)));
    // Valid JSON that is an array or a single value is refused.
    if (!document.isObject())
        throw SimError(QStringLiteral("%1 must hold one JSON object").arg(path));
    return fromJson(document.object(), path);
}
}  // namespace MachineJson
