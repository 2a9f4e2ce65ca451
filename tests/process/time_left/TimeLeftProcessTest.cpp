// nightfold-time-left as a program, against the status real passes of the
// simulated machine leave: what each user is told, and that it changes nothing.
#include "tests/process/SimProcessFixture.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <sys/stat.h>

namespace {
// Runs the nightfold-time-left program as a separate process against the folder of a simulated
// machine that SimProcessFixture's passes have filled, and checks its exit status, standard output
// and standard error for each user and time. Ran holds one run's result, with status -1 when the
// program did not finish normally within 30 s. everything() snapshots the folder before and after
// the runs, so a test can show the program wrote nothing, not even a timestamp.
struct Ran {
    int status = -1;
    QString out;
    QString err;
};

class TimeLeftProgram : public SimProcessFixture {
protected:
    Ran timeLeft(const QStringList& arguments, const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
    {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(NIGHTFOLD_TIME_LEFT_PROGRAM), arguments);
        Ran run;
        // A run that crashes or is still going after 30 s keeps status -1 and empty texts, which
        // no case expects.
        if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
            return run;
        run.status = process.exitCode();
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        run.err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }
    Ran printFor(const QString& user, const QString& at)
    {
        // --at sets the time the answer is worked out for, as the cases below show by getting
        // different answers at different times.
        return timeLeft({QStringLiteral("--print"), QStringLiteral("--machine"), root.path(), QStringLiteral("--user"), user,
                         QStringLiteral("--at"), at});
    }
    void passAt(const QString& at)
    {
        QProcess pass;
        startPass(pass, at);
        ASSERT_TRUE(finishedOutput(pass));
    }
    // Every entry below the machine's folder: its path, kind, mode, time and bytes.
    QStringList everything() const
    {
        QStringList entries;
        QDirIterator it(root.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // lstat lists a link as itself rather than following it; only regular files are read,
            // and every other kind hashes as empty bytes.
            struct stat info {};
            ::lstat(QFile::encodeName(path).constData(), &info);
            QFile file(path);
            const QByteArray bytes = S_ISREG(info.st_mode) && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            // The mode is in octal and the mtime is to the nanosecond, so even rewriting identical
            // bytes would show up as a change.
            entries << QStringLiteral("%1 %2 %3.%4 %5")
                           .arg(path)
                           .arg(info.st_mode, 0, 8)
                           .arg(info.st_mtim.tv_sec)
                           .arg(info.st_mtim.tv_nsec)
                           .arg(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
        }
        // Sorted, because QDirIterator gives no fixed order.
        entries.sort();
        return entries;
    }
};

TEST_F(TimeLeftProgram, TellsEachUserHisDayFromTheLastPassAndChangesNothing)
{
    passAt(eveningMinute(40));
    // The snapshot is taken after the pass and before any run of the program.
    const QStringList before = everything();
    struct Case {
        const char* user;
        const char* at;
        const char* out;
        bool unknown = false;
    };
    // The unknown cases still exit 0 but explain themselves on standard error after the program's
    // name; bob's 80 minutes run from 20:40 to 22:00, with the seconds of 20:40:30 dropped.
    const Case cases[] = {
        {"bob", "2026-12-11 20:40:30", "80 minutes left today, until 22:00\n"},  // allowed until 22:00, 10 hours a day
        {"carol", "2026-12-11 20:41", "No time left now\n"},                       // locked all day
        {"alice", "2026-12-11 20:41", ""},                                        // an administrator: nothing at all
        {"bob", "2026-12-11 20:45", "Time left unknown.\n", true},                // no pass since 20:40
        {"bob", "2026-12-11 20:30", "Time left unknown.\n", true},                // written after now
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + " at " + c.at);
        const Ran run = printFor(QString::fromLatin1(c.user), QString::fromLatin1(c.at));
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_EQ(run.out, QString::fromLatin1(c.out));
        EXPECT_EQ(run.err.contains(QStringLiteral("nightfold-time-left: ")), c.unknown) << run.err.toStdString();
    }

    // Without a notification service the line is printed instead.
    QProcessEnvironment noBus = QProcessEnvironment::systemEnvironment();
    // The session bus address names a socket that does not exist, so --notify cannot reach a
    // daemon and falls back to printing.
    noBus.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + root.path() + QStringLiteral("/no-bus"));
    const Ran notified = timeLeft({QStringLiteral("--notify"), QStringLiteral("--machine"), root.path(), QStringLiteral("--user"),
                                   QStringLiteral("bob"), QStringLiteral("--at"), QStringLiteral("2026-12-11 20:41")},
                                  noBus);
    EXPECT_EQ(notified.status, 0);
    // At 20:41 the count is one minute less: 22:00 − 20:41 = 79 minutes.
    EXPECT_EQ(notified.out, QStringLiteral("79 minutes left today, until 22:00\n"));

    // Every run above, printing or notifying, left the folder exactly as it was, both its bytes
    // and its timestamps.
    EXPECT_EQ(everything(), before);
}

TEST_F(TimeLeftProgram, AGarbledOrMissingStatusIsUnknownAndBadArgumentsAreRefused)
{
    passAt(eveningMinute(40));
    // Bob's status file is named by his uid, 502; once it is removed, bob's time reads as unknown
    // and the message names the uid.
    const QString bobs = root.path() + QStringLiteral("/var/run/nightfold/status/502");
    QFile::remove(bobs);
    Ran run = printFor(QStringLiteral("bob"), QStringLiteral("2026-12-11 20:40:30"));
    EXPECT_EQ(run.out, QStringLiteral("Time left unknown.\n"));
    EXPECT_TRUE(run.err.contains(QStringLiteral("502"))) << run.err.toStdString();

    QFile garbled(bobs);
    ASSERT_TRUE(garbled.open(QIODevice::WriteOnly));
    // The file keeps the status header, but its content, such as the repeated state line, must be
    // rejected as garbled; it is then made read-only for its owner.
    garbled.write("nightfold-status 1\nuser bob\nuid 502\nwritten 99999999999\nstate no-limit\nstate no-limit\n");
    garbled.close();
    ::chmod(QFile::encodeName(bobs).constData(), 0400);
    run = printFor(QStringLiteral("bob"), QStringLiteral("2026-12-11 20:40:30"));
    EXPECT_EQ(run.out, QStringLiteral("Time left unknown.\n"));
    EXPECT_TRUE(run.err.contains(QStringLiteral("garbled"))) << run.err.toStdString();

    // The program refuses each of these argument lists with status 2, nothing on standard output
    // and its usage line on standard error; among them are --print with --notify, a missing
    // --machine, an --at that is not a time, and an unknown option.
    const QList<QStringList> refused{
        {QStringLiteral("--print"), QStringLiteral("--machine"), root.path(), QStringLiteral("--user"), QStringLiteral("nobody")},
        {QStringLiteral("--print"), QStringLiteral("--notify")},
        {QStringLiteral("--print"), QStringLiteral("--user"), QStringLiteral("bob")},
        {QStringLiteral("--print"), QStringLiteral("--machine"), root.path(), QStringLiteral("--user"), QStringLiteral("bob"),
         QStringLiteral("--at"), QStringLiteral("tonight")},
        {QStringLiteral("--uid=0")},
    };
    for (const QStringList& arguments : refused) {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        run = timeLeft(arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, QString());
        EXPECT_TRUE(run.err.contains(QStringLiteral("usage: nightfold-time-left"))) << run.err.toStdString();
    }
}
}  // namespace
