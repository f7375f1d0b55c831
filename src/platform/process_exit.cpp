#include "platform/process_exit.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define DEVODIV_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DEVODIV_LEAK_CHECK 1
#endif
#endif
#ifdef DEVODIV_LEAK_CHECK
#include <fstream>
#include <sanitizer/lsan_interface.h>
#include <string>
#endif

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::function<void()>>& cleanups() {
    static std::vector<std::function<void()>> list;
    return list;
}

// The statements under way that change a database file, and whether the process is ending.
struct Writes {
    std::mutex mutex;
    std::condition_variable changed;
    int underWay = 0;
    Clock::time_point latestLimit;
    bool ending = false;
};

Writes& writes() {
    static Writes state;
    return state;
}

// Marks the process as ending and waits for the statements under way, within their limits.
void finishWrites() {
    Writes& w = writes();
    std::unique_lock lock(w.mutex);
    w.ending = true;
    w.changed.wait_until(lock, w.latestLimit, [&w] { return w.underWay == 0; });
}

#ifdef DEVODIV_LEAK_CHECK
// Whether a tracer (strace, a debugger) is attached: the leak check cannot run under one, and
// would end the process with an error of its own.
bool traced() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("TracerPid:", 0) == 0)
            return std::stol(line.substr(10)) != 0;
    return false;
}
#endif

// The exit below skips the sanitizer's own leak check at the process's end: run it here, so
// that a sanitizer build checks the program's own runs too.
void checkLeaks() {
#ifdef DEVODIV_LEAK_CHECK
    if (!traced())
        __lsan_do_leak_check();
#endif
}

} // namespace

namespace process {

void addCleanup(std::function<void()> cleanup) {
    cleanups().push_back(std::move(cleanup));
}

void end(int status) {
    finishWrites();
    for (auto& cleanup : cleanups())
        cleanup();
    std::fflush(nullptr);
    checkLeaks();
    // Ends at once, also from inside a nested wait: no destructor of a half-run job runs.
    std::_Exit(status);
}

WriteUnderWay::WriteUnderWay(std::chrono::milliseconds limit) {
    Writes& w = writes();
    std::unique_lock lock(w.mutex);
    // The process ends as soon as the statements already under way are over.
    w.changed.wait(lock, [&w] { return !w.ending; });
    ++w.underWay;
    w.latestLimit = std::max(w.latestLimit, Clock::now() + limit);
}

WriteUnderWay::~WriteUnderWay() {
    Writes& w = writes();
    {
        const std::lock_guard lock(w.mutex);
        --w.underWay;
    }
    w.changed.notify_all();
}

} // namespace process
