/*
 * Encodes and decodes the settings file's fields. A number is eight big-endian bytes of a double,
 * a text is its UTF-8 byte length as such a number followed by the bytes, and a flag or byte is
 * one byte. The reader checks each read against the bytes left, and on failure marks itself
 * damaged and raises. The writer appends to memory or writes to a device.
 */
#include "model/SettingsStream.h"

#include "log/RuntimeError.h"

#include <QtEndian>
#include <cmath>
#include <cstring>
#include <limits>

int clampToInt(double value)
{
    if (std::isnan(value))
        return 0;
    // Truncates toward zero before clamping: 3.9 gives 3, -3.9 gives -3, and 1e12 gives the int
    // maximum.
    const double truncated = std::trunc(value);
    if (truncated >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (truncated <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(truncated);
}

void SettingsReader::fail(const QString& what)
{
    // Set before throwing, so any later read on this stream fails in require at once.
    m_damaged = true;
    throw DamagedFileError(QStringLiteral("damaged settings file at byte %1: %2").arg(m_position).arg(what));
}

void SettingsReader::require(qsizetype bytes)
{
    if (m_damaged)
        fail(QStringLiteral("read after damage"));
    if (bytes < 0 || bytes > bytesLeft())
        fail(QStringLiteral("%1 bytes wanted, %2 left").arg(bytes).arg(bytesLeft()));
}

double SettingsReader::readNumber()
{
    require(8);
    quint64 bits = qFromBigEndian<quint64>(m_bytes.constData() + m_position);
    m_position += 8;
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

int SettingsReader::readInteger() { return clampToInt(readNumber()); }

int SettingsReader::readCount()
{
    const double value = readNumber();
    // Every counted item takes at least one byte, so a count above the bytes left cannot fit: a
    // count of 1e9 with 100 bytes left fails here before any loop runs.
    if (!std::isfinite(value) || value < 0 || std::trunc(value) > static_cast<double>(bytesLeft()))
        fail(QStringLiteral("count %1").arg(value));
    return clampToInt(value);
}

QString SettingsReader::readText()
{
    const double value = readNumber();
    if (!std::isfinite(value) || value < 0 || std::trunc(value) > static_cast<double>(bytesLeft()))
        fail(QStringLiteral("text length %1").arg(value));
    // The length counts UTF-8 bytes, not characters: a text of one é is stored as 2, then two
    // bytes.
    const auto length = static_cast<qsizetype>(std::trunc(value));
    const QString text = QString::fromUtf8(m_bytes.constData() + m_position, length);
    m_position += length;
    return text;
}

// Only the byte 1 reads as true; any other byte, 2 included, reads as false.
bool SettingsReader::readFlag() { return readByte() == 1; }

quint8 SettingsReader::readByte()
{
    require(1);
    // at(), not []: a non-const index would copy bytes shared with the caller.
    return static_cast<quint8>(m_bytes.at(m_position++));
}

void SettingsReader::skip(qsizetype bytes)
{
    // A negative size fails in require, so skip never moves back.
    require(bytes);
    m_position += bytes;
}

// Fields of fixed size go out from the stack: a save writes dozens per user.
void SettingsWriter::writeBytes(const char* bytes, qsizetype size)
{
    if (m_bytes) {
        m_bytes->append(bytes, size);
        return;
    }
    // A partial write counts as failure and raises with the device's error text.
    if (m_device->write(bytes, size) != size)
        throw RuntimeError(RuntimeError::Kind::Other, QStringLiteral("cannot write: %1").arg(m_device->errorString()));
}

void SettingsWriter::writeBytes(const QByteArray& bytes) { writeBytes(bytes.constData(), bytes.size()); }

void SettingsWriter::writeNumber(double value)
{
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    char bytes[sizeof bits];
    qToBigEndian(bits, bytes);
    writeBytes(bytes, sizeof bytes);
}

void SettingsWriter::writeText(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    writeNumber(static_cast<double>(utf8.size()));
    writeBytes(utf8.constData(), utf8.size());
}

void SettingsWriter::writeFlag(bool value) { writeByte(value ? 1 : 0); }

void SettingsWriter::writeByte(quint8 value)
{
    const char byte = static_cast<char>(value);
    writeBytes(&byte, 1);
}
