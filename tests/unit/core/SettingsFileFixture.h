/*
 * Test scaffolding for the settings file: encoders that build its bytes by hand, a fake privileged
 * runner, and a fixture that fakes the account directory. num, text and byte are the encoders.
 * scheduleRecord and userRecord compose them in the file's field order, and soundFile assembles a
 * whole valid file along with the offsets where each piece ends. SettingsFileFixture's SetUp
 * installs shell answers that read the accounts list when called, so a test may change accounts
 * any time before the code under test queries the directory. FakeAuthorization records every run
 * its shells make, and its accept flag decides whether copies and reads happen.
 */
#pragma once

#include "base/LosslessText.h"
#include "model/Globals.h"
#include "model/NightfoldUser.h"
#include "model/Program.h"
#include "platform/AuthorizationShell.h"
#include "platform/SystemPaths.h"
#include "tests/support/CoreFixture.h"

#include <QDir>
#include <QFile>
#include <QtEndian>
#include <cstring>
#include <optional>
#include <sys/fsuid.h>
#include <sys/stat.h>

// The file's encodings, written out by hand so the tests do not trust the writer.
inline QByteArray num(double value)
{
    // The double's bits are copied into an integer so qToBigEndian can lay out the eight bytes
    // most significant first; counts and lengths in the file are such doubles too.
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    QByteArray bytes(8, Qt::Uninitialized);
    qToBigEndian(bits, bytes.data());
    return bytes;
}
// A string is its UTF-8 byte count as a number followed by the bytes, so text("bob") is 8 + 3 = 11
// bytes.
inline QByteArray text(const QByteArray& utf8) { return num(utf8.size()) + utf8; }
// Flags and the day take one byte each; a bool passed in becomes 1 or 0.
inline QByteArray byte(int value) { return QByteArray(1, static_cast<char>(value)); }

// Plain values for one schedule record; the defaults give the all-off schedule that userRecord
// writes for the weekend copy.
struct ScheduleFields {
    QByteArray action;
    bool enabled = false, modified = false, forceLock = false, nightfoldOn = false;
    double nightfold = 0;
    bool uptimeOn = false;
    double uptime = 0, today = 0;
    bool maxOn = false;
    double maxUsage = 0;
};
inline QByteArray scheduleRecord(const ScheduleFields& s)
{
    // The fixed part is 8 (action length) + 4 flags + 8 + 1 + 8 + 8 + 1 + 8 = 46 bytes, plus the
    // action's bytes, so "Log Out" gives 53.
    return text(s.action) + byte(s.enabled) + byte(s.modified) + byte(s.forceLock) + byte(s.nightfoldOn) + num(s.nightfold)
        + byte(s.uptimeOn) + num(s.uptime) + num(s.today) + byte(s.maxOn) + num(s.maxUsage);
}
// A user record is the name, the minutes, the day byte, then three schedules in the order today,
// weekdays, weekends.
inline QByteArray userRecord(const QByteArray& name, double minutes, int day, const ScheduleFields& weekdays = {})
{
    // Today is the weekday copy on a Friday.
    return text(name) + num(minutes) + byte(day) + scheduleRecord(weekdays) + scheduleRecord(weekdays) + scheduleRecord({});
}

inline const double kNoon = 3879835200;  // Friday 2026-12-11 12:00, the fixture's clock
// Nine hours after kNoon: 3879867600 − 3879835200 = 32400 seconds.
inline const double k2100 = 3879867600;

// A directory record in the key: value lines the fixture's shell answers with; the name fills both
// the name and the real name.
inline QString accountRecord(const QString& name)
{
    return QStringLiteral("name: %1\nrealname: %1\nshell: /bin/bash\nhome: /Users/%1\nauthentication_authority: ;ShadowHash;\n")
        .arg(name);
}

// The privileged runner: records each run and performs the copy below the root.
class FakeAuthorization : public AuthorizationServices {
public:
    // What one shell run received; sourceMode is taken before any copy, so it shows the source as
    // the tool found it.
    struct Run {
        QString tool;
        QStringList arguments;
        qint64 reference = 0;
        int sourceMode = -1;  // permission bits of the copied file at the time of the run
    };
    QList<Run> runs;
    // When false, runs are still recorded but nothing is copied or read, and Run reports failure.
    bool accept = true;

    // Each shell keeps a reference to this object, so it must not outlive the FakeAuthorization.
    std::unique_ptr<AuthorizationShell> newShell() override { return std::make_unique<Shell>(*this); }
    void freeAuthorization(qint64) override {}

private:
    class Shell : public AuthorizationShell {
    public:
        explicit Shell(FakeAuthorization& owner) : m_owner(owner) {}
        void Assign(qint64 reference) override { m_reference = reference; }
        bool Run(const QString& tool, bool, const QStringList& arguments) override
        {
            FakeAuthorization::Run run{tool, arguments, m_reference};
            // Only the exact three-argument form cp -f source target counts as a copy; any other
            // cp call is just recorded.
            const bool copy = tool == QLatin1String("/bin/cp") && arguments.size() == 3 && arguments[0] == QLatin1String("-f");
            struct stat info {};
            // The mode is filled in only when stat succeeds on the resolved source; otherwise it
            // stays -1.
            if (copy && ::stat(QFile::encodeName(SystemPaths::resolve(arguments[1])).constData(), &info) == 0)
                run.sourceMode = info.st_mode & 07777;
            m_owner.runs.append(run);
            if (copy && m_owner.accept) {
                // QFile::copy refuses to overwrite an existing file, so the target is removed
                // first to get cp -f's replace behaviour.
                QFile::remove(SystemPaths::resolve(arguments[2]));
                QFile::copy(SystemPaths::resolve(arguments[1]), SystemPaths::resolve(arguments[2]));
            }
            // Cleared on every run so Result reflects only the latest cat.
            m_result.clear();
            if (tool == QLatin1String("/bin/cat") && arguments.size() == 1 && m_owner.accept) {
                // As the superuser, whoever the caller's thread reads files as.
                const int caller = ::setfsuid(0);
                QFile file(SystemPaths::resolve(arguments[0]));
                const bool read = file.open(QIODevice::ReadOnly);
                m_result = LosslessText::fromBytes(file.readAll());
                ::setfsuid(static_cast<uid_t>(caller));
                // Reports whether the file opened; a missing file gives false and an empty result.
                return read;
            }
            return m_owner.accept;
        }
        qint64 Retrieve() override { return m_reference; }
        QString Result() const override { return m_result; }

    private:
        FakeAuthorization& m_owner;
        qint64 m_reference = 0;
        QString m_result;
    };
};

// A fresh process with bob and carol in the directory and a privileged runner
// that records its runs and copies below the root.
class SettingsFileFixture : public CoreFixture {
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        // The listing is rebuilt at each call from accounts, numbering them from 501 in list
        // order; since the lambda reads the member, tests may change accounts after SetUp.
        shell.answer(QStringLiteral("niutil -list . /users"), [this](const QString&) {
            QString listing;
            for (int i = 0; i < accounts.size(); ++i)
                listing += QStringLiteral("%1 %2\n").arg(501 + i).arg(accounts[i]);
            return listing;
        });
        const QString read = QStringLiteral("niutil -read . /users/");
        // Any read of /users/ followed by a name answers a record for that name; tests override
        // single accounts with answerFirst.
        shell.answer(read, [read](const QString& line) { return accountRecord(line.mid(read.size())); });
        authorizationSeams.emplace(Seams{.authorization = &authorization});
    }
    void TearDown() override
    {
        // Undone before the base teardown, the reverse of the order SetUp used.
        authorizationSeams.reset();
        CoreFixture::TearDown();
    }

    // A new agent pass or application start: fresh process-wide state.
    void newProcess(Methods::Program program = Methods::Program::Agent)
    {
        // Only process-wide state is reset; the fixture's files and shell answers stay, so a later
        // pass reads what an earlier one wrote.
        Globals::resetForNewProcess();
        Methods::setProgram(program);
    }
    std::shared_ptr<NightfoldUser> user(const QString& name) const
    {
        // Users is 1-based: slots 1 through userCount are searched, names compared exactly, and
        // nullptr comes back when none matches.
        for (int i = 1; i <= Globals::userCount(); ++i) {
            if (Globals::Users[i]->Name == name)
                return Globals::Users[i];
        }
        return nullptr;
    }
    bool reported(const QString& label) const
    {
        // The label is searched as a substring across both the debug log and the console lines.
        return (debugLog + consoleLines).join(QLatin1Char('\n')).contains(label);
    }
    QByteArray settings() const { return readSystemFile(SystemPaths::settingsFile); }
    QStringList temporaryFiles() const
    {
        // Hidden files are included so a dot-named leftover would still be seen.
        return QDir(SystemPaths::resolve(QStringLiteral("/tmp"))).entryList(QDir::Files | QDir::Hidden);
    }

    QStringList accounts{QStringLiteral("bob"), QStringLiteral("carol")};
    FakeAuthorization authorization;
    std::optional<ScopedSeams> authorizationSeams;
};

// Two preferences, then bob and carol; the offsets where each piece ends.
struct SoundFile {
    QByteArray bytes;
    QList<qsizetype> prefEnds;
    qsizetype bobEnd = 0;
};
inline SoundFile soundFile()
{
    SoundFile file;
    file.bytes = num(2);
    file.bytes += text("showWarning") + text("true");
    // Each end is the offset just past a whole entry: the 8-byte count plus 19 and 12 bytes gives
    // 39 here, and appLocation's 19 and 36 bytes give 94 next.
    file.prefEnds << file.bytes.size();
    file.bytes += text("appLocation") + text("/Applications/Nightf\xc3\xb6ld.app");
    file.prefEnds << file.bytes.size();
    file.bytes += num(2) + userRecord("bob", 75, 11, {.action = "Log Out", .enabled = true, .nightfoldOn = true, .nightfold = k2100});
    // bob's record is 11 + 8 + 1 + 53 + 53 + 46 = 172 bytes after the 8-byte user count, so bobEnd
    // is 274 and carol's 160 bytes bring the file to 434.
    file.bobEnd = file.bytes.size();
    file.bytes += userRecord("carol", 42, 11);
    return file;
}
