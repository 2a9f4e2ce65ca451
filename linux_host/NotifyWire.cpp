/*
 * Builds the D-Bus byte streams the notifier sends (the authentication line, Hello and a Notify
 * call) and reads the messages that come back. Writer marshals little-endian values into a growing
 * buffer, and message() wraps a body in the fixed header plus an 8-byte-aligned array of header
 * fields. read() looks only at the start of a buffer through a bounds-checked Reader. It reports
 * Incomplete until the whole message is there and Malformed on a bad layout. It extracts only the
 * reply serial, a printable copy of the error name, and a body that is a single uint32.
 */
#include "linux_host/NotifyWire.h"

namespace NotifyWire {

namespace {

// D-Bus header field codes; field() skips a field whose value is empty, so a method call carries
// no error name and an answer can leave out its path.
constexpr uint8_t kFieldPath = 1;
constexpr uint8_t kFieldInterface = 2;
constexpr uint8_t kFieldMember = 3;
constexpr uint8_t kFieldErrorName = 4;
constexpr uint8_t kFieldReplySerial = 5;
constexpr uint8_t kFieldDestination = 6;
constexpr uint8_t kFieldSignature = 8;

// D-Bus strings carry no NUL; the rest of the text stays as it is.
QByteArray wireText(const QString& text)
{
    QByteArray utf8 = text.toUtf8();
    // Drops every NUL instead of cutting at the first one, e.g. "a\0b" is sent as "ab".
    utf8.replace('\0', QByteArray());
    return utf8;
}

// Each header field is a struct of a code byte and a variant, so it starts on an 8-byte boundary
// and then holds a one-character signature followed by the value.
void field(Writer& out, uint8_t code, char type, const QByteArray& value)
{
    if (value.isEmpty())
        return;
    out.align(8);
    out.byte(code);
    out.signature(QByteArray(1, type));
    if (type == 'g')
        out.signature(value);
    else
        out.string(value);
}

// Reads without ever passing the end; a failed read leaves ok false for good.
class Reader {
public:
    Reader(const unsigned char* data, size_t size, bool bigEndian) : m_data(data), m_size(size), m_big(bigEndian) {}

    bool ok() const { return m_ok; }
    size_t position() const { return m_position; }
    void seek(size_t position) { m_position = position; }

    void align(size_t boundary)
    {
        // Rounds up to the boundary, e.g. position 13 with boundary 8 gives 16; if that passes the
        // end, the position stays and the reader fails.
        const size_t aligned = (m_position + boundary - 1) / boundary * boundary;
        if (aligned > m_size)
            m_ok = false;
        else
            m_position = aligned;
    }
    uint8_t byte()
    {
        // Once ok is false, every later read returns 0 without moving, so a caller can check ok
        // once after a run of reads.
        if (!m_ok || m_position + 1 > m_size) {
            m_ok = false;
            return 0;
        }
        return m_data[m_position++];
    }
    uint32_t uint32()
    {
        align(4);
        if (!m_ok || m_position + 4 > m_size) {
            m_ok = false;
            return 0;
        }
        const unsigned char* p = m_data + m_position;
        m_position += 4;
        if (m_big)
            return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
        return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[0]);
    }
    // A string ('s', 'o') or signature ('g'): where its bytes start and how
    // many there are; the terminating NUL is checked and skipped.
    bool text(bool isSignature, size_t& start, size_t& length)
    {
        // A signature's length is one byte and a string's is a 4-byte-aligned uint32; the length >
        // m_size test rejects a huge length before m_position + length + 1 can wrap.
        length = isSignature ? byte() : uint32();
        if (!m_ok || length > m_size || m_position + length + 1 > m_size || m_data[m_position + length] != 0) {
            m_ok = false;
            return false;
        }
        start = m_position;
        m_position += length + 1;
        return true;
    }

private:
    const unsigned char* m_data;
    size_t m_size;
    bool m_big;
    size_t m_position = 0;
    bool m_ok = true;
};

}  // namespace

void Writer::align(int boundary)
{
    while (m_bytes.size() % boundary != 0)
        m_bytes.append('\0');
}

void Writer::byte(uint8_t value) { m_bytes.append(static_cast<char>(value)); }

// Always little-endian, matching the 'l' that message() writes first.
void Writer::uint32(uint32_t value)
{
    align(4);
    for (int shift = 0; shift < 32; shift += 8)
        m_bytes.append(static_cast<char>((value >> shift) & 0xff));
}

void Writer::string(const QByteArray& utf8)
{
    uint32(static_cast<uint32_t>(utf8.size()));
    m_bytes.append(utf8);
    m_bytes.append('\0');
}

void Writer::signature(const QByteArray& ascii)
{
    byte(static_cast<uint8_t>(ascii.size()));
    m_bytes.append(ascii);
    m_bytes.append('\0');
}

// Writes a placeholder length of 0 and pads to the element alignment right away, because the
// padding before the first element is there even in an empty array.
int Writer::beginArray(int elementAlignment)
{
    uint32(0);
    const int lengthAt = int(m_bytes.size()) - 4;
    align(elementAlignment);
    return lengthAt;
}

void Writer::endArray(int start, int elementAlignment)
{
    // The length counts the elements, not the padding before the first one.
    int first = start + 4;
    // Finds where the first element began, e.g. start 12 with alignment 8 gives 16, and start 20
    // gives 24.
    while (first % elementAlignment != 0)
        ++first;
    const uint32_t length = static_cast<uint32_t>(m_bytes.size() - first);
    for (int i = 0; i < 4; ++i)
        m_bytes[start + i] = static_cast<char>((length >> (8 * i)) & 0xff);
}

QByteArray message(const Header& header, const QByteArray& body)
{
    Writer out;
    // Fixed header: endianness, type, flags, version, body length, serial; the field array's
    // length then falls at offset 12.
    out.byte('l');
    out.byte(static_cast<uint8_t>(header.type));
    out.byte(0);  // no flags: an answer is wanted
    out.byte(1);  // protocol version
    out.uint32(static_cast<uint32_t>(body.size()));
    out.uint32(header.serial);
    const int fields = out.beginArray(8);
    field(out, kFieldPath, 'o', header.path);
    field(out, kFieldInterface, 's', header.interface);
    field(out, kFieldMember, 's', header.member);
    field(out, kFieldErrorName, 's', header.errorName);
    // The reply serial is a 'u' rather than a string, so it is written by hand; 0 means none.
    if (header.replySerial != 0) {
        out.align(8);
        out.byte(kFieldReplySerial);
        out.signature("u");
        out.uint32(header.replySerial);
    }
    field(out, kFieldDestination, 's', header.destination);
    field(out, kFieldSignature, 'g', header.bodySignature);
    out.endArray(fields, 8);
    // The body always starts on an 8-byte boundary after the fields.
    out.align(8);
    return out.bytes() + body;
}

QByteArray authentication(uid_t uid)
{
    // The leading NUL is the credentials byte; the uid is written as decimal text and then
    // hex-encoded, e.g. uid 1000 gives "1000" and then "31303030".
    return QByteArray(1, '\0') + "AUTH EXTERNAL " + QByteArray::number(uid).toHex() + "\r\n";
}

QByteArray hello()
{
    Header header;
    header.serial = kHelloSerial;
    header.path = "/org/freedesktop/DBus";
    header.interface = "org.freedesktop.DBus";
    header.member = "Hello";
    header.destination = "org.freedesktop.DBus";
    return message(header, QByteArray());
}

QByteArray notify(const UserNotification& notification)
{
    Writer body;
    body.string("Nightfold");  // the application's name
    body.uint32(notification.replacesId);
    body.string(QByteArray());  // no icon
    body.string(wireText(notification.summary));
    body.string(wireText(notification.body));
    // An array of strings opened and closed at once has length 0.
    body.endArray(body.beginArray(4), 4);  // no actions: nothing the user picks reaches the agent
    const int hints = body.beginArray(8);
    body.align(8);
    body.string("urgency");
    body.signature("y");
    // The hints hold one dict entry: "urgency" with a byte variant, 2 when critical and 1
    // otherwise.
    body.byte(notification.critical ? 2 : 1);
    body.endArray(hints, 8);
    body.int32(notification.expireTimeoutMs);

    Header header;
    header.serial = kNotifySerial;
    header.path = "/org/freedesktop/Notifications";
    header.interface = "org.freedesktop.Notifications";
    header.member = "Notify";
    header.destination = "org.freedesktop.Notifications";
    // The signature must list the body in the order written: name, replaces id, icon, summary,
    // body, actions, hints, timeout.
    header.bodySignature = "susssasa{sv}i";
    return message(header, body.bytes());
}

Answer read(const unsigned char* data, size_t size)
{
    Answer answer;
    // Under 16 bytes the fixed header and the field array's length are not all there yet, so the
    // answer stays Incomplete.
    if (size < 16)
        return answer;
    if ((data[0] != 'l' && data[0] != 'B') || data[3] != 1) {
        answer.kind = Answer::Malformed;
        return answer;
    }
    Reader reader(data, size, data[0] == 'B');
    reader.seek(4);
    const uint32_t bodyLength = reader.uint32();
    reader.uint32();  // the sender's serial
    const uint32_t fieldsLength = reader.uint32();
    // Each length is capped before the sums below, so the size_t arithmetic stays small.
    if (bodyLength > kMaxMessage || fieldsLength > kMaxMessage) {
        answer.kind = Answer::Malformed;
        return answer;
    }
    // Fields start at 16, e.g. a field length of 61 gives fieldsEnd 77 and bodyStart 80.
    const size_t fieldsEnd = 16 + size_t(fieldsLength);
    const size_t bodyStart = (fieldsEnd + 7) / 8 * 8;
    const size_t total = bodyStart + bodyLength;
    if (total > kMaxMessage) {
        answer.kind = Answer::Malformed;
        return answer;
    }
    // The message is not fully buffered yet: Incomplete, with length left at 0.
    if (size < total)
        return answer;
    answer.length = total;

    // Only the part of the buffer this message covers is read from here on.
    Reader fields(data, fieldsEnd, data[0] == 'B');
    fields.seek(16);
    bool bodyIsOneUint = false;
    while (fields.ok() && fields.position() < fieldsEnd) {
        fields.align(8);
        if (!fields.ok())
            break;
        const uint8_t code = fields.byte();
        size_t typeStart = 0, typeLength = 0;
        // A variant here must have a single-character signature; anything longer ends the loop.
        if (!fields.text(true, typeStart, typeLength) || typeLength != 1)
            break;
        const char type = static_cast<char>(data[typeStart]);
        if (type == 'u') {
            const uint32_t value = fields.uint32();
            if (code == kFieldReplySerial)
                answer.replySerial = value;
        } else if (type == 's' || type == 'o' || type == 'g') {
            size_t start = 0, length = 0;
            if (!fields.text(type == 'g', start, length))
                break;
            if (code == kFieldSignature)
                bodyIsOneUint = length == 1 && data[start] == 'u';
            if (code == kFieldErrorName) {
                size_t kept = 0;
                // Keeps only printable ASCII and stops at 127 characters, leaving room for the
                // terminating NUL.
                for (size_t i = 0; i < length && kept + 1 < sizeof answer.errorName; ++i) {
                    const unsigned char c = data[start + i];
                    if (c >= 0x20 && c < 0x7f)
                        answer.errorName[kept++] = static_cast<char>(c);
                }
                answer.errorName[kept] = '\0';
            }
        } else {
            // After a break the loop has not reached fieldsEnd, so the check below reports
            // Malformed.
            break;  // a field of a type the notifier never needs
        }
    }
    if (!fields.ok() || fields.position() < fieldsEnd) {
        answer.kind = Answer::Malformed;
        return answer;
    }

    switch (static_cast<MessageType>(data[1])) {
    case MessageType::MethodReturn:
        answer.kind = Answer::Return;
        // A value is taken only when the signature is "u" and the body is exactly 4 bytes.
        if (bodyIsOneUint && bodyLength == 4) {
            Reader body(data, total, data[0] == 'B');
            body.seek(bodyStart);
            answer.value = body.uint32();
            answer.hasValue = body.ok();
        }
        break;
    case MessageType::Error:
        answer.kind = Answer::Error;
        break;
    default:
        answer.kind = Answer::Other;
        break;
    }
    return answer;
}

}  // namespace NotifyWire
