#pragma once
// Ending the process from anywhere, also from inside a nested wait: the cancel button
// ends it at once, without returning to the job.

#include <functional>

namespace process {

inline constexpr int ExitUnloaded = 0;
inline constexpr int ExitCancelled = 1;
inline constexpr int ExitStartupFailed = 2;

// Runs the cleanups registered so far (closing the serial port), flushes the standard
// streams and ends the process with the status.
[[noreturn]] void end(int status);

void addCleanup(std::function<void()> cleanup);

} // namespace process
