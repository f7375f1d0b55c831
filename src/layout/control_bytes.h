#pragma once
// Control characters of the device line and of print texts.

#include <QChar>

namespace ctl {
inline constexpr char STX = 0x02;
inline constexpr char ETX = 0x03;
inline constexpr char EOT = 0x04;
inline constexpr char ENQ = 0x05;
inline constexpr char ACK = 0x06;
inline constexpr char NAK = 0x15;
inline constexpr char ESC = 0x1B;
inline constexpr char DEL = 0x7F;
} // namespace ctl

// A byte below 0x20 or DEL belongs to the line and the printer, never to the text of a card:
// inside a frame ETX ends it, EOT STX open another, ESC starts a print attribute. A
// character of a text stands for such a byte exactly when it is one of these (no other
// character converts to one in CP932).
inline bool IsControlByte(QChar c) {
    return c.unicode() < 0x20 || c.unicode() == ctl::DEL;
}
