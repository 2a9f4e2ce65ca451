/*
 * Ties one runner to an authorization reference. Run creates one lazily and owns it, Assign and
 * Retrieve hand a reference in and out, and releaseOwned frees only a reference the runner created
 * and still owns.
 */
#include "settings_app/privileged/SystemAuthorizationShell.h"

#include "settings_app/privileged/SystemAuthorizationServices.h"

SystemAuthorizationShell::~SystemAuthorizationShell() { releaseOwned(); }

void SystemAuthorizationShell::releaseOwned()
{
    if (m_owned && m_reference != 0)
        m_services.freeAuthorization(m_reference);
    m_owned = false;
}

void SystemAuthorizationShell::Assign(qint64 reference)
{
    releaseOwned();
    m_reference = reference;
}

bool SystemAuthorizationShell::Run(const QString& command, bool, const QStringList& arguments)
{
    m_result.clear();
    if (m_reference == 0) {
        m_reference = m_services.create();
        // A failed create leaves the reference at 0, so the next Run asks again.
        m_owned = m_reference != 0;
        if (m_reference == 0)
            return false;
    }
    return m_services.run(m_reference, command, arguments, m_result);
}

qint64 SystemAuthorizationShell::Retrieve()
{
    // Handing the reference out ends ownership, so neither the destructor nor Assign frees it,
    // though later runs still use it.
    m_owned = false;
    return m_reference;
}
