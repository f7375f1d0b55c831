/*
 * Builds the device's frames and check bytes, and takes the host's byte stream apart into
 * messages. HostParser keeps the bytes of the message in progress and a state. feed must get every
 * byte in arrival order and returns a message only on the byte that completes it, going back to
 * Idle.
 */
#include "frame.h"

namespace cardsim {

char checkByte(QByteArrayView text) {
    // Starting from ETX puts the closing ETX into the XOR: text "A" (0x41) gives 0x03 ^ 0x41 =
    // 0x42.
    char sum = Etx;
    for (char byte : text)
        sum = char(sum ^ byte);
    return sum;
}

QByteArray answerFrame(QByteArrayView text, bool spoilCheckByte) {
    // XOR with 0xFF flips every bit, so the spoilt byte never equals the right one.
    const char spoil = spoilCheckByte ? char(0xFF) : char(0);
    QByteArray frame;
    frame.reserve(text.size() + 3);
    frame.append(Stx).append(text).append(Etx).append(char(checkByte(text) ^ spoil));
    return frame;
}

QByteArray unendingText(qint64 offset, qsizetype count) {
    QByteArray text(count, Qt::Uninitialized);
    for (qsizetype i = 0; i < count; ++i)
        text[i] = char('0' + (offset + i) % 10);
    return text;
}

std::optional<HostMessage> HostParser::feed(char byte) {
    const auto complete = [this](HostMessage::Kind kind) {
        HostMessage message{kind, bytes, {}};
        if (kind == HostMessage::Command) {
            // EOT STX text ETX BCC
            message.text = bytes.mid(2, bytes.size() - 4);
            message.checkByteOk = checkByte(message.text) == bytes.back();
        }
        bytes.clear();
        state = State::Idle;
        return message;
    };

    switch (state) {
    case State::Idle:
        if (byte == Eot) {
            bytes = QByteArray(1, byte);
            state = State::AfterEot;
            return std::nullopt;
        }
        bytes = QByteArray(1, byte);
        return complete(byte == Nul ? HostMessage::EmptyCell : HostMessage::Stray);
    case State::AfterEot:
        if (byte == Eot) {
            // The first EOT led nowhere; the second may still open a frame.
            HostMessage stray{HostMessage::Stray, bytes, {}};
            return stray;
        }
        bytes.append(byte);
        if (byte == Stx) {
            state = State::InText;
            return std::nullopt;
        }
        return complete(byte == Enq ? HostMessage::Poll : HostMessage::Stray);
    case State::InText:
        bytes.append(byte);
        // Any byte before ETX, STX and EOT included, is part of the text.
        if (byte == Etx)
            state = State::AwaitCheckByte;
        return std::nullopt;
    case State::AwaitCheckByte:
        bytes.append(byte);
        return complete(HostMessage::Command);
    }
    return std::nullopt;
}

} // namespace cardsim
