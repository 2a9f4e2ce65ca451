#pragma once

#include "platform/AuthorizationShell.h"
#include "settings_app/privileged/HelperLaunchProblem.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>

class AuthorizationHelperClient;
class Machine;
class PromptWatcher;

// The real privileged runner's services. An authorization is a root helper
// started once through the platform's administrator prompt and kept until
// it is freed (or the program ends); each run goes to it as a request. A
// program that already runs as the superuser runs the tools itself. Either
// way only the system's own privileged runs are carried out.
class SystemAuthorizationServices : public AuthorizationServices {
public:
    // launcher: what starts the helper with administrator rights (the prompt
    // program and the helper's path); runDirectly: run the tools in this
    // process instead (for a program that is the superuser already).
    SystemAuthorizationServices(QStringList launcher, bool runDirectly);
    ~SystemAuthorizationServices() override;

    // pkexec and the helper beside the program; directly when the program
    // runs as the superuser.
    static std::unique_ptr<SystemAuthorizationServices> forThisProgram();
    static QString helperName() { return QStringLiteral("nightfold-authorization-helper"); }
    static QString promptProgram() { return QStringLiteral("/usr/bin/pkexec"); }

    // Told whenever a helper could not be started for a reason other than the
    // administrator cancelling (the application shows it in an alert).
    using ProblemReporter = std::function<void(const HelperLaunchProblem&)>;
    void setProblemReporter(ProblemReporter reporter) { m_reportProblem = std::move(reporter); }
    // Shown the prompt's wait, so the windows stay alive and it can be
    // cancelled; null: the wait blocks.
    void setPromptWatcher(PromptWatcher* watcher) { m_promptWatcher = watcher; }
    // The last create()'s problem; nothing after a success or a cancel.
    const std::optional<HelperLaunchProblem>& lastProblem() const { return m_lastProblem; }

    void freeAuthorization(qint64 reference) override;
    // A new authorization (the prompt shows when a helper is needed), 0 when
    // it was refused or cancelled.
    qint64 create() override;
    bool isHeld(qint64 reference) const override { return m_held.count(reference) != 0; }
    // False when the run was refused or the tool could not be started.
    bool run(qint64 reference, const QString& tool, const QStringList& arguments, QString& output) override;
    int heldCount() const { return static_cast<int>(m_held.size()); }
    // Runs carried out here (as the superuser) go to this machine's requests
    // instead of the tools themselves; null: the tools run.
    void runOn(Machine* machine) { m_machine = machine; }

private:
    bool runHere(const QString& tool, const QStringList& arguments, QString& output);
    // The launcher's programs are there to be run, or what is missing.
    std::optional<HelperLaunchProblem> missingPart() const;
    void report(std::optional<HelperLaunchProblem> problem);

    QStringList m_launcher;
    bool m_runDirectly;
    Machine* m_machine = nullptr;
    ProblemReporter m_reportProblem;
    PromptWatcher* m_promptWatcher = nullptr;
    // A prompt is waiting: a second one is not started meanwhile.
    bool m_prompting = false;
    std::optional<HelperLaunchProblem> m_lastProblem;
    qint64 m_next = 1;
    // Running directly an authorization has no helper (nullptr).
    std::map<qint64, std::unique_ptr<AuthorizationHelperClient>> m_held;
};
