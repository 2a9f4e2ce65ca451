/*
 * Carries out each privileged request against the simulated file system and MachineState, wrapping
 * the result in a ToolOutcome of a flag, standard output and error text. answer picks the carryOut
 * overload by the request's type. chown and chmod share recordAttribute, which only stores the
 * value per path in the state's maps. Agent runs go through the callback given at construction.
 */
#include "sim/PrivilegedTools.h"

#include "base/LosslessText.h"
#include "platform/SystemPaths.h"
#include "sim/SimFileSystem.h"

namespace {
// The first field stays true with no output; since file-system calls give empty text on success,
// their result can be passed straight in.
ToolOutcome failed(const QString& error) { return {true, QString(), error}; }
}  // namespace

ToolOutcome PrivilegedTools::answer(const Request::Privileged& request)
{
    // std::visit calls the overload matching the request's active alternative; a new alternative
    // needs its own carryOut or this will not compile.
    return std::visit([this](const auto& r) { return carryOut(r); }, request);
}

ToolOutcome PrivilegedTools::carryOut(const Request::Echo& request)
{
    return {true, request.words.join(QLatin1Char(' ')) + QLatin1Char('\n'), {}};
}

ToolOutcome PrivilegedTools::carryOut(const Request::Copy& request)
{
    return failed(SimFileSystem::copy(request.from, request.to, request.recursive));
}

ToolOutcome PrivilegedTools::carryOut(const Request::Remove& request)
{
    QStringList errors;
    for (const QString& path : request.paths) {
        // Without force, a missing path gets rm's message and is skipped; with force, remove runs
        // anyway and only its own error is kept. Every path is tried and the errors are joined one
        // per line.
        if (!request.force && !SimFileSystem::exists(path))
            errors.append(QStringLiteral("rm: %1: No such file or directory").arg(path));
        else if (const QString error = SimFileSystem::remove(path, request.recursive); !error.isEmpty())
            errors.append(error);
    }
    return failed(errors.join(QLatin1Char('\n')));
}

ToolOutcome PrivilegedTools::carryOut(const Request::ChangeOwner& request)
{
    return recordAttribute(m_state.fileOwners, QStringLiteral("chown"), request.owner, request.path);
}

ToolOutcome PrivilegedTools::carryOut(const Request::ChangeMode& request)
{
    return recordAttribute(m_state.fileModes, QStringLiteral("chmod"), request.mode, request.path);
}

ToolOutcome PrivilegedTools::carryOut(const Request::StopAgents&)
{
    // No process removed is reported as an error; any count above zero gives an empty outcome.
    if (m_state.killAgents() == 0)
        return failed(QStringLiteral("No matching processes were found"));
    return {};
}

ToolOutcome PrivilegedTools::carryOut(const Request::ReadFile& request)
{
    const auto bytes = SimFileSystem::read(request.path);
    if (!bytes)
        return failed(QStringLiteral("cat: %1: No such file or directory").arg(request.path));
    return {true, LosslessText::fromBytes(*bytes), {}};
}

ToolOutcome PrivilegedTools::carryOut(const Request::Touch& request) { return failed(SimFileSystem::touch(request.path)); }

ToolOutcome PrivilegedTools::carryOut(const Request::RunAgent&)
{
    // Unlike the other failures, this one sets the first field false.
    if (!m_runAgent())
        return {false, QString(), QStringLiteral("%1: No such file or directory").arg(SystemPaths::installedAgent)};
    return {};
}

ToolOutcome PrivilegedTools::recordAttribute(QMap<QString, QString>& attributes, const QString& tool, const QString& value,
                                             const QString& path)
{
    // A path absent from the simulated file system is refused with the tool's name; otherwise the
    // value replaces any earlier one for that path.
    if (!SimFileSystem::exists(path))
        return failed(QStringLiteral("%1: %2: No such file or directory").arg(tool, path));
    attributes.insert(path, value);
    return {};
}
