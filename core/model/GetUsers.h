#pragma once

#include "model/UserClass.h"

#include <QList>
#include <QStringList>
#include <memory>

// Reads every account of the local directory at construction.
// Old name, see docs/GLOSSARY.md: the directory is the old OS's NetInfo, read with niutil.
class GetUsers {
public:
    GetUsers();
    ~GetUsers();

    int Count() const;
    // Positions 1 to Count; nullptr outside.
    std::shared_ptr<UserClass> Get(int index) const;
    // Appends the standard accounts (a real login shell, not root, a short
    // name safe on a command line) to list.
    void FetchStandardUsers(QList<std::shared_ptr<UserClass>>& list) const;
    // Accounts the directory lists that cannot be told apart or trusted this
    // time: a damaged or unreadable record, or a name that differs from
    // another only in case. None is managed; their stored rules are kept.
    const QStringList& HeldNames() const { return myHeld; }

    // Account short names that may reach a command line: letters, digits, '.',
    // '_', '-', not starting with '-', not "." or "..".
    static bool isSafeShortName(const QString& name);

private:
    QList<std::shared_ptr<UserClass>> myUsers;
    QStringList myHeld;
};
