#pragma once
// The steps the card jobs share: the prompt, opening the port, the end of a job, and the
// numbers of the device operations they run.

#include "device/device_link.h"
#include "launch/process_state.h"
#include "platform/platform.h"

#include <cstdint>

namespace op {
constexpr int16_t Eject = 0;
constexpr int16_t Intake = 1;
constexpr int16_t PrintP8 = 2;
constexpr int16_t WriteTracks = 3;
constexpr int16_t PrintP9 = 4;
constexpr int16_t PrintLong = 5;
constexpr int16_t PrintCoupon = 6;
constexpr int16_t Erase = 9;
constexpr int16_t Read = 12;
constexpr int16_t SendTrack1 = 21;
constexpr int16_t SendTrack2 = 22;
constexpr int16_t SendTrack3 = 23;
} // namespace op

// The status line asks for the card.
void prompt(const LaunchValues& launch, Platform& p);

// Opens the port; on failure the status line tells why the job stopped, and the run's
// record why the port could not be opened. Nothing opens once the device has not answered
// or has gone.
bool openPort(RunReport& report, DeviceLink& link, Platform& p);

// Runs the operation on the card; the first one that does not complete gives the run its
// outcome. The first one the device does not answer, or loses the line in, is followed by
// one attempt to hand back a card taken in, and no operation runs after it.
OperationResult runOperation(RunReport& report, DeviceLink& link, CardFace& card, int16_t code);

void closeAndUnload(DeviceLink& link, Platform& p);
