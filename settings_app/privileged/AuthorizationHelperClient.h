#pragma once

#include "settings_app/privileged/AuthorizationHelperProtocol.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <optional>

class PromptWatcher;

// One running root helper, seen from the application: started through the
// administrator prompt, asked to run tools one at a time, ended by closing
// its input. Runs block until the helper has answered; the prompt's wait
// runs the event loop while a watcher is told of it.
class AuthorizationHelperClient {
public:
    AuthorizationHelperClient() = default;
    ~AuthorizationHelperClient();
    AuthorizationHelperClient(const AuthorizationHelperClient&) = delete;
    AuthorizationHelperClient& operator=(const AuthorizationHelperClient&) = delete;

    // Runs launcher (the prompt and the helper, e.g. pkexec HELPER) and waits
    // for the helper to report ready. False when it never does: the prompt
    // was cancelled (pkexec ends with 126 or 127, or the watcher's cancel)
    // or nothing could start. With a watcher the wait runs the event loop.
    bool start(const QStringList& launcher, PromptWatcher* watcher = nullptr);
    // How the last failed start ended: whether the launcher ran at all, its
    // exit, and what it wrote on standard error meanwhile (the prompt's reason).
    struct StartFailure {
        bool launched = false;
        int exitCode = -1;
        bool crashed = false;
        // Ended by the administrator through the watcher: nothing to report.
        bool cancelled = false;
        QByteArray errorOutput;
    };
    const StartFailure& startFailure() const { return m_startFailure; }
    // Nothing when the helper is gone or answers nonsense.
    std::optional<AuthorizationHelperProtocol::Response> run(const QString& tool, const QStringList& arguments);
    // Closes the helper's input; it ends and the rights go with it.
    void stop();
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }

private:
    std::optional<AuthorizationHelperProtocol::Response> readResponse();
    // Runs the event loop until the helper has said something or the
    // launcher has ended; false when the administrator cancelled.
    bool awaitPrompt(PromptWatcher& watcher);

    void takeErrorOutput();

    QProcess m_process;
    StartFailure m_startFailure;
    // Standard error is kept while the prompt runs (bounded), and passed on always.
    bool m_keepingErrors = false;
    bool m_errorsPassedOn = false;
};
