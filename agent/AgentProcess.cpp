#include "agent/AgentProcess.h"

#include "agent/AgentApp.h"
#include "agent/PassLock.h"
#include "agent/PictureFormats.h"
#include "log/AppDebugLog.h"
#include "model/Globals.h"
#include "model/Program.h"

int runAgentProcess(const QStringList& arguments)
{
    Globals::resetForNewProcess();
    Methods::setProgram(Methods::Program::Agent);
    App::setDebugLogWriter(&AgentApp::DebugLog);

    PassLock lock;
    if (!lock.acquire()) {
        AgentApp::DebugLog(QStringLiteral("Another pass is still running; this minute is skipped."));
        return 0;
    }

    PictureFormats::checkAtStart();
    AgentApp app;
    try {
        app.Run(arguments);
    } catch (...) {
        // No routine handled it: the last resort reports it and the pass ends.
        try {
            app.UnhandledException(std::current_exception());
        } catch (...) {
            // The report failed too (the log has no handler of its own):
            // cron still gets status 0 and the lock is given back.
        }
    }
    lock.release();
    return 0;
}
