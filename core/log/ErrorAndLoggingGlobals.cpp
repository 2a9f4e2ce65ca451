/*
 * Routes caught errors and log entries into one application log that is made on first use.
 * processError wraps any other error in a QMErrorWrapper at its first capture, or adds a label to
 * the trail of one already wrapped, then either raises it on or reports it. Reporting hands the
 * wrapper to this program's debug log and then adds it to the log as an entry. The log and
 * errorLevel live in file-level state, which resetForNewProcess clears along with the broadcaster
 * registry.
 */
#include "log/ErrorAndLoggingGlobals.h"

#include "log/QMBroadcastingLog.h"
#include "log/QMErrorWrapper.h"
#include "log/QMEventGlobals.h"
#include "log/QMLogEntry.h"

namespace {
std::unique_ptr<QMBroadcastingLog> G_QMApplicationLog;
int errorLevelValue = 0;

void report(const QMErrorWrapper& wrapper)
{
    // The program's own handler runs before the entry reaches the log, and the log keeps its own
    // copy of the wrapper.
    wrapper.handle();
    ErrorAndLoggingGlobals::addEntryToLog(std::make_shared<QMErrorWrapper>(wrapper));
}

bool isWrapper(const std::exception_ptr& error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const QMErrorWrapper&) {
        return true;
    } catch (...) {
        // Only the type is asked here; processError reports the error itself.
        return false;
    }
}
}  // namespace

namespace ErrorAndLoggingGlobals {
void processError(std::exception_ptr error, const QString& label, bool raise)
{
    // Rethrowing a null exception_ptr is undefined, so an empty error is treated as a plain
    // RuntimeError.
    if (!error)
        error = std::make_exception_ptr(RuntimeError());
    try {
        std::rethrow_exception(error);
    } catch (QMErrorWrapper& wrapper) {
        // The very object the exception_ptr holds: raising it on keeps the trail.
        wrapper.appendToStack(label);
        if (raise)
            throw;
        report(wrapper);
    } catch (...) {
        // Any other error is wrapped at its first capture.
        QMErrorWrapper wrapper(error, label);
        if (raise)
            throw wrapper;
        report(wrapper);
    }
}

void lastResort(std::exception_ptr error)
{
    processError(error, isWrapper(error) ? QString() : QStringLiteral("untrapped location"), false);
}

void addEntryToLog(std::shared_ptr<QMLogEntryInterface> entry)
{
    if (!G_QMApplicationLog)
        startLog();
    G_QMApplicationLog->add(std::move(entry));
}

void QMLog(const QString& message, int level) { addEntryToLog(std::make_shared<QMLogEntry>(message, level)); }

void startLog()
{
    if (!G_QMApplicationLog)
        G_QMApplicationLog = std::make_unique<QMBroadcastingLog>();
    errorLevelValue = 2;
}

QMBroadcastingLog* applicationLog() { return G_QMApplicationLog.get(); }

int errorLevel() { return errorLevelValue; }

void resetForNewProcess()
{
    G_QMApplicationLog.reset();
    errorLevelValue = 0;
    QMEventGlobals::resetForNewProcess();
}
}  // namespace ErrorAndLoggingGlobals
