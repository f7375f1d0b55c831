#pragma once
// The receiver of the device's bytes: it collects one response per wait in RxFrame and
// tells the waiting sequencer through its state and CommEventCode when the response is
// complete or when the line reported something other than data.

#include "platform/serial_link.h"

#include <QByteArray>
#include <cstdint>
#include <optional>

enum class RxState : int16_t {
    Idle = 0,      // waiting for the start of a response
    InText = 1,    // inside an answer frame's text
    CheckByte = 2, // ETX seen, the check byte comes next
    Complete = 3,  // the response is complete
};

// The device acknowledges a command with ACK; the classes read it as this pseudo-answer.
inline const QByteArray kAcknowledgedResponse = QByteArrayLiteral("R0000");

// The longest answer text a command gets is a track read's: "A", the echo, the status,
// the track digit, then the 69 bytes of the track.
inline constexpr qsizetype kLongestAnswerText = 1 + 2 + 2 + 1 + 69;
// The most text an answer frame may carry before its ETX. A device that pads its answers,
// or hands over a whole longer track (the longest magnetic track holds 107 characters),
// must still be heard, so the limit leaves room for more than three times the longest
// answer; a line that sends STX and never an ETX costs no more than this.
inline constexpr qsizetype kAnswerTextLimit = 256;
static_assert(kAnswerTextLimit > 3 * kLongestAnswerText);

class Receiver {
public:
    // Handles one event of the serial link: a received byte or a non-data event.
    void OnComm(SerialEvent event, char byte);

    // A frame or poll goes out: the byte taken last belongs to the exchange before.
    void FrameSent();
    // Back to waiting for the start of a response, as before a poll.
    void Restart();
    // The response to the frame or poll just sent is awaited: nothing of it has come yet.
    void AwaitResponse();
    // A wait begins, or begins again after a line event; what the frame holds stays.
    void StartWait();

    // The response so far, without its STX; "R0000" for an ACK, empty for a NAK or EOT.
    // An answer frame's text past kAnswerTextLimit is never kept.
    const QByteArray& RxFrame() const { return RxFrame_; }
    // The byte taken last.
    const QByteArray& RxChar() const { return RxChar_; }
    RxState state() const { return state_; }
    // DataReceived after the byte that completed the response, a non-data event's own
    // code, none otherwise.
    std::optional<SerialEvent> CommEventCode() const { return CommEventCode_; }

private:
    void StartOfResponse(char byte);
    void TextByte(char byte);
    bool AnswerRightBehindAControlByte(char byte) const;

    QByteArray RxFrame_;
    QByteArray RxChar_;
    RxState state_ = RxState::Idle;
    std::optional<SerialEvent> CommEventCode_;
};
