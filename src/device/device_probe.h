#pragma once
// One exchange with the card reader/writer to learn whether it is there and speaks the
// line's language, for whoever installs it: the program's first frame of every operation,
// and what came back.

#include "platform/event_pump.h"
#include "platform/serial_link.h"

#include <QString>
#include <chrono>
#include <optional>

enum class ProbeAnswer {
    Answered,     // the frame was acknowledged and a poll fetched the answer
    Refused,      // NAK to the frame every time (a wrong line setting looks like this)
    Acknowledged, // ACK, but no poll got an answer within the limit
    Silent,       // nothing at all came back within the limit
    Garbled,      // bytes came back but never a valid frame (wrong speed or parity, another
                  // device)
};

struct DeviceProbe {
    ProbeAnswer answer = ProbeAnswer::Silent;
    QString status;          // the two-digit status of the answer, when Answered
    bool checkByteOk = true; // the answer's check byte matched
    // A failure the line reported meanwhile; DeviceGone ends the probe, the port closed.
    std::optional<SerialEvent> lineEvent;
};

// One exchange of the mode setting MS, the frame the program sends first in every
// operation, on the open serial link, over after `limit` at the latest. The link's events
// and the timer are the probe's while it runs and go back to whoever had them; the link
// stays open.
DeviceProbe ProbeDevice(SerialLink& serial, Timer& timer, EventPump& pump,
                        std::chrono::milliseconds limit);
