#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Reads the settings file's encodings from the bytes of the whole file. A read
// never goes past the end: a length or count that cannot fit in what is left,
// is negative or is not a number raises DamagedFileError, and the stream stays
// damaged so the reading routine ends there.
class SettingsReader {
public:
    explicit SettingsReader(QByteArray bytes) : m_bytes(std::move(bytes)) {}

    double readNumber();
    // A count or integer: the number's integer part, clamped to the int range.
    int readInteger();
    // A count of things in the rest of the file: never more than the bytes left.
    int readCount();
    QString readText();
    bool readFlag();
    quint8 readByte();
    void skip(qsizetype bytes);

    qsizetype position() const { return m_position; }
    qsizetype bytesLeft() const { return m_bytes.size() - m_position; }
    bool damaged() const { return m_damaged; }
    // The bytes read between two positions, as they stand in the file.
    QByteArray bytesBetween(qsizetype from, qsizetype to) const { return m_bytes.mid(from, to - from); }

    // Damage the reading goes on past, with the value read toward the safe
    // side; the file still counts as damaged.
    void noteRepair(const QString& what) { m_repairs.append(what); }
    const QStringList& repairs() const { return m_repairs; }

private:
    void require(qsizetype bytes);
    [[noreturn]] void fail(const QString& what);

    QByteArray m_bytes;
    qsizetype m_position = 0;
    bool m_damaged = false;
    QStringList m_repairs;
};

// Writes the settings file's encodings to a device; a failed write raises.
class SettingsWriter {
public:
    explicit SettingsWriter(QIODevice& device) : m_device(&device) {}
    // Appends to bytes in memory: a whole file's save without a device call per field.
    explicit SettingsWriter(QByteArray& bytes) : m_bytes(&bytes) {}

    void writeNumber(double value);
    void writeText(const QString& text);
    void writeFlag(bool value);
    void writeByte(quint8 value);
    // Bytes as they are: a record carried over from the file unread.
    void writeBytes(const QByteArray& bytes);

private:
    void writeBytes(const char* bytes, qsizetype size);
    QIODevice* m_device = nullptr;
    QByteArray* m_bytes = nullptr;
};

// Clamps a stored double to an int without overflow (NaN gives 0).
int clampToInt(double value);
