/*
 * Runs a database driver's blocking calls, in the order they were queued, on one std::thread that
 * the DriverThread owns. Shared holds the queue, the closing and abandoned flags and the mutex and
 * condition variable that guard them. The object, the thread's loop and each posted wrapper all
 * hold Shared, so it outlives a detached thread. post queues a wrapper that sets a done flag and
 * then waits for it, either by turning the Qt event loop or on the condition variable; if the
 * limit passes first, the thread is marked abandoned.
 */
#include "platform/internal/driver_thread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>
#include <condition_variable>
#include <deque>
#include <mutex>

struct DriverThread::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> tasks;
    bool closing = false;
    bool abandoned = false;

    // The thread's loop: the tasks in order, until closing with none left.
    void serve() {
        std::unique_lock lock(mutex);
        for (;;) {
            // The loop ends only when closing is set and the queue is empty, so tasks queued
            // before the destructor still run.
            changed.wait(lock, [this] { return closing || !tasks.empty(); });
            if (tasks.empty())
                return;
            std::function<void()> task = std::move(tasks.front());
            tasks.pop_front();
            // The lock is released while the task runs, because post's wrapper locks the same
            // mutex and would otherwise deadlock.
            lock.unlock();
            task();
            // The task and what it captured, such as a retired object, are destroyed here, before
            // the lock is taken again.
            task = nullptr;
            lock.lock();
        }
    }
};

namespace {

// The event loop of this thread, when this thread is the application's.
bool onEventLoop() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && app->thread() == QThread::currentThread();
}

// Wakes the application's event loop from the driver thread.
void wakeEventLoop() {
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [] {}, Qt::QueuedConnection);
}

} // namespace

DriverThread::DriverThread()
    : shared_(std::make_shared<Shared>()), thread_([shared = shared_] { shared->serve(); }) {}

DriverThread::~DriverThread() {
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->closing = true;
    }
    shared_->changed.notify_all();
    // Joining an abandoned thread could wait forever on a call that never returns.
    if (abandoned())
        thread_.detach();
    else
        thread_.join();
}

bool DriverThread::abandoned() const {
    const std::lock_guard lock(shared_->mutex);
    return shared_->abandoned;
}

void DriverThread::enqueue(std::function<void()> task) {
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->tasks.push_back(std::move(task));
    }
    shared_->changed.notify_all();
}

bool DriverThread::post(std::function<void()> task, std::chrono::milliseconds limit) {
    if (abandoned())
        return false;
    // The done flag is shared so the wrapper can still set it after post has given up and
    // returned.
    auto done = std::make_shared<bool>(false);
    const bool eventLoop = onEventLoop();
    enqueue([task = std::move(task), done, shared = shared_, eventLoop]() mutable {
        task();
        {
            const std::lock_guard lock(shared->mutex);
            *done = true;
        }
        shared->changed.notify_all();
        // An empty queued call makes processEvents(WaitForMoreEvents) return, so finished() is
        // checked again.
        if (eventLoop)
            wakeEventLoop();
    });
    const QDeadlineTimer deadline(limit, Qt::PreciseTimer);
    const auto finished = [&] {
        const std::lock_guard lock(shared_->mutex);
        return *done;
    };
    if (eventLoop) {
        // Only wakes the loop at the limit; the driver thread wakes it when the call is over.
        QTimer limitReached;
        limitReached.setSingleShot(true);
        limitReached.setTimerType(Qt::PreciseTimer);
        // The timer's timeout is only an event that wakes processEvents; the deadline decides when
        // waiting stops.
        limitReached.start(limit);
        while (!finished() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    } else {
        std::unique_lock lock(shared_->mutex);
        shared_->changed.wait_for(lock, limit, [&] { return *done; });
    }
    const std::lock_guard lock(shared_->mutex);
    // Checked again under the lock, because the call may finish just after the wait ends, and then
    // it still counts as done.
    if (*done)
        return true;
    // From now on, post returns false at once and the destructor detaches the thread.
    shared_->abandoned = true;
    return false;
}
