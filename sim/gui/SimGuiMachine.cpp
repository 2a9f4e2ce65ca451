#include "sim/gui/SimGuiMachine.h"

#include "platform/Clock.h"
#include "platform/SystemPaths.h"
#include "settings_app/app/SettingsMethods.h"
#include "sim/SimError.h"
#include "sim/SimFileSystem.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTextStream>

const QString SimGuiMachine::applicationFolder = QStringLiteral("/Applications/Nightfold");

SimGuiMachine::~SimGuiMachine()
{
    // Left without close() (an error on the way out): the seams go back unsaved.
    m_machineSeams.reset();
    m_rootSeams.reset();
}

void SimGuiMachine::open(const QString& user)
{
    m_rootSeams.emplace(Seams{.rootFolder = m_folder, .temporaryFolder = QStringLiteral("/tmp")});
    try {
        m_machine.load(m_folder);
        if (!user.isEmpty() && !m_machine.account(user))
            throw SimError(QStringLiteral("--as %1: the machine has no account %1").arg(user));
    } catch (const SimError&) {
        m_rootSeams.reset();  // nothing opened: this computer's places again
        throw;
    }
    logInUser(user.isEmpty() ? firstAdministrator() : user);
    m_machine.prepareFolders();
    m_machine.setPromptAnswer(PromptAnswer::Accept);
    m_machine.setAgentPass([this] { runAgentPass(); });
    m_machineSeams.emplace(m_machine.seams());
    prepareApplicationFolder();
    // The application's own file, which the agent opens for a countdown.
    const QString application = applicationFolder + QStringLiteral("/Nightfold");
    if (!SimFileSystem::write(application, "simulated settings application\n"))
        throw SimError(QStringLiteral("cannot write ") + application);
    Methods::setApplicationFolder(SimFileSystem::realPath(applicationFolder));
}

void SimGuiMachine::close()
{
    if (!m_machineSeams)
        return;
    logOutUser();
    m_machine.save(m_folder);
    m_machineSeams.reset();
    m_rootSeams.reset();
}

// The agent's folder beside the application is the installed one as init laid
// it down, dated like it: an equal date is not an outdated agent.
void SimGuiMachine::prepareApplicationFolder()
{
    const QString shipped = applicationFolder + QStringLiteral("/NightfoldStartup");
    if (SimFileSystem::exists(shipped) || !SimFileSystem::isFolder(SystemPaths::installedFolder))
        return;
    if (!SimFileSystem::makeFolders(applicationFolder)
        || !SimFileSystem::copy(SystemPaths::installedFolder, shipped, true).isEmpty())
        return;
    const QDateTime installed = QFileInfo(SimFileSystem::realPath(SystemPaths::installedAgent)).lastModified();
    QFile fresh(SimFileSystem::realPath(shipped + QStringLiteral("/NightfoldAgent")));
    if (installed.isValid() && fresh.open(QIODevice::Append))
        fresh.setFileTime(installed, QFileDevice::FileModificationTime);
}

// The child reads and writes the machine's files: hand it this machine's state
// and take back what the pass did to it.
// The application runs the agent through this hook and must go on whatever
// happens to the pass: trouble is printed, and only that pass is lost.
void SimGuiMachine::runAgentPass()
{
    QTextStream err(stderr);
    try {
        m_machine.save(m_folder);
    } catch (const SimError& error) {
        err << "nightfold-sim: no agent pass: " << error.message() << Qt::endl;
        return;
    }
    QProcess pass;
    pass.setProcessChannelMode(QProcess::ForwardedChannels);
    pass.start(m_program, {QStringLiteral("pass"), m_folder, QStringLiteral("--at"), Clock::now().toText()});
    if (!pass.waitForFinished(-1) || pass.exitStatus() != QProcess::NormalExit)
        err << "nightfold-sim: the agent pass did not finish: " << pass.errorString() << Qt::endl;
    try {
        m_machine.load(m_folder);
    } catch (const SimError& error) {
        err << "nightfold-sim: after the agent pass: " << error.message() << Qt::endl;
    }
}

QString SimGuiMachine::firstAdministrator() const
{
    static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
    const QStringList members = m_machine.state().adminGroup.value(QStringLiteral("users")).split(separators, Qt::SkipEmptyParts);
    for (const QString& member : members) {
        if (member != QLatin1String("root") && m_machine.account(member))
            return member;
    }
    return {};
}

// At the machine: in front, so that "who am i" names him, as it names the
// person whose desktop shows the application.
void SimGuiMachine::logInUser(const QString& user)
{
    m_user = user;
    if (user.isEmpty())
        return;
    m_frontBefore = m_machine.front();
    m_frontUserBefore = m_machine.frontUser();
    m_loggedInHere = !m_machine.isLoggedIn(user);
    m_machine.logIn(user);
}

void SimGuiMachine::logOutUser()
{
    if (m_user.isEmpty())
        return;
    MachineState& state = m_machine.state();
    const bool inFront = m_machine.frontUser() == m_user;
    if (m_loggedInHere)
        state.logins.removeIf([&](const SimLogin& login) { return login.user == m_user; });
    if (!inFront)
        return;
    const bool earlierUserBack = m_frontBefore == FrontKind::User && state.findLogin(m_frontUserBefore);
    if (m_frontBefore != FrontKind::User || earlierUserBack) {
        state.front = m_frontBefore;
        state.frontUser = earlierUserBack ? m_frontUserBefore : QString();
    } else if (m_loggedInHere) {
        state.front = FrontKind::LoginWindow;
        state.frontUser.clear();
    }
}
