#pragma once
// Waiting for the device's response to the frame or poll just sent, under the command's
// response time.

#include "device/internal/link_state.h"

#include <QByteArray>

enum class WaitEnd {
    Response,      // the device sent what the wait hands on (possibly nothing)
    DamagedAnswer, // an answer frame whose check byte does not match it
    NoAnswer,      // the response time ran out
    DeviceLost,    // the line reported the device gone
    Cancelled,     // the cancel button: the operation stops here
};

struct Wait {
    WaitEnd end;
    // The response without its STX; a NAK closing a frame that is no answer comes as a
    // pseudo-answer that polls again.
    QByteArray response;
};

// Where a wait takes up: afresh for the frame or poll just sent, or where a wait that a
// click interrupted stood, with what the device has sent so far.
enum class WaitFrom { Start, WhereItStood };

// Starts the command's 10 seconds anew: when its frame goes out, and when the device shows
// that it is at work on it. Polls answered with nothing do not, so a device that has lost
// the command cannot keep the host polling for ever.
void StartResponseTime(LinkState& s);
void StopResponseTime(LinkState& s);

// Blocks in the event loop until the response is complete, the line reports an event,
// the response time runs out or the user cancels; the response time runs on across waits.
// Bytes that reached the port while the process was held up count before the time does.
// A complete answer frame with a wrong check byte is marked on the status line (once,
// however often it comes).
Wait WaitForResponse(LinkState& s, WaitFrom from = WaitFrom::Start);

// The device refused the frame just sent: a lone NAK, which says it did not arrive whole.
bool IsRefusal(const Receiver& receiver);
