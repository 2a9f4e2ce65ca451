#pragma once

#include "model/PropertyList.h"

#include <QImage>
#include <QString>
#include <functional>
#include <optional>

// One account record of the directory.
// Old name, see docs/GLOSSARY.md: an account record, not a class of users.
class UserClass {
public:
    UserClass() = default;
    // Builds the record from the output of "niutil -read". A line that
    // begins with a tab continues the value before it: the directory folds a
    // value's line breaks that way, so no value can pass for another property.
    explicit UserClass(const QString& recordText);
    virtual ~UserClass() = default;

    QString Picture;
    QString PasswordHint;
    QString UID;
    QString GID;
    QString RealName;
    QString Shell;
    QString Home;
    std::optional<PropertyList> Properties;
    QString Name;
    // Why the record cannot be trusted (a key that occurs twice, a
    // continuation line with no property before it); empty for a sound one.
    // A damaged record is never acted on.
    QString Damage;

    // The login picture at 48 x 48 (or the program's substitute).
    QImage GetPicture();
    QString GetValue(const QString& key) const;
    QString truncatedName() const;
    // The login picture at 32 x 32.
    QImage ScaledPicture();

    // The settings application supplies its generic user picture; without one
    // the agent's fallbacks apply (BlankUser.pict beside the agent, then 1 x 1).
    static void setApplicationPicture(std::function<QImage()> picture);
};
