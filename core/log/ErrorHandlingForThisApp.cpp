/*
 * The text comes from QMErrorWrapper::getMessage, which names the original error and its label
 * trail.
 */
#include "log/ErrorHandlingForThisApp.h"

#include "log/AppDebugLog.h"
#include "log/QMErrorWrapper.h"

namespace ErrorHandlingForThisApp {
void QMHandleError(const QMErrorWrapper& wrapper) { App::DebugLog(wrapper.getMessage()); }
}  // namespace ErrorHandlingForThisApp
