#pragma once
// Frames to the card reader/writer: a command goes out as EOT STX text ETX and a check
// byte, the poll as EOT ENQ. The device answers STX text ETX and a check byte.

#include "device/internal/link_state.h"
#include "platform/serial_link.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

// XOR of the bytes from the 1-based position `start` through the last; 0 when none.
uint8_t BccOf(const QByteArray& bytes, qsizetype start);

// The check byte of the text's CP932 bytes from the 1-based position `start`.
uint8_t BccCalc(const QString& text, int16_t start);

// The bytes of a command: the framed text (EOT, STX, command text, ETX) in CP932 and its
// check byte.
QByteArray CommandFrame(const QString& framedText);

// Hands TxFrame to the line; a closed port sends nothing, and the wait then runs out.
void FrameSend(LinkState& s);

// Asks the device for its answer to the command last sent.
void EnqSend(LinkState& s);

// Drops whatever the device sent before the next operation or command.
void InputReset(SerialLink& serial);
