/*
 * Finds a user by name, using TextCompare::same, in Globals::Users from index 1 through userCount.
 */
#include "tests/support/ManagedUsers.h"

#include "base/TextCompare.h"
#include "model/Globals.h"
#include "model/NightfoldUser.h"

#include <gtest/gtest.h>

std::shared_ptr<NightfoldUser> managedUser(const QString& name)
{
    for (int i = 1; i <= Globals::userCount(); ++i) {
        if (TextCompare::same(Globals::Users[i]->Name, name))
            return Globals::Users[i];
    }
    ADD_FAILURE() << "no user " << name.toStdString();
    return std::make_shared<NightfoldUser>();
}
