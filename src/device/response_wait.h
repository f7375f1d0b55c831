#pragma once
// Waiting for the device's response to the frame or poll just sent.

#include "platform.h"
#include "process_state.h"

enum class WaitEnd {
    Response,     // RxFrame holds what the device sent (possibly nothing)
    OperationOver // cancelled or timed out: the operation stops here
};

// Blocks in the event loop until the response is complete, the line reports an event,
// the response timer runs out or the user cancels. A complete answer frame with a wrong
// check byte is reported on the status line and used all the same.
WaitEnd WaitForResponse(ProcessState& s, Platform& p);
