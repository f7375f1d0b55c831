#pragma once
// Wall-clock time for dates on cards and in queries, and a monotonic reading for waits,
// which must not stretch or end early when the wall clock passes midnight or is set.

#include <QDateTime>
#include <chrono>
#include <memory>

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    virtual std::chrono::steady_clock::time_point monotonic() const = 0;
};

std::unique_ptr<Clock> makeSystemClock();
