/*
 * Checks the D-Bus wire code that sends notification messages and reads the bus's answers.
 * Messages are built with Header, Writer and message(), then parsed back with read(). read()
 * reports the kind of the first message in a buffer, how many bytes it took, its reply serial and
 * any uint32 value it carries. Each buffer handed to read() ends exactly where the data ends, so
 * the sanitizers catch any overread. The tests cover several messages in one stream, big-endian
 * input, every truncated length, corrupted headers, the authentication line, and the outgoing
 * Hello and Notify messages.
 */
#include "linux_host/NotifyWire.h"
#include "tests/support/QStringPrinter.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using namespace NotifyWire;

namespace {

// Builds a complete method-return message answering replySerial. Its serial 7 and its destination
// are fixed values, because the tests only look at the reply serial, the signature and the body.
QByteArray methodReturn(uint32_t replySerial, const QByteArray& signature, const QByteArray& body)
{
    Header header;
    header.type = MessageType::MethodReturn;
    header.serial = 7;
    header.replySerial = replySerial;
    header.destination = ":1.42";
    header.bodySignature = signature;
    return message(header, body);
}

// A body holding one uint32. This is the shape read() turns into value with hasValue set.
QByteArray uint32Body(uint32_t value)
{
    Writer body;
    body.uint32(value);
    return body.bytes();
}

// Reads a copy that ends exactly where the given bytes end, so that the
// sanitizers see any read past it.
Answer readExactly(const QByteArray& bytes, size_t size)
{
    // Copying only the first size bytes lets the truncation test give read() every prefix of a
    // message, each in its own buffer of exactly that size.
    std::vector<unsigned char> copy(bytes.constData(), bytes.constData() + size);
    return read(copy.data(), copy.size());
}

}  // namespace

TEST(NotifyWire, TheAnswerToNotifyGivesItsId)
{
    const QByteArray answer = methodReturn(kNotifySerial, "u", uint32Body(4711));

    const Answer read = readExactly(answer, size_t(answer.size()));

    EXPECT_EQ(read.kind, Answer::Return);
    // length covers the whole message (header, padding and body), so a caller can move past it in
    // its buffer by that amount.
    EXPECT_EQ(read.length, size_t(answer.size()));
    EXPECT_EQ(read.replySerial, kNotifySerial);
    EXPECT_TRUE(read.hasValue);
    EXPECT_EQ(read.value, 4711u);
}

TEST(NotifyWire, AnErrorAnswerGivesItsNameKeptPrintable)
{
    Header header;
    header.type = MessageType::Error;
    header.serial = 9;
    header.replySerial = kNotifySerial;
    // The two control bytes at the end must not reach errorName, which the check below compares as
    // a C string.
    header.errorName = "org.freedesktop.DBus.Error.ServiceUnknown\x01\x7f";
    Writer body;
    body.string("The name is not activatable");
    const QByteArray error = message(header, body.bytes());

    const Answer read = readExactly(error, size_t(error.size()));

    EXPECT_EQ(read.kind, Answer::Error);
    EXPECT_EQ(read.replySerial, kNotifySerial);
    EXPECT_STREQ(read.errorName, "org.freedesktop.DBus.Error.ServiceUnknown");
}

TEST(NotifyWire, MessagesAreReadOneAtATimeFromTheBuffer)
{
    // What the bus sends first: the answer to Hello, then NameAcquired.
    Writer name;
    name.string(":1.42");
    Header signal;
    signal.type = MessageType::Signal;
    signal.serial = 2;
    signal.path = "/org/freedesktop/DBus";
    signal.interface = "org.freedesktop.DBus";
    signal.member = "NameAcquired";
    signal.bodySignature = "s";
    const QByteArray helloAnswer = methodReturn(kHelloSerial, "s", name.bytes());
    // Three messages back to back. Each read() must stop at the end of the first message and
    // report its length, which is then used to cut off the rest.
    const QByteArray stream = helloAnswer + message(signal, name.bytes()) + methodReturn(kNotifySerial, "u", uint32Body(3));

    const Answer first = readExactly(stream, size_t(stream.size()));
    ASSERT_EQ(first.kind, Answer::Return);
    EXPECT_EQ(first.length, size_t(helloAnswer.size()));
    EXPECT_EQ(first.replySerial, kHelloSerial);
    // The answer to Hello carries a string, not a uint32, so no value is taken from it.
    EXPECT_FALSE(first.hasValue);

    const QByteArray rest = stream.mid(qsizetype(first.length));
    const Answer second = readExactly(rest, size_t(rest.size()));
    // A signal is neither a return nor an error, so it reads as Other, but it still reports its
    // length so the third message can be reached.
    EXPECT_EQ(second.kind, Answer::Other);
    const QByteArray last = rest.mid(qsizetype(second.length));
    EXPECT_EQ(readExactly(last, size_t(last.size())).value, 3u);
}

TEST(NotifyWire, BigEndianAnswersAreReadToo)
{
    const unsigned char answer[] = {
        'B', 2, 0, 1, 0, 0, 0, 4, 0, 0, 0, 7, 0, 0, 0, 15,  // body 4 bytes, serial 7, fields 15 bytes
        5, 1, 'u', 0, 0, 0, 0, 2,                          // reply serial 2
        8, 1, 'g', 0, 1, 'u', 0, 0,                        // signature "u", then padding to the body
        0, 0, 0x12, 0x34,                                  // the id
    };

    // The leading 'B' marks big-endian data in D-Bus. The expected serial and id only come out if
    // read() honours it for both the header fields and the body.
    const Answer read = NotifyWire::read(answer, sizeof answer);

    EXPECT_EQ(read.kind, Answer::Return);
    EXPECT_EQ(read.replySerial, 2u);
    EXPECT_EQ(read.value, 0x1234u);
}

TEST(NotifyWire, ATruncatedMessageIsIncompleteAtEveryLength)
{
    const QByteArray answer = methodReturn(kNotifySerial, "u", uint32Body(1));
    // Every prefix, including zero bytes, must read as Incomplete and never as Malformed, so a
    // message that has only partly arrived is told apart from a corrupt one.
    for (size_t size = 0; size < size_t(answer.size()); ++size)
        EXPECT_EQ(readExactly(answer, size).kind, Answer::Incomplete) << size << " bytes";
}

TEST(NotifyWire, HostileAnswersAreRefusedWithoutReadingPastThem)
{
    const QByteArray good = methodReturn(kNotifySerial, "u", uint32Body(1));
    QByteArray badEndian = good;
    badEndian[0] = 'x';
    QByteArray hugeBody = good;
    // Bytes 4 to 7 hold the body length in the D-Bus header. Setting each to 0x7f claims a body
    // far larger than the buffer.
    hugeBody[4] = hugeBody[5] = hugeBody[6] = hugeBody[7] = char(0x7f);
    // The reply serial field's signature claims 200 characters.
    QByteArray longSignature = good;
    longSignature[17] = char(200);
    QByteArray badType = good;
    // Replaces the type code in that header field's signature, so the reply serial no longer has
    // the type read() expects.
    badType[18] = 'v';

    for (const QByteArray& bad : {badEndian, hugeBody, longSignature, badType}) {
        const Answer read = readExactly(bad, size_t(bad.size()));
        EXPECT_EQ(read.kind, Answer::Malformed);
    }
}

TEST(NotifyWire, TheClientAuthenticatesAsTheUidItRunsAs)
{
    // The explicit size of 25 keeps the leading NUL byte, which D-Bus expects before the AUTH
    // line, inside the QByteArray. Built from the plain C string, the array would end at that NUL.
    EXPECT_EQ(authentication(1000), QByteArray("\0AUTH EXTERNAL 31303030\r\n", 25));
}

TEST(NotifyWire, TheOutgoingMessagesAreWholeMessages)
{
    // The non-ASCII characters in the body check that encoding them still yields one well-formed
    // message.
    UserNotification notification;
    notification.summary = QStringLiteral("Nightfold");
    notification.body = QStringLiteral("Noch 5 Minuten – dann ist Schluss.");
    for (const QByteArray& sent : {hello(), notify(notification)}) {
        const Answer read = readExactly(sent, size_t(sent.size()));
        // Both are method calls, so they read as Other. A length equal to the whole size shows
        // that no bytes are left over after the message.
        EXPECT_EQ(read.kind, Answer::Other);
        EXPECT_EQ(read.length, size_t(sent.size()));
    }
}
