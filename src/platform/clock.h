#pragma once
// Wall-clock time for dates on cards and in queries.

#include <QDateTime>
#include <memory>

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

std::unique_ptr<Clock> makeSystemClock();
