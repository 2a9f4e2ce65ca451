#pragma once

// Which program this process is. Of the shared routines only getCurrentUser
// still differs between the two (the agent asks the Finder, the settings
// application asks who runs it); each program's start says which it is.
namespace Methods {
enum class Program { Agent, SettingsApplication };
void setProgram(Program program);
Program program();
}  // namespace Methods
