#pragma once

#include <QString>
#include <memory>

class NightfoldUser;

// The managed user of that name in Globals::Users; a test failure (and an
// empty user, so the test can go on) when there is none.
std::shared_ptr<NightfoldUser> managedUser(const QString& name);
