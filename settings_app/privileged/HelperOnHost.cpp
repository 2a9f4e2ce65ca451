/*
 * Carries out an already allowed request on the host machine instead of executing the tool. The
 * first word becomes the tool path, the rest a QStringList of arguments for runPrivileged. Its
 * outcome maps to Executed with the output, or to Failed with the error text.
 */
#include "settings_app/privileged/HelperOnHost.h"

#include "base/LosslessText.h"
#include "machine/MachineRunner.h"
#include "platform/Seams.h"
#include "this_machine/ThisMachine.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

namespace HelperOnHost {
AuthorizationHelperProtocol::Response run(const std::vector<std::string>& words)
{
    using AuthorizationHelperProtocol::Status;
    // Made on the first run and kept while the helper holds its rights.
    static int argc = 1;
    static char name[] = "nightfold-authorization-helper";
    static char* argv[] = {name, nullptr};
    // QCoreApplication keeps a reference to argc and uses argv, so both must outlive it; that is
    // why they are static. These objects are built on the first request and reused by every later
    // one.
    static QCoreApplication application(argc, argv);
    static const ThisMachine machine;
    static const ScopedSeams seams(machine.seams());
    if (words.empty() || !machine.machine())
        return {Status::Failed, "no machine"};
    QStringList arguments;
    for (std::size_t i = 1; i < words.size(); ++i)
        arguments << QString::fromStdString(words[i]);
    const ToolOutcome outcome = runPrivileged(*machine.machine(), QString::fromStdString(words[0]), arguments);
    // Standard error goes where the tool's own would have gone.
    if (!outcome.error.isEmpty())
        std::fputs((outcome.error + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
    if (!outcome.executed)
        return {Status::Failed, outcome.error.toStdString()};
    // Encoded with LosslessText so the client's LosslessText::fromBytes recovers the same text.
    const QByteArray bytes = LosslessText::toBytes(outcome.output);
    return {Status::Executed, std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()))};
}
}  // namespace HelperOnHost
