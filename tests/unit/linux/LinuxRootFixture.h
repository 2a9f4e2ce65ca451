#pragma once

// A machine's account files in a temporary folder, for the Linux host's
// components: etc/passwd, shadow, group, gshadow, login.defs and
// AccountsService's files. Nothing here touches the machine's own accounts.
#include "linux_host/LinuxHostConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// One account of the table: its passwd line and its shadow line (none: the
// account of a network directory, in passwd only).
struct TableAccount {
    const char* passwd;
    const char* shadow;
};

// root, a system account, a nologin and a false shell, uids below and above
// the range, admins by sudo, by wheel and by primary group, an account the
// administrator locked with an expiry date, one without a password, one with
// an expiry date, one that may not log in by password ("*"), a hostile full
// name and a network account.
inline const TableAccount kTable[] = {
    {"root:x:0:0:root:/root:/bin/bash", "root:*:19000:0:99999:7:::"},
    {"daemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin", "daemon:*:19000:0:99999:7:::"},
    {"bob:x:1001:1001:Bob Smith,Room 4,,:/home/bob:/bin/bash", "bob:$6$salt$hashofbob:19000:0:99999:7:::"},
    {"ann:x:1002:1002:Ann Admin:/home/ann:/bin/zsh", "ann:$6$salt$hashofann:19001:0:99999:7:::"},
    {"walt:x:1003:10:Walt Wheel:/home/walt:/bin/bash", "walt:$y$j9T$hashofwalt:19002:0:99999:7:::"},
    {"svc:x:1004:1004:Service:/var/svc:/usr/sbin/nologin", "svc:!:19003:0:99999:7:::"},
    {"ftp:x:1005:1005::/srv/ftp:/bin/false", "ftp:*:19004:0:99999:7:::"},
    {"sys:x:999:999:System:/var/sys:/bin/bash", "sys:*:19005:0:99999:7:::"},
    {"big:x:60001:60001:Big:/home/big:/bin/bash", "big:$6$salt$hashofbig:19006:0:99999:7:::"},
    {"eve:x:1006:1006:-Eve\x01\x1b[31m,:/home/eve:/bin/bash", "eve:$6$salt$hashofeve:19007:0:99999:7:::"},
    {"net:x:1007:1007:Network Nell:/home/net:/bin/bash", nullptr},
    {"carl:x:1008:1008:Carl:/home/carl:/bin/sh", "carl::19008:0:99999:7:::"},
    {"dora:x:1009:1009:Dora:/home/dora:/bin/bash", "dora:!$6$salt$hashofdora:19009:0:99999:7::20000:"},
    {"fay:x:1010:1010:Fay:/home/fay:/bin/bash", "fay:$6$salt$hashoffay:19010:0:99999:7::19500:"},
    {"gus:x:1011:1011:Gus:/home/gus:/bin/bash", "gus:*:19011::::::"},
};

class LinuxRoot {
public:
    LinuxRoot()
    {
        // Without its own folder every path below would be the machine's own.
        if (!m_folder.isValid() || QDir(m_folder.path()).isRoot())
            qFatal("no temporary folder for the account files: %s", qPrintable(m_folder.errorString()));
        QByteArray passwd;
        QByteArray shadow;
        QByteArray group = "root:x:0:\nwheel:x:10:ann,dora\nsudo:x:27:ann\n";
        QByteArray gshadow = "root:*::\nwheel:*::ann,dora\nsudo:*::ann\n";
        for (const TableAccount& account : kTable) {
            passwd += QByteArray(account.passwd) + '\n';
            if (account.shadow)
                shadow += QByteArray(account.shadow) + '\n';
            const QByteArray name = QByteArray(account.passwd).split(':')[0];
            const QByteArray gid = QByteArray(account.passwd).split(':')[3];
            if (gid != "0" && gid != "10" && !group.contains('\n' + name + ':')) {
                group += name + ":x:" + gid + ":\n";
                gshadow += name + ":!::\n";
            }
        }
        write("/etc/passwd", passwd, 0644);
        write("/etc/shadow", shadow, 0640);
        write("/etc/group", group, 0644);
        write("/etc/gshadow", gshadow, 0640);
        write("/etc/login.defs", "# the shadow tools' defaults\nMAIL_DIR /var/mail\nUID_MIN\t\t 1000\nUID_MAX\t\t60000\n", 0644);
    }

    QString path() const { return m_folder.path(); }
    LinuxHostConfig config() const { return LinuxHostConfig::below(path()); }
    QString real(const QString& systemPath) const { return path() + systemPath; }

    void write(const QString& systemPath, const QByteArray& contents, int mode = 0644) const
    {
        const QString file = real(systemPath);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file.toStdString();
        out.write(contents);
        out.close();
        QFile::setPermissions(file, permissions(mode));
    }

    // The real shadow tool on these files only (--prefix), as an administrator
    // would use it on his own machine; its exit status, -1 when it did not end.
    int usermod(const QStringList& arguments) const
    {
        QProcess tool;
        tool.start(LinuxHostConfig().usermodProgram, QStringList{QStringLiteral("--prefix"), path()} + arguments);
        return tool.waitForFinished(15000) && tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    }

    QByteArray read(const QString& systemPath) const
    {
        QFile in(real(systemPath));
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    // NAME's line of etc/shadow, without its line end.
    QByteArray shadowLine(const QByteArray& name) const
    {
        for (const QByteArray& line : read(QStringLiteral("/etc/shadow")).split('\n')) {
            if (line.startsWith(name + ':'))
                return line;
        }
        return {};
    }

private:
    static QFile::Permissions permissions(int mode)
    {
        QFile::Permissions set;
        if (mode & 0400) set |= QFile::ReadOwner | QFile::ReadUser;
        if (mode & 0200) set |= QFile::WriteOwner | QFile::WriteUser;
        if (mode & 0040) set |= QFile::ReadGroup;
        if (mode & 0004) set |= QFile::ReadOther;
        return set;
    }

    QTemporaryDir m_folder;
};
