/*
 * Hands out authorization references from a counter when the set prompt answer accepts, and tracks
 * which references are still held.
 */
#include "sim/SimAuthorizationServices.h"

#include "sim/SimulatedMachine.h"

bool SimAuthorizationServices::run(qint64, const QString& tool, const QStringList& arguments, QString& output)
{
    return m_machine.runPrivileged(tool, arguments, output);
}

void SimAuthorizationServices::freeAuthorization(qint64 reference) { m_valid.remove(reference); }

qint64 SimAuthorizationServices::prompt()
{
    ++m_prompts;
    // A cancelled prompt is still counted, but it hands out nothing; 0 means no reference.
    if (m_answer == PromptAnswer::Cancel)
        return 0;
    const qint64 reference = m_next++;
    m_valid.insert(reference);
    return reference;
}
