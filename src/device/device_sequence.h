#pragma once
// Running one numbered device operation to its end.

#include "platform.h"
#include "process_state.h"

#include <QString>
#include <cstdint>

// How an operation ended.
enum class OperationEnd {
    Completed, // the last command was answered done
    Stopped,   // an error status, a refusal or a failed read stopped it, or sent it on to
               // the eject (the error rule)
    NoAnswer,  // the device did not answer within the response time
    Cancelled, // the cancel button ended the wait
};

struct OperationResult {
    OperationEnd end;
    QString status; // StatusCode when the operation ended
};

// Runs the operation's commands one after another on the open port, polling, repeating
// and restarting as the device's answers ask, and says how it ended. CardHeld, CardInside,
// the read tracks and DeviceStatuses are left in the process state for the jobs.
//  0 eject, 1 take the card in, 2 4 5 6 print and eject, 3 write the tracks sent before,
//  9 erase, 12 read tracks 2 1 3, 21 22 23 send the write record of track 1 2 3.
OperationResult DeviceSequence(ProcessState& s, Platform& p, int16_t code);
