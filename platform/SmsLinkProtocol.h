#pragma once

#include "Gbk.h" // the code page of the protocol

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The text protocol between the main program and the companion SMS program
// on TCP port 1500, shared by both sides.
//
// A message is "NOTEBEGIN", then "|" and a field for each field, then "|END",
// in GB18030 (GBK's bytes for what GBK has, so an older peer reads
// Chinese as before; every other character, an emoji too, whole), without
// length prefix or line end. The first field is a
// four-character code:
//   main -> platform  0000            greeting (on connect, and the answer to 1111)
//                     0002 Sn number text   send this queued row
//   platform -> main  1111            hello / keep-alive
//                     0001 number text      an SMS was received
//                     0002 Sn number flag [reason]
//                                           result of a send request ("1" sent,
//                                           "4" outcome unknown, else failed;
//                                           a refusal may say why)
//                     0003 flag reason      the device: "1" ready, else a fault
//                     0004 key number stamp text
//                                           an SMS the platform kept (its journal)
//                                           with the SIM's time stamp; offered
//                                           until the main program answers
//   main -> platform  0005 key              stored: it leaves the journal
// A field cannot contain "|" except the last one of 0002 (main -> platform)
// and 0001, the message text: a reader joins the fields after the number
// back together.
namespace SmsLink {

inline QString codeGreeting() { return QStringLiteral("0000"); }
inline QString codeReceived() { return QStringLiteral("0001"); }
inline QString codeSend() { return QStringLiteral("0002"); }
inline QString codeDevice() { return QStringLiteral("0003"); }
inline QString codeHello() { return QStringLiteral("1111"); }
inline QString codeReceivedKept() { return QStringLiteral("0004"); }
inline QString codeReceivedStored() { return QStringLiteral("0005"); }

// Drops the first 10 characters (the length of "NOTEBEGIN|"), then takes
// each text before a "|" as the next field, at most maxFields of them (a
// negative value: no limit); whatever follows the last "|" (normally "END")
// is dropped.
QStringList SplitLinkMessage(const QString &message, int maxFields = 10);

// "NOTEBEGIN|f1|f2|...|END" as text, and as GB18030 bytes for the wire.
QString composeMessage(const QStringList &fields);
QByteArray encodeMessage(const QStringList &fields);

// Joins fields from index `from` on with "|": a message text that contained
// "|" comes back whole.
QString joinFrom(const QStringList &fields, int from);


// Collects the bytes of one connection and hands out whole messages: a read
// may carry several messages, or part of one, or split a character (two
// bytes, or four: a four-byte GB18030 code is two lead-and-trail pairs, so
// stepping over pairs keeps to character boundaries).
// A message ends at "|END" found on a character boundary and starts at the
// last "NOTEBEGIN" before it (so the reader finds its feet again after
// garbage); a message without "NOTEBEGIN" is dropped. Bytes
// that never end a message are dropped once more than MaxPending of them
// are waiting, so a peer cannot grow the buffer without bound.
class FrameReader
{
public:
    static constexpr int MaxPending = 256 * 1024;

    // Appends bytes; returns the messages completed by them, decoded.
    QStringList feed(const QByteArray &bytes);
    int pendingBytes() const { return int(m_buffer.size()); }

private:
    QByteArray m_buffer;
};

} // namespace SmsLink
