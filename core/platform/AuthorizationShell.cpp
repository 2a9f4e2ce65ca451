/*
 * The owning runner keeps one reference and whether it owns it. Run creates a reference lazily,
 * Assign and the destructor free an owned one, and Retrieve hands ownership to the caller but
 * keeps the reference for later runs.
 */
#include "platform/AuthorizationShell.h"

#include "platform/Seams.h"

std::unique_ptr<AuthorizationShell> AuthorizationServices::newShell() { return std::make_unique<OwningAuthorizationShell>(*this); }

OwningAuthorizationShell::~OwningAuthorizationShell() { releaseOwned(); }

void OwningAuthorizationShell::releaseOwned()
{
    // A reference that was assigned or handed out is never freed here.
    if (m_owned && m_reference != 0)
        m_services.freeAuthorization(m_reference);
    m_owned = false;
}

void OwningAuthorizationShell::Assign(qint64 reference)
{
    releaseOwned();
    m_reference = reference;
}

bool OwningAuthorizationShell::Run(const QString& command, bool, const QStringList& arguments)
{
    // Cleared first, so a refused run leaves no earlier output behind.
    m_result.clear();
    if (m_reference == 0) {
        m_reference = m_services.create();
        m_owned = m_reference != 0;
        if (m_reference == 0)
            return false;
    } else if (!m_services.isHeld(m_reference)) {
        return false;
    }
    return m_services.run(m_reference, command, arguments, m_result);
}

qint64 OwningAuthorizationShell::Retrieve()
{
    m_owned = false;
    return m_reference;
}

namespace Authorization {
AuthorizationServices& services() { return *installedSeams().authorization; }
std::unique_ptr<AuthorizationShell> newShell() { return services().newShell(); }
}  // namespace Authorization
