#pragma once

#include <memory>

class NightfoldUser;

// Who has a login, who is at the machine, whether the login window is in
// front, and which generation of the system this is.
namespace Methods {
// Marks every managed user logged in or not and the one at the machine
// active, crediting that one a minute when credit is true.
void updateActiveUsers(bool credit);
// The user at the machine; the two programs find it differently (model/Program.h).
std::shared_ptr<NightfoldUser> getCurrentUser();
bool isLoginWindowOpen();
// Old name, see docs/GLOSSARY.md: true on 10.1 and 10.2 ("Jaguar"), asked once per process.
bool isJaguar();
// Forgets the system version learnt (a new process).
void resetSensingState();
}  // namespace Methods
