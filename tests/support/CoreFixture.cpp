/*
 * Gives each test a clean process. SetUp resets the globals, selects the agent program, and
 * installs seams that send commands to the fake shell, take time from the test clock and put
 * system paths below the temporary root. It also catches debug-log and console output into the two
 * lists, and TearDown undoes these steps in reverse order. The file helpers pass every system path
 * through SystemPaths::resolve, so tests read and write below the root and never touch the real
 * folders.
 */
#include "tests/support/CoreFixture.h"

#include "log/AppDebugLog.h"
#include "log/Console.h"
#include "model/Globals.h"
#include "model/Program.h"
#include "platform/SystemPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

void CoreFixture::SetUp()
{
    // A temporary folder that could not be made stops SetUp here, before any seam names it as the
    // root.
    ASSERT_TRUE(root.isValid());
    Globals::resetForNewProcess();
    Methods::setProgram(Methods::Program::Agent);
    // Held in an optional so that TearDown can end the scoped seams before the globals are reset a
    // second time.
    m_seams.emplace(Seams{.commandRunner = shell.factory(),
                          .clock = &clock,
                          .rootFolder = root.path(),
                          .programFolder = SystemPaths::installedFolder,
                          .temporaryFolder = QStringLiteral("/tmp")});
    QDir().mkpath(SystemPaths::resolve(QStringLiteral("/tmp")));
    QDir().mkpath(SystemPaths::resolve(QStringLiteral("/etc")));
    App::setDebugLogWriter([this](const QString& message) { debugLog.append(message); });
    Console::setSink([this](const QByteArray& line) { consoleLines.append(QString::fromUtf8(line)); });
}

void CoreFixture::TearDown()
{
    // Both sinks capture this, so they are emptied before the fixture that owns the two lists goes
    // away.
    Console::setSink({});
    App::setDebugLogWriter({});
    m_seams.reset();
    Globals::resetForNewProcess();
}

void CoreFixture::writeSystemFile(const QString& systemPath, const QByteArray& bytes)
{
    const QString real = SystemPaths::resolve(systemPath);
    QDir().mkpath(QFileInfo(real).absolutePath());
    QFile file(real);
    // An ASSERT inside a void helper returns only from the helper; the calling test goes on unless
    // it checks for a fatal failure.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray CoreFixture::readSystemFile(const QString& systemPath) const
{
    QFile file(SystemPaths::resolve(systemPath));
    // A missing or unreadable file reads as empty, the same as an empty file.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool CoreFixture::systemFileExists(const QString& systemPath) const
{
    return QFileInfo::exists(SystemPaths::resolve(systemPath));
}
