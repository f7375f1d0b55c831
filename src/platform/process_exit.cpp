#include "platform/process_exit.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
std::vector<std::function<void()>>& cleanups() {
    static std::vector<std::function<void()>> list;
    return list;
}
} // namespace

namespace process {

void addCleanup(std::function<void()> cleanup) {
    cleanups().push_back(std::move(cleanup));
}

void end(int status) {
    for (auto& cleanup : cleanups())
        cleanup();
    std::fflush(nullptr);
    // Ends at once, also from inside a nested wait: no destructor of a half-run job runs.
    std::_Exit(status);
}

} // namespace process
