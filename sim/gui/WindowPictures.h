#pragma once

#include <QString>
#include <QTextStream>

// Pictures of the settings application's windows for the README, drawn from
// the running application: a machine made as "nightfold-sim init" makes one,
// with three accounts (alice an administrator, bob logged in with evening
// rules, carol), on a Friday evening; the application started on it as
// "nightfold-sim gui" starts it, then unlocked, its menus chosen and a save
// question asked, as a person would. Each window is drawn on the offscreen
// platform into FOLDER/NAME.png.
//
// FOLDER/scenes.txt records what each picture shows, control by control
// (texts, states, the pictures' pixels; no fonts, no places), and each PNG
// file's hash. check() draws everything anew and compares: fonts may differ
// between machines, what the windows show may not.
namespace WindowPictures {
// shippedFolder: the build's NightfoldStartup. A window that does not come up
// or a picture that cannot be written raises a SimError.
void render(const QString& folder, const QString& shippedFolder);
// False, with the differences written to out, when FOLDER's pictures are not
// what the current code draws, or are not the files scenes.txt recorded.
bool check(const QString& folder, const QString& shippedFolder, QTextStream& out);
}  // namespace WindowPictures
