#pragma once

#include "machine/MachineRequest.h"

#include <QString>
#include <QStringList>
#include <optional>

// Turns the command lines and privileged runs the system issues into typed
// requests, the same for every machine. Simple commands are taken apart into
// words as sh would (ShellWords), so every value arrives as one exact word and
// never as shell text; the few pipelines are known only by their exact text
// around a safe short name. Anything else is no request: the caller answers
// it as sh answers a missing command, and nothing runs.
class CommandRecogniser {
public:
    static std::optional<Request::Shell> shell(const QString& commandLine);
    static std::optional<Request::Privileged> privileged(const QString& tool, const QStringList& arguments);

    // The fast-user-switching tool (CGSession, see docs/GLOSSARY.md).
    static const QString& switchOutTool();
};
