#pragma once
// The platform services one job uses, gathered so that logic takes one reference.
// Production wires Qt adapters; tests wire fakes.

#include "clock.h"
#include "database.h"
#include "event_pump.h"
#include "locations.h"
#include "process_exit.h"
#include "serial_link.h"
#include "status_view.h"

#include <functional>

struct Platform {
    StatusView& view;
    SerialLink& serial;
    EventPump& pump;
    Timer& responseTimer;
    DatabaseOpener& databases;
    const Clock& clock;
    Locations locations;
    // Ends the process (production: process::end); fakes record the status instead.
    std::function<void(int)> endProcess;
};
