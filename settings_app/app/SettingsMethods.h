#pragma once

#include <QString>

// The settings application's own routines of the Methods module: the shared
// administrator authorization, saving the settings with it, and installing,
// running and removing the agent. (The core declares the routines both
// programs share, each area in its own header: model/SettingsFile.h,
// model/Sensing.h, ...)
namespace Methods {
bool Authorize();
void DropRights();
// The settings file is the superuser's alone: when the application could not
// read it itself, it reads it again with the shared authorization (held after
// Authorize). Answers whether the settings were read so.
bool readSettingsWithRights();
// Where the agent finds the application for the countdown, in the store.
void noteApplicationLocation();
// The application's save, SaveSettings with direct = false: every running
// agent is stopped, then the file goes through a private temporary copy that
// the superuser copies into place under the shared authorization. Answers
// whether the copy ran.
bool SavePrefs();
// Stops every running agent (no handler of its own).
void killAgents();
void installAgent();
void removeAgent();
bool isAgentInstalled();
// The installed agent differs from the one beside the application and is
// dated at least a whole second earlier.
bool agentNeedsUpdating();
void runAgentNow();
bool canSwitchOut();

// The folder holding the settings application (NightfoldStartup and
// Resources are looked up there); tests point it elsewhere.
QString applicationFolder();
void setApplicationFolder(const QString& realFolder);
}  // namespace Methods
