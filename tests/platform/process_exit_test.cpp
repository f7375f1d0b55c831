// Ending the process while a database file is being written: the end waits for the write,
// within the write's own limit, and no write starts once the end has been asked for.

#include "ended_child.h"
#include "platform/process_exit.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <latch>
#include <optional>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A statement that changes a file, on a thread of its own: it asks for the guard after
// `startsAfter`, holds it for `takes` (for ever when none) and marks the pipe when it is done.
struct Write {
    std::chrono::milliseconds startsAfter;
    std::chrono::milliseconds limit;
    std::optional<std::chrono::milliseconds> takes;
    char mark;
};

// Starts the writes, asks for the end once those that start at once are under way, and marks
// the pipe with 'E' from the end's cleanups.
void EndDuring(const std::vector<Write>& writes, int pipe) {
    const auto atOnce = std::count_if(writes.begin(), writes.end(),
                                      [](const Write& w) { return w.startsAfter == 0ms; });
    std::latch underWay(atOnce);
    for (const Write& w : writes)
        std::thread([w, pipe, &underWay] {
            std::this_thread::sleep_for(w.startsAfter);
            const process::WriteUnderWay writing(w.limit);
            if (w.startsAfter == 0ms)
                underWay.count_down();
            if (!w.takes)
                for (;;)
                    std::this_thread::sleep_for(1h);
            std::this_thread::sleep_for(*w.takes);
            Mark(pipe, w.mark);
        }).detach();
    underWay.wait();
    process::addCleanup([pipe] { Mark(pipe, 'E'); });
    process::end(7);
}

TEST(ProcessEnd, WaitsForTheWritesUnderWayWithinTheirLimits) {
    const struct {
        const char* name;
        std::vector<Write> writes;
        const char* written;
    } cases[] = {
        {"no write: at once", {}, "E"},
        {"a write under way: after it", {{0ms, 5s, 100ms, 'W'}}, "WE"},
        {"a driver stuck past the write's limit: at the limit", {{0ms, 50ms, {}, 'W'}}, "E"},
        {"a write asked for during the end: never started",
         {{0ms, 5s, 200ms, 'W'}, {50ms, 5s, 0ms, 'X'}},
         "WE"},
    };
    for (const auto& c : cases) {
        const EndedChild ended = RunEndingChild([&c](int pipe) { EndDuring(c.writes, pipe); }, 5s);
        EXPECT_EQ(ended.status, 7) << c.name;
        EXPECT_EQ(ended.written, c.written) << c.name;
    }
}

} // namespace
