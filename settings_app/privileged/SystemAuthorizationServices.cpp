/*
 * Hands out authorizations as references into a map. Each entry holds an AuthorizationHelperClient
 * started through the launcher, or no client when the program is already the superuser. create()
 * checks the launcher's files, starts the helper while blocking a second prompt, and reports any
 * launch problem. run() sends the request to that reference's helper, or checks it against
 * AuthorizationHelperPolicy and runs it in this process. Output from the helper is decoded with
 * LosslessText.
 */
#include "settings_app/privileged/SystemAuthorizationServices.h"

#include "base/LosslessText.h"
#include "machine/MachineRunner.h"
#include "settings_app/privileged/AuthorizationHelperClient.h"
#include "settings_app/privileged/AuthorizationHelperPolicy.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <unistd.h>

namespace {
// Builds the tool-then-arguments list that the policy checks, each word as UTF-8 bytes.
std::vector<std::string> words(const QString& tool, const QStringList& arguments)
{
    std::vector<std::string> all{tool.toUtf8().toStdString()};
    for (const QString& argument : arguments)
        all.push_back(argument.toUtf8().toStdString());
    return all;
}
}  // namespace

SystemAuthorizationServices::SystemAuthorizationServices(QStringList launcher, bool runDirectly)
    : m_launcher(std::move(launcher)), m_runDirectly(runDirectly)
{
}

SystemAuthorizationServices::~SystemAuthorizationServices() = default;

std::unique_ptr<SystemAuthorizationServices> SystemAuthorizationServices::forThisProgram()
{
    const QString helper = QCoreApplication::applicationDirPath() + QLatin1Char('/') + helperName();
    // An effective uid of 0 means no prompt is ever used; the launcher is still stored, but
    // create() never reads it in that mode.
    return std::make_unique<SystemAuthorizationServices>(QStringList{promptProgram(), helper}, geteuid() == 0);
}

void SystemAuthorizationServices::freeAuthorization(qint64 reference)
{
    // The helper ends when its client goes, and the rights with it.
    m_held.erase(reference);
}

qint64 SystemAuthorizationServices::create()
{
    std::unique_ptr<AuthorizationHelperClient> helper;
    // Cleared first, so lastProblem() holds nothing after a success or a cancel.
    m_lastProblem.reset();
    if (!m_runDirectly) {
        if (auto missing = missingPart()) {
            report(std::move(missing));
            return 0;
        }
        // The windows run on while the prompt waits: a click there must not
        // start a second prompt.
        if (m_prompting)
            return 0;
        helper = std::make_unique<AuthorizationHelperClient>();
        bool started = false;
        {
            m_prompting = true;
            // The unique_ptr's deleter resets m_prompting when this block ends, including when
            // start() throws.
            const std::unique_ptr<bool, void (*)(bool*)> done(&m_prompting, [](bool* prompting) { *prompting = false; });
            started = helper->start(m_launcher, m_promptWatcher);
        }
        if (!started) {
            const auto& failure = helper->startFailure();
            if (failure.cancelled)
                return 0;
            // launched says whether the prompt program itself ran. If it did, the way it ended
            // decides the problem; if not, the prompt program is reported as missing.
            report(failure.launched ? HelperLaunchProblem::fromEnd(failure.exitCode, failure.crashed, failure.errorOutput)
                                    : HelperLaunchProblem::missingPrompt(m_launcher.first()));
            return 0;
        }
    }
    // References start at 1 and only grow, so 0 stays free to mean failure and a freed reference
    // is never reused.
    const qint64 reference = m_next++;
    m_held.emplace(reference, std::move(helper));
    return reference;
}

bool SystemAuthorizationServices::run(qint64 reference, const QString& tool, const QStringList& arguments, QString& output)
{
    output.clear();
    const auto held = m_held.find(reference);
    if (held == m_held.end())
        return false;
    // An entry without a client was made while running directly, so the run happens in this
    // process.
    if (!held->second)
        return runHere(tool, arguments, output);
    const auto response = held->second->run(tool, arguments);
    if (!response) {
        // The helper is gone: nothing more runs under this authorization.
        m_held.erase(held);
        return false;
    }
    // Refused and Failed both answer false, and their payload is dropped.
    if (response->status != AuthorizationHelperProtocol::Status::Executed)
        return false;
    // Lossless: a crontab read this way is written back byte for byte.
    output = LosslessText::fromBytes(QByteArray(response->payload.data(), static_cast<qsizetype>(response->payload.size())));
    return true;
}

std::optional<HelperLaunchProblem> SystemAuthorizationServices::missingPart() const
{
    // When the launcher is empty, value(0, …) names the default prompt program in the problem.
    if (m_launcher.isEmpty() || !QFileInfo(m_launcher.first()).isExecutable())
        return HelperLaunchProblem::missingPrompt(m_launcher.value(0, promptProgram()));
    // The helper is the launcher's last word (pkexec HELPER).
    if (m_launcher.size() > 1 && m_launcher.last().startsWith(QLatin1Char('/')) && !QFileInfo(m_launcher.last()).isExecutable())
        return HelperLaunchProblem::missingHelper(m_launcher.last());
    return std::nullopt;
}

void SystemAuthorizationServices::report(std::optional<HelperLaunchProblem> problem)
{
    m_lastProblem = std::move(problem);
    if (m_lastProblem && m_reportProblem)
        m_reportProblem(*m_lastProblem);
}

bool SystemAuthorizationServices::runHere(const QString& tool, const QStringList& arguments, QString& output)
{
    // The same policy the helper applies, so a program running as the superuser carries out no
    // more than the helper would.
    if (!AuthorizationHelperPolicy::allows(words(tool, arguments)))
        return false;
    if (m_machine) {
        const ToolOutcome outcome = runPrivileged(*m_machine, tool, arguments);
        output = outcome.output;
        return outcome.executed;
    }
    // Without a machine, the tool runs as a child process. Its standard error goes to this
    // program's, its input is empty, and neither wait has a time limit.
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(tool, arguments);
    if (!process.waitForStarted(-1))
        return false;
    // Once the tool has started, any exit status counts as success; only its standard output is
    // returned.
    process.waitForFinished(-1);
    output = LosslessText::fromBytes(process.readAllStandardOutput());
    return true;
}
