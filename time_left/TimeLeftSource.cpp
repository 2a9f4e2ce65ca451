/*
 * Finds one user's status file and reads it. A source holds the file's path, the uid the status
 * must name and the uid that must own the file. It is made either for the user running the program
 * or for an account in a simulated machine's machine.json. read fetches the file through
 * OneReaderFile, capped at UserStatus::maxBytes and checked against that owner. It then parses the
 * file and leaves every judgement to TimeLeftShown::from.
 */
#include "time_left/TimeLeftSource.h"

#include "platform/OneReaderFile.h"
#include "platform/SystemPaths.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <unistd.h>

namespace {
// The machine's own file is small; anything much larger is not one.
constexpr qint64 kMaxMachineBytes = 64 * 1024 * 1024;

// With no root, the system path is resolved through SystemPaths. With a root, the path is simply
// appended: for a root "/tmp/m" and uid 502 it becomes "/tmp/m" + folder + "/502".
QString statusPath(const QString& root, uint uid)
{
    const QString systemPath = UserStatus::folder + QLatin1Char('/') + QString::number(uid);
    return root.isEmpty() ? SystemPaths::resolve(systemPath) : root + systemPath;
}

// The uid text of NAME's record in machine.json, or empty.
QString machineUid(const QJsonDocument& machine, const QString& name)
{
    // Each account holds a "record" array of [key, value] pairs. Pairs with fewer than two entries
    // are skipped. The first account whose name matches wins, even when its uid text is empty, and
    // uidOf then rejects it.
    for (const QJsonValue& account : machine.object().value(QStringLiteral("accounts")).toArray()) {
        QString foundName;
        QString foundUid;
        for (const QJsonValue& field : account.toObject().value(QStringLiteral("record")).toArray()) {
            const QJsonArray pair = field.toArray();
            if (pair.size() < 2)
                continue;
            if (pair.at(0).toString() == QLatin1String("name"))
                foundName = pair.at(1).toString();
            else if (pair.at(0).toString() == QLatin1String("uid"))
                foundUid = pair.at(1).toString();
        }
        if (foundName == name)
            return foundUid;
    }
    return {};
}
}  // namespace

TimeLeftSource TimeLeftSource::forThisUser()
{
    // On this machine the file is expected to be owned by uid 0.
    return TimeLeftSource(statusPath(QString(), uint(::getuid())), uint(::getuid()), 0);
}

std::optional<TimeLeftSource> TimeLeftSource::forMachineUser(const QString& dir, const QString& name, QString& why)
{
    QFile file(dir + QStringLiteral("/machine.json"));
    // An unopenable file and one over 64 MiB give the same message.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxMachineBytes) {
        why = QStringLiteral("cannot read ") + file.fileName();
        return std::nullopt;
    }
    // Unparseable JSON gives an empty document, so it ends in the "no account" message rather than
    // a parse error.
    const QJsonDocument machine = QJsonDocument::fromJson(file.readAll());
    const std::optional<uint> uid = UserStatus::uidOf(machineUid(machine, name));
    if (!uid) {
        why = QStringLiteral("the machine has no account ") + name + QStringLiteral(" with a uid");
        return std::nullopt;
    }
    // On the simulated machine the superuser is whoever runs it.
    return TimeLeftSource(statusPath(dir, *uid), *uid, ::geteuid());
}

TimeLeftShown TimeLeftSource::read(qint64 now) const
{
    QString why;
    const std::optional<QByteArray> bytes = OneReaderFile::read(m_path, m_owner, UserStatus::maxBytes, why);
    // OneReaderFile's reason becomes the Unknown result's why.
    if (!bytes)
        return TimeLeftShown::from(std::nullopt, m_uid, now, why);
    const std::optional<UserStatus> status = UserStatus::parse(*bytes);
    // An empty why marks success; from fills in its own reason for every other refusal.
    return TimeLeftShown::from(status, m_uid, now, status ? QString() : m_path + QStringLiteral(" is garbled"));
}
