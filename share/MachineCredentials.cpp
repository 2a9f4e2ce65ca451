/*
 * Turns a connection line from the administrator into libpq's two files, and later checks them.
 * install parses the line and builds the service section from every key except those in
 * kNotInService. It then writes one wildcard .pgpass entry for the role and writes each file
 * through writePrivate. whyNotSound checks both files' owner and mode before connectionLine points
 * libpq at them through PGSERVICEFILE and passfile.
 */
#include "share/MachineCredentials.h"

#include "platform/RootOnlyPath.h"
#include "platform/SystemPaths.h"
#include "share/StoreConnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>

namespace {
// Kept out of the service file: the password has a file of its own, and the
// rest are our bounds or not ours to pin.
const QStringList kNotInService{QStringLiteral("password"), QStringLiteral("passfile"), QStringLiteral("service"),
                                QStringLiteral("connect_timeout"), QStringLiteral("options"),
                                QStringLiteral("application_name")};

// A .pgpass field: backslash and colon escaped.
QString passField(QString value)
{
    // Backslashes are escaped first so the backslashes added before colons are not doubled: a:b\c
    // becomes a\:b\\c.
    return value.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char(':'), QStringLiteral("\\:"));
}

QString writePrivate(const QString& systemPath, const QByteArray& bytes)
{
    // QSaveFile writes beside the target and replaces it only on commit, so a failed write leaves
    // any earlier file whole.
    QSaveFile file(SystemPaths::resolve(systemPath));
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write ") + systemPath + QStringLiteral(": ") + file.errorString();
    // Private before a byte of the password is in it.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || file.write(bytes) != bytes.size()
        || !file.commit())
        return QStringLiteral("cannot write ") + systemPath + QStringLiteral(": ") + file.errorString();
    return {};
}
}  // namespace

namespace MachineCredentials {
QString install(const QString& line)
{
    QString why;
    const auto settings = StoreConnection::parseLine(line, why);
    if (!settings)
        return QStringLiteral("not a connection line: ") + why;
    QString user;
    QString password;
    QByteArray service = "[" + serviceName.toUtf8() + "]\n";
    for (const auto& [key, value] : *settings) {
        // A line break would end the key=value line early and start a new entry in either file.
        if (value.contains(QLatin1Char('\n')))
            return QStringLiteral("a value of the connection line holds a line break");
        if (key == QLatin1String("user"))
            user = value;
        if (key == QLatin1String("password"))
            password = value;
        if (!kNotInService.contains(key))
            service += key.toUtf8() + "=" + value.toUtf8() + "\n";
    }
    if (user.isEmpty() || password.isEmpty())
        return QStringLiteral("the connection line names no role (user=) or no password (password=)");
    const QString folderWhy = RootOnlyPath::makeOwnFolder(folder);
    if (!folderWhy.isEmpty())
        return folderWhy;
    // Any server, port and database: the service file says which.
    const QByteArray pass = ("*:*:*:" + passField(user) + ":" + passField(password) + "\n").toUtf8();
    // The password file is written first and the service file last, so installed(), which looks
    // only at the service file, turns true only once both are written.
    QString error = writePrivate(passwordFile, pass);
    if (error.isEmpty())
        error = writePrivate(serviceFile, service);
    return error;
}

bool installed() { return QFileInfo::exists(SystemPaths::resolve(serviceFile)); }

QString whyNotSound()
{
    for (const QString& path : {serviceFile, passwordFile}) {
        const QString why = RootOnlyPath::whyNotTheSuperusers(path, true);
        if (!why.isEmpty())
            return why;
        // lstat reads the entry itself, not the target of a link.
        struct stat info {};
        if (::lstat(QFile::encodeName(SystemPaths::resolve(path)).constData(), &info) != 0)
            return path + QStringLiteral(" is missing");
        // Any group or other permission bit fails the check: mode 0640 is refused and 0600 passes.
        if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
            return path + QStringLiteral(" may be read by others");
    }
    return {};
}

QString connectionLine()
{
    // The variable is process-wide, so it has to be set before libpq opens the connection this
    // line describes.
    qputenv("PGSERVICEFILE", QFile::encodeName(SystemPaths::resolve(serviceFile)));
    return QStringLiteral("service=") + serviceName + QStringLiteral(" passfile=")
        + StoreConnection::quoteValue(SystemPaths::resolve(passwordFile));
}
}  // namespace MachineCredentials
