#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <sys/types.h>

// What a user is shown in their own session.
struct UserNotification {
    QString summary;
    QString body;
    uint32_t replacesId = 0;   // the countdown replaces its own notification every minute
    int32_t expireTimeoutMs = -1;  // -1: the daemon's default; 0: until dismissed
    bool critical = false;     // urgency "critical": kept on screen, shown over full-screen windows
};

// The few D-Bus messages the notifier's child sends, and the reading of the
// answers. The messages are built in the parent; the reading runs in the forked
// child of a threaded program, so it allocates nothing and calls no library
// that may hold a lock.
namespace NotifyWire {

inline constexpr uint32_t kHelloSerial = 1;
inline constexpr uint32_t kNotifySerial = 2;
inline constexpr size_t kMaxMessage = 65536;

// The client's side of the authentication, up to and without BEGIN: the
// credentials byte and AUTH EXTERNAL with the uid the bus will see.
QByteArray authentication(uid_t uid);
QByteArray hello();
QByteArray notify(const UserNotification& notification);

// Little-endian marshalling of the basic types the messages need.
class Writer {
public:
    void align(int boundary);
    void byte(uint8_t value);
    void uint32(uint32_t value);
    void int32(int32_t value) { uint32(static_cast<uint32_t>(value)); }
    void string(const QByteArray& utf8);
    void signature(const QByteArray& ascii);
    // Returns the place of the length, which endArray fills in.
    int beginArray(int elementAlignment);
    void endArray(int start, int elementAlignment);
    const QByteArray& bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// A whole message: header fields for a method call (or, with replySerial and
// type 2 or 3, an answer) and a body already marshalled from offset 0.
enum class MessageType : uint8_t { MethodCall = 1, MethodReturn = 2, Error = 3, Signal = 4 };
struct Header {
    MessageType type = MessageType::MethodCall;
    uint32_t serial = 0;
    QByteArray path, interface, member, errorName, destination, bodySignature;
    uint32_t replySerial = 0;
};
QByteArray message(const Header& header, const QByteArray& body);

// One message read from the start of a buffer.
struct Answer {
    enum Kind { Incomplete, Malformed, Other, Return, Error } kind = Incomplete;
    size_t length = 0;         // bytes the whole message takes, when complete
    uint32_t replySerial = 0;  // 0: not an answer
    bool hasValue = false;     // a return whose body is one uint32
    uint32_t value = 0;
    char errorName[128] = {};  // printable ASCII, cut to fit
};
Answer read(const unsigned char* data, size_t size);

}  // namespace NotifyWire
