#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <memory>

// The privileged runner: runs one tool with an exact argument list (no shell)
// as the superuser under an authorization reference. A reference of 0 is none.
class AuthorizationShell {
public:
    virtual ~AuthorizationShell() = default;
    virtual void Assign(qint64 reference) = 0;
    // False when no authorization could be had, the prompt was cancelled or
    // the execution was refused.
    virtual bool Run(const QString& command, bool wait, const QStringList& arguments) = 0;
    virtual qint64 Retrieve() = 0;
    virtual QString Result() const = 0;
};

// What the platform supplies behind the privileged runner. This base refuses
// everything: it stands in until a program puts its own in (platform/Seams.h).
class AuthorizationServices {
public:
    virtual ~AuthorizationServices() = default;
    // A runner keeping the ownership rule below over these services.
    virtual std::unique_ptr<AuthorizationShell> newShell();
    // A new authorization (the administrator prompt); 0 when it was refused or cancelled.
    virtual qint64 create() { return 0; }
    // Whether the reference still holds rights.
    virtual bool isHeld(qint64) const { return false; }
    // Runs the tool as the superuser under a held reference; false when it was
    // refused or could not be executed.
    virtual bool run(qint64, const QString&, const QStringList&, QString&) { return false; }
    // Gives up the rights held under a reference (the destroy-rights free).
    virtual void freeAuthorization(qint64) {}
};

// The one rule for owning an authorization, kept by the real runner and the
// simulated one alike. A runner without a reference creates one on its first
// run and owns it: it is freed when the runner is discarded or assigned
// another, unless it was handed out (Retrieve). An assigned reference stays
// the caller's. A reference that holds no rights (freed) runs nothing. Runs
// always wait for the tool to end.
class OwningAuthorizationShell final : public AuthorizationShell {
public:
    explicit OwningAuthorizationShell(AuthorizationServices& services) : m_services(services) {}
    ~OwningAuthorizationShell() override;
    OwningAuthorizationShell(const OwningAuthorizationShell&) = delete;
    OwningAuthorizationShell& operator=(const OwningAuthorizationShell&) = delete;

    void Assign(qint64 reference) override;
    bool Run(const QString& command, bool wait, const QStringList& arguments) override;
    qint64 Retrieve() override;
    QString Result() const override { return m_result; }

private:
    void releaseOwned();

    AuthorizationServices& m_services;
    qint64 m_reference = 0;
    bool m_owned = false;
    QString m_result;
};

namespace Authorization {
// The services in force; the default refuses every run.
AuthorizationServices& services();
std::unique_ptr<AuthorizationShell> newShell();
}  // namespace Authorization
