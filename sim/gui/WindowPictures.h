#pragma once

#include <QString>

// Pictures of the settings application's windows for the README: each window
// as it is built today, on a fresh simulated machine on a Friday evening
// (three accounts, one an administrator, one with evening rules), drawn on the
// offscreen platform into FOLDER/NAME.png.
namespace WindowPictures {
// shippedFolder: the build's NightfoldStartup. A window that does not come up
// or a picture that cannot be written raises a SimError.
void render(const QString& folder, const QString& shippedFolder);
}  // namespace WindowPictures
