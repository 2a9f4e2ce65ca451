/*
 * Decodes bytes as UTF-8 one sequence at a time, and turns each byte that does not begin a valid
 * sequence into U+DC00 plus that byte, then resumes at the next byte. toBytes reverses this: text
 * between such characters is encoded as UTF-8, and each unpaired U+DC80 to U+DCFF becomes its
 * single byte again. Text decoded here therefore encodes back to the bytes it came from.
 */
#include "base/LosslessText.h"

namespace {
constexpr char16_t kByteBase = 0xDC00;

// The length of the valid UTF-8 sequence at the start of bytes and its code
// point; 0 when there is none (overlong forms and surrogates are not valid).
int sequenceAt(const unsigned char* bytes, qsizetype left, char32_t& codePoint)
{
    const unsigned char lead = bytes[0];
    int length = 0;
    char32_t lowest = 0;
    // A byte below 0x80 is always a valid sequence on its own, so only bytes 0x80 to 0xFF ever
    // become U+DC80 to U+DCFF.
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        codePoint = lead & 0x1F;
        lowest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        codePoint = lead & 0x0F;
        lowest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        codePoint = lead & 0x07;
        lowest = 0x10000;
    } else {
        return 0;
    }
    if (left < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((bytes[i] & 0xC0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (bytes[i] & 0x3F);
    }
    // This rejects overlong forms (C0 80 gives 0, below the 0x80 floor), values above 0x10FFFF
    // (such as leads F5 to F7), and encoded surrogates.
    if (codePoint < lowest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}
}  // namespace

namespace LosslessText {
QString fromBytes(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    for (qsizetype at = 0; at < bytes.size();) {
        char32_t codePoint = 0;
        const int length = sequenceAt(data + at, bytes.size() - at, codePoint);
        if (length == 0) {
            // Only the first byte is taken over, and the next byte is tried as a fresh lead, so a
            // broken sequence costs one character per byte.
            text.append(QChar(char16_t(kByteBase + data[at])));
            ++at;
            continue;
        }
        text.append(QString::fromUcs4(&codePoint, 1));
        at += length;
    }
    return text;
}

QByteArray toBytes(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    qsizetype runStart = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const char16_t c = text[at].unicode();
        // A low surrogate that follows a high one is half of a real character, not a stored byte,
        // so it stays in the UTF-8 run.
        const bool pairedLow = at > 0 && text[at - 1].isHighSurrogate();
        if (c < kByteBase + 0x80 || c > kByteBase + 0xFF || pairedLow)
            continue;
        // The ordinary text since the last stored byte is encoded before that byte is appended,
        // which keeps the original order.
        bytes += QStringView(text).sliced(runStart, at - runStart).toUtf8();
        bytes += char(c - kByteBase);
        runStart = at + 1;
    }
    bytes += QStringView(text).sliced(runStart).toUtf8();
    return bytes;
}
}  // namespace LosslessText
