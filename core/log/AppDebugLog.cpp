/*
 * Holds one process-wide writer in a function-local static; DebugLog hands each message to it, or
 * drops the message while no writer is set.
 */
#include "log/AppDebugLog.h"

namespace {
std::function<void(const QString&)>& writer()
{
    static std::function<void(const QString&)> w;
    return w;
}
}  // namespace

namespace App {
void DebugLog(const QString& message)
{
    if (writer())
        writer()(message);
}

void setDebugLogWriter(std::function<void(const QString&)> w) { writer() = std::move(w); }
}  // namespace App
