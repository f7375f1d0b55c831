#pragma once
// Children of the test program. A case that ends its own process (process::end never returns), run
// in a child of the test program: what the child wrote on its pipe and the status it ended with,
// within a limit.

#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

struct EndedChild {
    // None when the child did not end by itself within the limit, or crashed.
    std::optional<int> status;
    std::string written;
};

// The id of a process that has ended and been reaped: a lock file's process that is gone.
inline pid_t EndedProcess() {
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// One character on the case's pipe, to tell the parent how far it came.
inline void Mark(int pipe, char mark) {
    [[maybe_unused]] const ssize_t written = ::write(pipe, &mark, 1);
}

inline EndedChild RunEndingChild(const std::function<void(int pipe)>& testCase,
                                 std::chrono::milliseconds limit) {
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid < 0)
        return {};
    if (pid == 0) {
        ::close(fds[0]);
        testCase(fds[1]);
        // The case returned instead of ending the process.
        ::_exit(99);
    }
    ::close(fds[1]);
    EndedChild ended;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd readable{fds[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0)
            break;
        char buffer[64];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break; // every end of the pipe in the child is closed: it has ended
        ended.written.append(buffer, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    // The pipe closes a moment before the child has ended for waitpid.
    while (::waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return ended;
        }
        ::usleep(1000);
    }
    if (WIFEXITED(status))
        ended.status = WEXITSTATUS(status);
    return ended;
}
