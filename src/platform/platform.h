#pragma once
// The platform services one job uses, gathered so that logic takes one reference.
// Production wires Qt adapters; tests wire fakes.

#include "platform/clock.h"
#include "platform/database.h"
#include "platform/dial_up.h"
#include "platform/event_pump.h"
#include "platform/locations.h"
#include "platform/process_exit.h"
#include "platform/serial_link.h"
#include "platform/status_view.h"
#include "platform/tcp_probe.h"

#include <functional>
#include <memory>

struct Platform {
    StatusView& view;
    SerialLink& serial;
    EventPump& pump;
    Timer& responseTimer;
    // The status window's dial-up timer: it ticks once a second while a dial-up is awaited.
    Timer& DialTimer;
    // Wakes the event loop when a short wait is over.
    Timer& waitTimer;
    TcpProbe& tcp;
    DatabaseOpener& databases;
    const Clock& clock;
    Locations locations;
    // Ends the process (production: process::end); fakes record the status instead.
    std::function<void(int)> endProcess;
    // A new instance of the dial-up facility; throws DbError when none can be had.
    std::function<std::shared_ptr<DialUp>()> newDialUp;
};
