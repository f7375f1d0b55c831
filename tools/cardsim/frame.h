#pragma once
// The card reader/writer's side of the line protocol, written apart from the program's
// own frame code so that a fault in one cannot hide in the other.
//
//   host   -> device   EOT STX text ETX BCC   a command frame
//                      EOT ENQ                a poll: "send me your answer"
//                      NUL                    an empty print cell (the device ignores it)
//   device -> host     ACK | NAK | EOT        one control byte
//                      STX text ETX BCC       an answer frame
//
// BCC is the XOR of the text bytes and the ETX; EOT and STX stay out of it.

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

namespace cardsim {

inline constexpr char Nul = 0x00;
inline constexpr char Stx = 0x02;
inline constexpr char Etx = 0x03;
inline constexpr char Eot = 0x04;
inline constexpr char Enq = 0x05;
inline constexpr char Ack = 0x06;
inline constexpr char Nak = 0x15;

// XOR of the text bytes and the ETX that closes them.
char checkByte(QByteArrayView text);

// STX text ETX BCC; `spoilCheckByte` sends a check byte that does not match, as a line
// hit by noise would.
QByteArray answerFrame(QByteArrayView text, bool spoilCheckByte = false);

// What an answer frame that never ends carries after its start, from its `offset`-th byte
// on: the digits 0 to 9 over and over, never an ETX.
QByteArray unendingText(qint64 offset, qsizetype count);

struct HostMessage {
    enum Kind {
        Command,   // a whole frame; `text` is what stood between STX and ETX
        Poll,      // EOT ENQ
        EmptyCell, // the lone NUL
        Stray,     // bytes that belong to nothing the host is meant to send
    };
    Kind kind;
    QByteArray bytes; // everything received for this message, as it came
    QByteArray text;
    bool checkByteOk = true;
};

// Takes the host's bytes as they come and says when a message is complete.
class HostParser {
public:
    // The message the byte completes, if it completes one.
    std::optional<HostMessage> feed(char byte);
    // Forgets a half-received frame (the host closed the line).
    void reset() { *this = HostParser(); }

private:
    enum class State { Idle, AfterEot, InText, AwaitCheckByte };
    State state = State::Idle;
    QByteArray bytes;
};

} // namespace cardsim
