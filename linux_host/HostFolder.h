#pragma once

#include <QString>
#include <sys/types.h>

// The host's own folder (/var/lib/nightfold) and the startup items below it.
// The folder is root's with mode 0711: anyone may pass through it to the
// startup items (the agent and its pictures, the same bytes the package ships
// in /usr/lib/nightfold), so the settings application, run by an
// administrator, sees what is installed; nobody but root may list it, and the
// host's own files in it are each 0600.
namespace HostFolder {
inline constexpr mode_t kMode = 0711;
// The startup items: root's, readable by all, written by root alone.
inline constexpr mode_t kStartupItemsMode = 0755;

// Makes FOLDER (its parents too) with MODE when missing and opens it without
// following a link; a mode that differs is set. -1 and the reason when it is
// no folder of this user's (a link, another owner's).
int openOwn(const QString& folder, mode_t mode, QString* error = nullptr);
// openOwn for the host folder, closed again: whether it is fit for the host's files.
bool make(const QString& folder, QString* error = nullptr);
}  // namespace HostFolder
