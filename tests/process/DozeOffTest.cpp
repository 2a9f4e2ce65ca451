// Runs a copy of DozeOff whose power folder lies in the build tree: the real
// program would put this machine to sleep.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>
#include <optional>
#include <sys/resource.h>

namespace {
// What one run leaves: its exit code and its standard output and standard error, kept apart so
// each can be compared exactly.
struct Outcome {
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
};

// The C library's text for an error number, as a program that never set its
// locale prints it.
QByteArray systemErrorText(int errorNumber)
{
    // A locale built for "C" only, so the text matches a program that never called setlocale,
    // whatever locale the test runner uses; it is freed once the text has been copied.
    const locale_t plain = newlocale(LC_ALL_MASK, "C", locale_t(0));
    const QByteArray text = strerror_l(errorNumber, plain);
    freelocale(plain);
    return text;
}

class DozeOffTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Refuses to run against the real power folder, because writing "mem" there would suspend
        // the machine running the tests.
        ASSERT_NE(powerFolder, QStringLiteral("/sys/power"));
        // Anything left in the folder is wiped, so each test starts from an empty folder with no
        // state file.
        QDir(powerFolder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(powerFolder));
    }
    void TearDown() override { QDir(powerFolder).removeRecursively(); }

    QString statePath() const { return powerFolder + QStringLiteral("/state"); }

    // Stands in for the kernel's list of offered sleep states and is written before a run.
    void writeState(const QByteArray& states)
    {
        QFile file(statePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(states);
    }

    // nullopt when the state file cannot be opened, as when it is missing, so tests can tell no
    // file from an empty one.
    std::optional<QByteArray> state() const
    {
        QFile file(statePath());
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll();
    }

    // With refuseWrites the program may not grow any file: as root that is the
    // one sure way to make its write to "state" fail.
    Outcome run(const QStringList& arguments = {}, bool refuseWrites = false)
    {
        QProcess process;
        if (refuseWrites) {
            // Runs in the child before the program starts. Ignoring SIGXFSZ makes an over-limit
            // write fail with EFBIG instead of killing the program, and a zero limit makes any
            // write that grows a file fail.
            process.setChildProcessModifier([] {
                ::signal(SIGXFSZ, SIG_IGN);
                const rlimit nothing{0, 0};
                ::setrlimit(RLIMIT_FSIZE, &nothing);
            });
        }
        // The path and the power folder come from the build, so this runs the copy that uses the
        // build tree's folder.
        process.start(QStringLiteral(DOZEOFF_PATH), arguments);
        // If the run has not ended within ten seconds, the test fails, but whatever the process
        // returned is still read.
        EXPECT_TRUE(process.waitForFinished(10000));
        return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
    }

    const QString powerFolder = QStringLiteral(DOZEOFF_POWER_FOLDER);
};
}  // namespace

// Arguments are ignored. With mem on offer, the program replaces the file's whole content with
// "mem", no newline, and prints nothing.
TEST_F(DozeOffTest, SleepsSilentlyWhenMemIsOfferedWhateverTheArguments)
{
    for (const QStringList& arguments : {QStringList{}, QStringList{QStringLiteral("-h"), QStringLiteral("now please")}}) {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        writeState("freeze mem disk\n");
        const Outcome outcome = run(arguments);
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_EQ(outcome.output, QByteArray());
        EXPECT_EQ(outcome.errors, QByteArray());
        EXPECT_EQ(state(), QByteArray("mem"));
    }
}

TEST_F(DozeOffTest, WithoutMemOnOfferThereIsNoPowerManagerAndNoErrorText)
{
    // Offers without the exact word mem: another state, an empty file, "memory" (which only starts
    // with mem) and no file at all. Each run must leave the file as it was.
    const std::optional<QByteArray> offers[] = {QByteArray("freeze disk\n"), QByteArray(), QByteArray("memory standby\n"),
                                                std::nullopt};
    for (const auto& offer : offers) {
        SCOPED_TRACE(offer ? offer->toStdString() : "no state file");
        // Removed first, so the no-file case really has none after the earlier cases wrote one.
        QFile::remove(statePath());
        if (offer)
            writeState(*offer);
        const Outcome outcome = run();
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_EQ(outcome.errors, QByteArray("IOPMFindPowerManagement() failed!\n"));
        EXPECT_EQ(state(), offer);
    }
}

TEST_F(DozeOffTest, AStateThatIsAFolderOffersNothing)
{
    ASSERT_TRUE(QDir().mkpath(statePath()));
    const Outcome outcome = run();
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.errors, QByteArray("IOPMFindPowerManagement() failed!\n"));
}

TEST_F(DozeOffTest, FailuresOfThePortAndTheRequestCarryTheSystemErrorText)
{
    writeState("freeze mem\n");
    // The refused write of "mem" fails with EFBIG, and its system text follows the request's name.
    Outcome outcome = run({}, true);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.errors, "IOPMSleepSystem() failed: " + systemErrorText(EFBIG) + '\n');

    // With the whole power folder gone, the failure is ENOENT, reported under the port call's
    // name.
    QDir(powerFolder).removeRecursively();
    outcome = run();
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.errors, "IOMasterPort() failed: " + systemErrorText(ENOENT) + '\n');
}
