#include "device/internal/frames.h"

#include "platform/cp932.h"

#include <algorithm>

namespace {

// The check byte starts at the first text byte, after EOT and STX.
constexpr int16_t kFirstTextPosition = 3;

const QByteArray kPoll = QByteArrayLiteral("\x04\x05");

} // namespace

uint8_t BccOf(const QByteArray& bytes, qsizetype start) {
    uint8_t bcc = 0;
    for (qsizetype i = std::max<qsizetype>(start, 1) - 1; i < bytes.size(); ++i)
        bcc ^= static_cast<uint8_t>(bytes[i]);
    return bcc;
}

uint8_t BccCalc(const QString& text, int16_t start) {
    return BccOf(cp932::encode(text), start);
}

QByteArray CommandFrame(const QString& framedText) {
    return cp932::encode(framedText) + char(BccCalc(framedText, kFirstTextPosition));
}

void FrameSend(LinkState& s) {
    s.receiver.FrameSent();
    if (s.serial.isOpen())
        s.serial.write(s.TxFrame);
}

void EnqSend(LinkState& s) {
    s.receiver.Restart();
    s.TxFrame = kPoll;
    FrameSend(s);
}

// The serial control took two further line settings here; this link has nothing left of
// them but the discarding of stale input.
void InputReset(SerialLink& serial) {
    serial.discardInput();
}
