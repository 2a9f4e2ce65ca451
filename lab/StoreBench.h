#pragma once

#include <QTextStream>

namespace StoreBench {
// Machine-passes a second one private PostgreSQL takes, each pass a new
// connection and the agent's one statement, as a cron agent makes them:
// without TLS and with TLS (verify-full).
int run(QTextStream& out, QTextStream& err, int secondsEach);
}  // namespace StoreBench
