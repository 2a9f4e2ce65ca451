#pragma once

#include "platform/Seams.h"
#include "sim/clock/TestClock.h"
#include "tests/support/FakeCommandRunner.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// What every fuzz target shares: one private root folder, a fixed clock
// (Friday 2026-12-11 20:30), a fake shell, and log routines that only check
// what they are given. Each input starts from a fresh process state.
class FuzzWorld {
public:
    static FuzzWorld& instance();

    // One agent process: while it lives, empty globals at its start, an empty
    // root folder, a shell with no answers. At its end everything the process
    // made is freed, so that an input frees what it allocates: after an input
    // that does not, libFuzzer runs it again and scans the whole heap for leaks.
    class Process {
    public:
        explicit Process(FuzzWorld& world);
        ~Process();
        Process(const Process&) = delete;
        Process& operator=(const Process&) = delete;

    private:
        FuzzWorld& m_world;
    };
    [[nodiscard]] Process startProcess() { return Process(*this); }
    void writeSystemFile(const QString& systemPath, const QByteArray& bytes);
    QByteArray readSystemFile(const QString& systemPath) const;

    FakeShell& shell() { return *m_shell; }
    // Answers niutil with the given listing and records, sw_vers with 10.3.
    void answerDirectory(const QString& listing, const QList<QPair<QString, QString>>& records);

    TestClock clock{LocalDateTime::fromParts(2026, 12, 11, 20, 30, 0)};

private:
    FuzzWorld();
    void clearRoot();
    void freeProcessState();
    // In memory where there is such a folder: saves sync the file to disk.
    QTemporaryDir m_root;
    std::string m_rootPath, m_etc, m_tmp, m_settingsFile, m_damagedCopy;
    std::unique_ptr<FakeShell> m_shell;
    // For the life of the process: this world's folders, clock and shell.
    std::optional<ScopedSeams> m_seams;
};

// A broken promise: report it and stop, so libFuzzer keeps the input.
[[noreturn]] void fuzzFailure(const char* what, const QString& detail = {});
inline void fuzzCheck(bool holds, const char* what, const QString& detail = {})
{
    if (!holds)
        fuzzFailure(what, detail);
}

// The input split at NUL bytes, each part decoded as UTF-8.
QStringList fuzzSections(const uint8_t* data, size_t size);

// A line the system hands /bin/sh, split into words the way sh would; false
// when sh would expand, split or join anything (the simulated machine's rule).
bool splitsIntoPlainWords(const QString& commandLine, QStringList& words);

// The system writes a tool's own options first, then the values it passes
// (names, paths, process ids). A value that begins with '-' after that, with
// no "--" before it, a tool could read as an option ("killall -u bob -uroot"):
// its index, or -1.
qsizetype optionLikeValue(const QStringList& words);
// Fails on any line of one simple command that passes such a value.
void checkNoOptionLikeValues(const QStringList& commandLines);
