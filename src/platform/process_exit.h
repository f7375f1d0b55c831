#pragma once
// Ending the process from anywhere, also from inside a nested wait: the cancel button
// ends it at once, without returning to the job, unless a database file is being written.

#include <chrono>
#include <functional>

namespace process {

inline constexpr int ExitUnloaded = 0;
inline constexpr int ExitCancelled = 1;
inline constexpr int ExitStartupFailed = 2;

// Waits for the writes under way (below), runs the cleanups registered so far (closing the
// serial port), flushes the standard streams and ends the process with the status.
[[noreturn]] void end(int status);

void addCleanup(std::function<void()> cleanup);

// Held around a statement that changes a database file, on the thread that runs it. An end
// asked for on another thread meanwhile waits until every such statement is over, or until
// the latest of their limits has passed (a driver stuck past its own time-out does not hold
// the process for ever), so that the front system's file is never left half-written. A
// statement that would start once the end is asked for never starts.
class WriteUnderWay {
public:
    explicit WriteUnderWay(std::chrono::milliseconds limit);
    ~WriteUnderWay();
    WriteUnderWay(const WriteUnderWay&) = delete;
    WriteUnderWay& operator=(const WriteUnderWay&) = delete;
};

} // namespace process
