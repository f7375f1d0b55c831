// Driver calls on a thread of their own: results and failures come back, the event loop
// turns meanwhile, and a call that outlasts its limit gives the thread up.

#include "platform/internal/driver_thread.h"
#include "qt_application.h"

#include <QTimer>
#include <future>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(DriverThread, CallsRunOnTheThreadAndTheirFailuresComeBack) {
    EnsureQtApplication();
    DriverThread driver;
    const auto caller = std::this_thread::get_id();
    const std::optional<std::thread::id> ranOn =
        driver.run([] { return std::this_thread::get_id(); }, 5s);
    ASSERT_TRUE(ranOn);
    EXPECT_NE(*ranOn, caller);
    EXPECT_THROW(driver.run([]() -> int { throw std::runtime_error("refused"); }, 5s),
                 std::runtime_error);
    EXPECT_EQ(driver.run([] { return 7; }, 5s), 7);
    EXPECT_FALSE(driver.abandoned());
}

TEST(DriverThread, TheEventLoopTurnsWhileACallWaits) {
    EnsureQtApplication();
    DriverThread driver;
    auto release = std::make_shared<std::promise<void>>();
    // A click while the driver is busy: it is taken, and it ends the wait.
    bool clicked = false;
    QTimer::singleShot(20ms, [&] {
        clicked = true;
        release->set_value();
    });
    const auto answered = driver.run(
        [gate = release->get_future().share()] {
            gate.wait();
            return true;
        },
        5s);
    EXPECT_TRUE(clicked);
    EXPECT_EQ(answered, true);
}

TEST(DriverThread, ACallPastItsLimitGivesTheThreadUp) {
    EnsureQtApplication();
    auto release = std::make_shared<std::promise<void>>();
    auto retired = std::make_shared<int>(0);
    std::weak_ptr<int> watch = retired;
    {
        DriverThread driver;
        const auto late = driver.run(
            [gate = release->get_future().share()] {
                gate.wait();
                return 1;
            },
            30ms);
        EXPECT_FALSE(late);
        EXPECT_TRUE(driver.abandoned());
        // Later calls are refused at once instead of queueing behind the stuck one.
        bool ran = false;
        EXPECT_FALSE(driver.run(
            [&ran] {
                ran = true;
                return 0;
            },
            5s));
        EXPECT_FALSE(ran);
        driver.retire(std::move(retired));
    }
    // The thread, left to its call, still ends the objects handed to it once the call returns.
    EXPECT_FALSE(watch.expired());
    release->set_value();
    for (int i = 0; i < 500 && !watch.expired(); ++i)
        std::this_thread::sleep_for(2ms);
    EXPECT_TRUE(watch.expired());
}

TEST(DriverThread, WithoutAnEventLoopTheCallerSimplyWaits) {
    // A caller on another thread than the application's has no loop to turn.
    std::optional<int> answer;
    std::thread([&answer] {
        DriverThread driver;
        answer = driver.run([] { return 3; }, 5s).value_or(0);
    }).join();
    EXPECT_EQ(answer, 3);
}

} // namespace
