#pragma once

#include "platform/CommandRunner.h"
#include "platform/SystemPaths.h"

#include <QString>
#include <optional>

class AuthorizationServices;
class ClockSource;

// The four places where the programs meet the machine: the shell, the
// privileged runner, the clock and the system's places on disk. The real
// machine is in force until a ScopedSeams puts something else in; tests, the
// simulated machine and each program's main go through ScopedSeams only.
struct Seams {
    // Each field left empty is not given: the one in force stays.
    CommandRunner::Factory commandRunner{};
    AuthorizationServices* authorization = nullptr;  // the caller keeps ownership
    ClockSource* clock = nullptr;                    // the caller keeps ownership
    std::optional<QString> rootFolder{};             // a real folder; "/" on the real machine
    std::optional<QString> programFolder{};          // a system path
    std::optional<QString> temporaryFolder{};        // a system path
    // The machine's places for the system paths (SystemPaths::PlaceTable);
    // empty in force: every system path lies at itself below the root.
    std::optional<SystemPaths::PlaceTable> places{};
};

// Puts every seam it is given in force for its lifetime and then restores all
// of them as they were, so installers nest: an inner one gives back what the
// outer one set.
class ScopedSeams {
public:
    explicit ScopedSeams(const Seams& seams);
    ~ScopedSeams();
    ScopedSeams(const ScopedSeams&) = delete;
    ScopedSeams& operator=(const ScopedSeams&) = delete;

private:
    Seams m_previous;
};

// What is in force, every field filled: for the modules behind the seams
// (CommandRunner::create, Authorization::services, Clock, SystemPaths).
const Seams& installedSeams();
