/*
 * Shared harness for the fuzz targets: a singleton owns a private root folder and installs seams
 * that send every command to the current fake shell, use the world's clock and point at that root.
 * Its log writer aborts on any message that would not stay on one line, and console output is
 * dropped. A Process object resets the clock, hands out a fresh shell and empties the root when it
 * starts, then frees the globals and the shell when it ends. Helpers read and write files at the
 * paths SystemPaths::resolve gives, split inputs at NUL bytes and check command lines for values a
 * tool could take as options.
 */
#include "tests/fuzz/FuzzWorld.h"

#include "log/AppDebugLog.h"
#include "log/Console.h"
#include "log/LogText.h"
#include "model/Globals.h"
#include "model/Program.h"
#include "platform/SystemPaths.h"
#include "machine/ShellWords.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

FuzzWorld& FuzzWorld::instance()
{
    // A function-local static is built once, on the first call, and lives for the whole run; a
    // root folder that cannot be made aborts the run here.
    static FuzzWorld world;
    return world;
}

namespace {
QString rootTemplate()
{
    const QFileInfo memory(QStringLiteral("/dev/shm"));
    // /dev/shm is used only when it is a writable folder; otherwise the system temporary folder is
    // used.
    const QString folder = memory.isDir() && memory.isWritable() ? memory.filePath() : QDir::tempPath();
    return folder + QStringLiteral("/nightfold-fuzz-XXXXXX");
}

std::filesystem::path real(const QString& systemPath) { return QFile::encodeName(SystemPaths::resolve(systemPath)).toStdString(); }
}  // namespace

FuzzWorld::FuzzWorld() : m_root(rootTemplate())
{
    if (!m_root.isValid())
        fuzzFailure("cannot create a root folder");
    // The paths are kept as encoded std::string so that clearRoot can hand them straight to
    // unlink, rmdir and mkdir.
    m_rootPath = QFile::encodeName(m_root.path()).toStdString();
    m_etc = m_rootPath + "/etc";
    m_tmp = m_rootPath + "/tmp";
    m_settingsFile = m_rootPath + QFile::encodeName(SystemPaths::settingsFile).toStdString();
    m_damagedCopy = m_settingsFile + ".damaged";
    // Each input gets a new shell; the seam always asks the current one.
    m_seams.emplace(Seams{.commandRunner = [this] { return std::make_unique<FakeCommandRunner>(*m_shell); },
                          .clock = &clock,
                          .rootFolder = m_root.path(),
                          .programFolder = SystemPaths::installedFolder,
                          .temporaryFolder = QStringLiteral("/tmp")});
    // Every message the code logs must make one line once the agent writes it.
    App::setDebugLogWriter([](const QString& message) {
        // The check runs on what LogText::oneLine returns: any character below 0x20, U+2028 or
        // U+2029 aborts with the message.
        for (const QChar c : LogText::oneLine(message))
            fuzzCheck(c.unicode() >= 0x20 && c != QChar(0x2028) && c != QChar(0x2029), "a log message breaks its line", message);
    });
    Console::setSink([](const QByteArray&) {});
}

// Each process frees its state when it ends, so the next one finds it fresh.
FuzzWorld::Process::Process(FuzzWorld& world) : m_world(world)
{
    Methods::setProgram(Methods::Program::Agent);
    world.clock.set(LocalDateTime::fromParts(2026, 12, 11, 20, 30, 0));
    // The seam's lambda dereferences m_shell on every call, so replacing it here is enough to give
    // the new process an empty shell.
    world.m_shell = std::make_unique<FakeShell>();
    world.clearRoot();
}

FuzzWorld::Process::~Process() { m_world.freeProcessState(); }

void FuzzWorld::freeProcessState()
{
    Globals::resetForNewProcess();
    m_shell.reset();
}

// What the last input left goes. Most inputs leave only the settings file and
// its damaged copy: those are removed by name, and the tree is listed only when
// a folder still holds something (listing it for every input cost more than
// the code under test).
void FuzzWorld::clearRoot()
{
    for (const char* file : {m_settingsFile.c_str(), m_damagedCopy.c_str()})
        ::unlink(file);
    // rmdir succeeds only on an empty folder, so success means it was empty and is now gone. With
    // only the settings file left, unlink removes it, all three rmdirs succeed and nothing is
    // listed; if any rmdir fails, every remaining entry is removed and errors are ignored.
    const bool etcWasEmpty = ::rmdir(m_etc.c_str()) == 0;
    const bool tmpWasEmpty = ::rmdir(m_tmp.c_str()) == 0;
    if (!etcWasEmpty || !tmpWasEmpty || ::rmdir(m_rootPath.c_str()) != 0) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(m_rootPath, error))
            std::filesystem::remove_all(entry.path(), error);
    }
    ::mkdir(m_rootPath.c_str(), 0700);
    ::mkdir(m_etc.c_str(), 0755);
    ::mkdir(m_tmp.c_str(), 0755);
}

void FuzzWorld::writeSystemFile(const QString& systemPath, const QByteArray& bytes)
{
    const auto path = real(systemPath);
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // A single write call: a short write counts as failure and aborts with the system path.
    const bool written = fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    if (fd >= 0)
        ::close(fd);
    if (!written)
        fuzzFailure("cannot write a system file", systemPath);
}

QByteArray FuzzWorld::readSystemFile(const QString& systemPath) const
{
    QByteArray bytes;
    const int fd = ::open(real(systemPath).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    char buffer[65536];
    ssize_t got = 0;
    // Reading retries on EINTR, where qMax turns -1 into 0 so nothing is appended; a missing file
    // gives an empty array.
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
        bytes.append(buffer, qMax<ssize_t>(got, 0));
    ::close(fd);
    return bytes;
}

void FuzzWorld::answerDirectory(const QString& listing, const QList<QPair<QString, QString>>& records)
{
    m_shell->answer(QStringLiteral("niutil -list . /users"), listing);
    for (const auto& account : records) {
        const QString command = QStringLiteral("niutil -read . /users/") + account.first;
        const QString record = account.second;
        // A record is returned only for exactly its own read command; any other line gets an empty
        // answer.
        m_shell->answer(command, [command, record](const QString& line) { return line == command ? record : QString(); });
    }
    m_shell->answer(QStringLiteral("sw_vers"), QStringLiteral("ProductName:\tMac OS X\nProductVersion:\t10.3.9\nBuildVersion:\t7W98\n"));
}

void fuzzFailure(const char* what, const QString& detail)
{
    std::fprintf(stderr, "FUZZ CHECK FAILED: %s\n", what);
    // The detail is flattened to one line and cut to 2000 characters before abort, which makes
    // libFuzzer keep the input.
    std::fprintf(stderr, "  \"%s\"\n", LogText::oneLine(detail).left(2000).toUtf8().constData());
    std::fflush(stderr);
    std::abort();
}

QStringList fuzzSections(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QStringList sections;
    // Each NUL splits, so "a\0\0b" gives "a", "" and "b".
    for (const QByteArray& part : bytes.split('\0'))
        sections.append(QString::fromUtf8(part));
    return sections;
}

bool splitsIntoPlainWords(const QString& commandLine, QStringList& words)
{
    const auto split = ShellWords::split(commandLine);
    if (!split)
        return false;
    words = *split;
    return true;
}

qsizetype optionLikeValue(const QStringList& words)
{
    // Word 0 is the tool, so it is skipped. For "killall -u bob -uroot", "-u" is an option, "bob"
    // ends the options and "-uroot" yields 3; a "--" met first yields -1.
    bool pastOptions = false;
    for (qsizetype i = 1; i < words.size(); ++i) {
        if (words[i] == QStringLiteral("--"))
            return -1;
        if (!words[i].startsWith(u'-'))
            pastOptions = true;
        else if (pastOptions)
            return i;
    }
    return -1;
}

void checkNoOptionLikeValues(const QStringList& commandLines)
{
    for (const QString& line : commandLines) {
        QStringList words;
        // Lines that do not split into plain words are not checked here.
        if (splitsIntoPlainWords(line, words))
            fuzzCheck(optionLikeValue(words) < 0, "a value a tool could read as an option", line);
    }
}
