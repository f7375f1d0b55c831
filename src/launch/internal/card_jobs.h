#pragma once
// The card jobs: each opens the port, runs device operations in its order, closes the
// port and unloads the window, which ends the process. A job whose port cannot be opened
// leaves the window with the failure until the cancel button ends the process.

#include "device/device_link.h"
#include "launch/process_state.h"
#include "platform/platform.h"

// Job "w": lays out the data of the member the write request names and writes the card.
void CardWrite(ProcessState& s, DeviceLink& link, Platform& p);
// Job "r" with a pattern of the E..Y family: a card read well stays in the device for the
// front system's next job.
void CardReadKeep(ProcessState& s, DeviceLink& link, Platform& p);
// Job "x", and "r" with any other pattern: the card is always handed back.
void CardReadEject(ProcessState& s, DeviceLink& link, Platform& p);
void CardEjectJob(ProcessState& s, DeviceLink& link, Platform& p);
// Job "e": blank tracks and "No Data" on the card.
void CardErase(ProcessState& s, DeviceLink& link, Platform& p);

// The eject of the read jobs and of the cancel button: no settings, no unloading.
void CardEject(ProcessState& s, DeviceLink& link, Platform& p);
