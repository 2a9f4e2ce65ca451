/*
 * A failed test that does not raise reports a copy of the assertion through processError, which
 * wraps and logs it.
 */
#include "log/QMAssertion.h"

#include "log/ErrorAndLoggingGlobals.h"

void QMAssertion::test(bool condition, const QString& message, int level, bool raise)
{
    setMessage(message);
    m_myLevel = level;
    if (condition)
        return;
    if (raise)
        throw *this;
    ErrorAndLoggingGlobals::processError(std::make_exception_ptr(*this), QString(), false);
}
