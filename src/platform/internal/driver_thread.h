#pragma once
// A database driver's blocking calls, run on a thread of their own while the caller's event
// loop turns: the window repaints, the cancel button and the interrupts are taken while a
// server is slow to answer. Each connection has its own thread, the only thread that ever
// touches it, so the driver never sees two threads; the rest of the program stays on one.

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>

class DriverThread {
public:
    DriverThread();
    // Joins the thread once the calls posted before have run; a thread still inside a call
    // that outlasted its limit is left to finish on its own.
    ~DriverThread();
    DriverThread(const DriverThread&) = delete;
    DriverThread& operator=(const DriverThread&) = delete;

    // The call's result, or nothing when it outlasted the limit. The thread is then taken up
    // by the call for as long as the driver holds it, so every later call gives nothing at
    // once. A failure the call throws is thrown here. The call runs on the thread and may
    // outlive this wait: it takes what it uses by value.
    template <class Call>
    auto run(Call call, std::chrono::milliseconds limit)
        -> std::optional<std::invoke_result_t<Call>> {
        using Result = std::invoke_result_t<Call>;
        static_assert(!std::is_void_v<Result>, "a driver call gives a result");
        struct Outcome {
            std::optional<Result> value;
            std::exception_ptr failure;
        };
        auto outcome = std::make_shared<Outcome>();
        const bool finished = post(
            [outcome, call = std::move(call)]() mutable {
                try {
                    outcome->value = call();
                } catch (...) {
                    outcome->failure = std::current_exception();
                }
            },
            limit);
        if (!finished)
            return std::nullopt;
        if (outcome->failure)
            std::rethrow_exception(outcome->failure);
        return std::move(outcome->value);
    }

    // Whether a call outlasted its limit: the thread is then left to it.
    bool abandoned() const;

    // Hands an object to the thread, which destroys it there after the calls posted before;
    // an abandoned thread destroys it when its call returns, if ever.
    template <class Object> void retire(std::shared_ptr<Object> object) {
        enqueue([object = std::move(object)]() mutable { object.reset(); });
    }

private:
    struct Shared;
    // Runs the task on the thread and waits, turning the event loop, until it has run or
    // the limit has passed; false in the latter case, or when the thread is abandoned already.
    bool post(std::function<void()> task, std::chrono::milliseconds limit);
    void enqueue(std::function<void()> task);

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};
