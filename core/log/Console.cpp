/*
 * Writes log lines to standard error, or to an installed sink instead, after cutting each line's
 * UTF-8 bytes to kLineLimit.
 */
#include "log/Console.h"

#include <cstdio>

namespace {
std::function<void(const QByteArray&)>& sink()
{
    static std::function<void(const QByteArray&)> s;
    return s;
}
}  // namespace

namespace Console {
QByteArray cutLine(const QString& line)
{
    QByteArray bytes = line.toUtf8();
    if (bytes.size() <= kLineLimit)
        return bytes;
    int cut = kLineLimit;
    // Continuation bytes have the top bits 10, so stepping back over them lands on a character's
    // first byte, and that character is left out whole. For example, a three-byte character
    // starting at byte 254 makes the cut 254.
    while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80)
        --cut;
    return bytes.left(cut);
}

void writeLine(const QString& line)
{
    const QByteArray bytes = cutLine(line);
    if (sink()) {
        sink()(bytes);
        return;
    }
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void setSink(std::function<void(const QByteArray&)> s) { sink() = std::move(s); }
}  // namespace Console
