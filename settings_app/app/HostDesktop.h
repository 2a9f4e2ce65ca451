#pragma once

#include <QString>

// What differs for the administrator between the old system the programs
// were designed for and a Linux PC: a few words, and what the Go menu opens.
// The real program on Linux says so once at start; the simulated old machine
// keeps the old system's words.
namespace HostDesktop {
// documentationFolder: where the package installs README.md and the rest.
void setLinux(const QString& documentationFolder);
// Back to the old system (tests).
void reset();
bool isLinux();

// The preferences' choice of doing nothing after a log-out.
QString leaveOnText();
// The Go menu's item that opens the documentation, on Linux.
QString documentationItemText();
// The installed documentation's start page, or empty when it is not there
// (then no item offers it).
QString documentationPage();
}  // namespace HostDesktop
