// Attacks that need a real file system: real agent passes (nightfold-sim)
// whose settings folder is a small file system of its own, mounted in a
// mount namespace of the test's own, so nothing outside the test sees it.
// The rest of the attacks are tests/scenario/AdversaryTest.cpp.
#include "tests/process/SimProcessFixture.h"

#include "model/Globals.h"
#include "model/NightfoldUser.h"
#include "model/SettingsFile.h"
#include "platform/SystemPaths.h"

#include <QFile>
#include <QTemporaryDir>

namespace {
struct DiskAttack {
    const char* name;
    int minutesBefore;  // of bob's daily 600
    QString prepare;    // shell, on the small disk ($1)
    int passes;
    int minutesAfter;
};

void PrintTo(const DiskAttack& attack, std::ostream* out) { *out << attack.name; }

class AdversaryOnDisk : public SimProcessFixture, public ::testing::WithParamInterface<DiskAttack> {
protected:
    void setMinutesOfBob(int minutes)
    {
        Globals::resetForNewProcess();
        {
            const ScopedSeams installed(machine.seams());
            Methods::ReadPrefs();
            for (int i = 1; i <= Globals::userCount(); ++i) {
                if (Globals::Users[i]->Name == QLatin1String("bob")) {
                    Globals::Users[i]->activeMinutes = minutes;
                    Globals::Users[i]->activeDay = 11;
                }
            }
            ASSERT_TRUE(Methods::SaveSettings(true));
        }
        Globals::resetForNewProcess();
    }

    // /etc of the machine becomes a 64 KB file system holding what it held;
    // `prepare` runs on it (shell), then one pass per minute from 20:31 on.
    // Afterwards the settings file is the one the passes left there.
    void passesOnASmallDisk(const QString& prepare, int passes)
    {
        QTemporaryDir out;
        ASSERT_TRUE(out.isValid());
        const QString etc = SystemPaths::resolve(QStringLiteral("/etc"));
        QString script = QStringLiteral(
                             "set -e\n"
                             "cp -a \"$1\"/. \"$2/before\"\n"
                             "mount -t tmpfs -o size=64k tmpfs \"$1\"\n"
                             "cp -a \"$2/before\"/. \"$1\"/\n")
            + prepare + QLatin1Char('\n');
        for (int minute = 31; minute < 31 + passes; ++minute)
            script += QStringLiteral("\"$3\" pass \"$4\" --at \"%1\" >/dev/null\n").arg(eveningMinute(minute));
        script += QStringLiteral("cp \"$1/nightfold.conf\" \"$2/after\"\n");
        ASSERT_TRUE(QDir().mkdir(out.filePath(QStringLiteral("before"))));

        QProcess shell;
        shell.setProcessChannelMode(QProcess::MergedChannels);
        shell.start(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh"), etc,
                                                out.path(), QStringLiteral(NIGHTFOLD_SIM_PROGRAM), root.path()});
        ASSERT_TRUE(shell.waitForFinished(120000));
        // No namespace, no small disk: the test fails rather than pass unseen.
        ASSERT_EQ(shell.exitCode(), 0) << "the small disk could not be set up:\n" << shell.readAll().toStdString();
        ASSERT_TRUE(QFile::remove(etc + QStringLiteral("/nightfold.conf")));
        ASSERT_TRUE(QFile::copy(out.filePath(QStringLiteral("after")), etc + QStringLiteral("/nightfold.conf")));
        ASSERT_NO_THROW(machine.load(root.path()));
    }
};
}  // namespace

// bob, 10 minutes or 1 before his daily limit of 10 hours, keeps the settings
// file from being saved: each pass still counts his minute, he is locked at
// 600, and what could be saved was.
TEST_P(AdversaryOnDisk, NeitherStopsTheCountNorTheLock)
{
    const DiskAttack& attack = GetParam();
    setMinutesOfBob(attack.minutesBefore);
    passesOnASmallDisk(attack.prepare, attack.passes);
    EXPECT_EQ(countedMinutesOfBob(), attack.minutesAfter);
    EXPECT_TRUE(machine.isLocked(QStringLiteral("bob")));
}

INSTANTIATE_TEST_SUITE_P(
    Table, AdversaryOnDisk,
    ::testing::Values(
        // 5. He fills the disk: no save can make a new file (shown by the
        // last dd). The count goes on in the room the agent keeps.
        DiskAttack{"full_disk", 590,
                   QStringLiteral("dd if=/dev/zero of=\"$1/filler\" bs=1k 2>/dev/null || true\n"
                                  "! dd if=/dev/zero of=\"$1/proof\" bs=1k count=1 2>/dev/null"),
                   12, 600},
        // No save at all: the pass locks by the minute it counted.
        DiskAttack{"disk_that_takes_no_save", 599, QStringLiteral("mount -o remount,ro \"$1\""), 1, 599}),
    [](const ::testing::TestParamInfo<DiskAttack>& info) { return std::string(info.param.name); });
