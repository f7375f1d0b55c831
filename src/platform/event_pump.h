#pragma once
// Waiting for the device, the timer or the user: each call blocks in the event loop until
// at least one event has been handled, so a wait costs no CPU.

#include <functional>
#include <memory>

class EventPump {
public:
    virtual ~EventPump() = default;
    virtual void waitForMoreEvents() = 0;
};

// A single-shot-per-arming timer; the response timer is one (10000 ms, precise).
class Timer {
public:
    virtual ~Timer() = default;
    virtual void setInterval(int milliseconds) = 0;
    virtual int interval() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool enabled() const = 0;

    // Called on the event loop when the interval has passed while enabled.
    std::function<void()> onTick;
};

std::unique_ptr<EventPump> makeQtEventPump();
std::unique_ptr<Timer> makeQtTimer();
