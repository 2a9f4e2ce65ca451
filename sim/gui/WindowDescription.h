#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QWidget;

// What a window shows, without fonts or places: the record the README's
// pictures are checked against (WindowPictures), so that a picture drawn on
// another machine, with other fonts, still compares.
namespace WindowDescription {
// The window's class, title and content size, then one line per control that
// shows something, in the window's own order: texts, states, and the hashes
// of the pictures' pixels.
QStringList describe(const QWidget* window);
// The first 16 hex digits of the bytes' SHA-256.
QString shortHash(const QByteArray& bytes);
}  // namespace WindowDescription
