#include "platform/event_pump.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace {

class QtEventPump : public EventPump {
public:
    void waitForMoreEvents() override {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
};

class QtTimer : public Timer {
public:
    QtTimer() {
        // The response timer measures the device's 10 seconds; a coarse timer may be 5% off.
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (onTick)
                onTick();
        });
    }
    void setInterval(int ms) override {
        interval_ = ms;
        timer_.setInterval(ms);
        // An interval of 0 stops the timer, as the window's timer control does.
        if (ms == 0)
            timer_.stop();
    }
    int interval() const override { return interval_; }
    void setEnabled(bool enabled) override {
        if (enabled && interval_ > 0)
            timer_.start();
        else if (!enabled)
            timer_.stop();
        enabled_ = enabled;
    }
    bool enabled() const override { return enabled_; }

private:
    QTimer timer_;
    int interval_ = 0;
    bool enabled_ = false;
};

} // namespace

std::unique_ptr<EventPump> makeQtEventPump() {
    return std::make_unique<QtEventPump>();
}
std::unique_ptr<Timer> makeQtTimer() {
    return std::make_unique<QtTimer>();
}
