#pragma once
// The receiver of the device's bytes: it collects one response per wait in RxFrame and
// tells the waiting sequencer through RxState and CommEventCode when the response is
// complete or when the line reported something other than data.

#include "process_state.h"

#include <QByteArray>
#include <cstdint>

namespace rxstate {
inline constexpr int16_t Idle = 0;      // waiting for the start of a response
inline constexpr int16_t InText = 1;    // inside an answer frame's text
inline constexpr int16_t CheckByte = 2; // ETX seen, the check byte comes next
inline constexpr int16_t Complete = 3;  // the response is complete
} // namespace rxstate

// The device acknowledges a command with ACK; the classes read it as this pseudo-answer.
inline const QByteArray kAcknowledgedResponse = QByteArrayLiteral("R0000");

// Handles one event of the serial link: a received byte (code 2) or a non-data event.
void OnComm(ProcessState& s, int eventCode, char byte);
