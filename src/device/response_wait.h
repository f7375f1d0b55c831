#pragma once
// Waiting for the device's response to the frame or poll just sent, under the command's
// response time.

#include "platform.h"
#include "process_state.h"

enum class WaitEnd {
    Response,      // RxFrame holds what the device sent (possibly nothing)
    DamagedAnswer, // RxFrame holds an answer frame whose check byte does not match it
    NoAnswer,      // the response time ran out: the box is shown, the operation stops here
    Cancelled,     // the cancel button: the operation stops here
};

// Starts the command's 10 seconds anew: when its frame goes out, and when the device shows
// that it is at work on it. Polls answered with nothing do not, so a device that has lost
// the command cannot keep the host polling for ever.
void StartResponseTime(ProcessState& s, Platform& p);
void StopResponseTime(Platform& p);

// Blocks in the event loop until the response is complete, the line reports an event,
// the response time runs out or the user cancels; the response time runs on across waits.
// A complete answer frame with a wrong check byte is marked on the status line (once,
// however often it comes).
WaitEnd WaitForResponse(ProcessState& s, Platform& p);

// The device refused the frame just sent: a lone NAK, which says it did not arrive whole.
bool IsRefusal(const ProcessState& s);
