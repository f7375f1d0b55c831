#pragma once
// Opening and closing the card reader/writer's port around a job.

#include "platform.h"
#include "process_state.h"

#include <cstdint>

namespace portopen {
inline constexpr int16_t Opened = 0;
inline constexpr int16_t AlreadyOpen = 1;
inline constexpr int16_t Failed = 9;
} // namespace portopen

// Opens the port with the settings applied at start-up. Every result but Opened has been
// shown to the user in a message box. A fresh opening forgets the track 2 read before, so
// that only a read during this opening can tell that the device holds a card.
int16_t CardPortOpen(ProcessState& s, Platform& p);

void CardPortClose(Platform& p);
