#pragma once
// The card reader/writer itself: one MS exchange on the configured port, with the line
// settings of a job and a short limit. No card is taken in.

#include "check/check_result.h"
#include "platform/event_pump.h"
#include "platform/serial_link.h"

#include <chrono>

namespace check {

// Long enough for a device that answers at all, short enough for a person waiting.
inline constexpr std::chrono::milliseconds kDeviceLimit{2000};

// Opens the port with `settings`, asks the device once and closes the port again.
CheckResult CheckDevice(SerialLink& serial, Timer& timer, EventPump& pump,
                        const SerialSettings& settings,
                        std::chrono::milliseconds limit = kDeviceLimit);

} // namespace check
