#pragma once

#include <QByteArray>
#include <QString>

// Text that must come back as the very bytes it was read from (a crontab's
// lines, which may hold paths in any encoding). Valid UTF-8 reads as usual;
// every other byte becomes a character of its own that no text holds
// otherwise (U+DC80 to U+DCFF, a lone low surrogate) and is written back as
// that byte.
namespace LosslessText {
QString fromBytes(const QByteArray& bytes);
QByteArray toBytes(const QString& text);
}  // namespace LosslessText
