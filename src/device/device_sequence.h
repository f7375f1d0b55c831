#pragma once
// Running one numbered device operation to its end.

#include "platform.h"
#include "process_state.h"

#include <cstdint>

// Runs the operation's commands one after another on the open port, polling, repeating
// and restarting as the device's answers ask. Its outcome is left in the process state
// (CardHeld, StatusCode, the read tracks, AbortFlag after a timeout) and on the status line.
//  0 eject, 1 take the card in, 2 4 5 6 print and eject, 3 write the tracks sent before,
//  9 erase, 12 read tracks 2 1 3, 21 22 23 send the write record of track 1 2 3.
void DeviceSequence(ProcessState& s, Platform& p, int16_t code);
