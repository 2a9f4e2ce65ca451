#pragma once

#include <QTextStream>

namespace LabDemo {
// Starts its own server, runs the evening, prints it, stops the server.
int run(QTextStream& out, QTextStream& err);
}  // namespace LabDemo
