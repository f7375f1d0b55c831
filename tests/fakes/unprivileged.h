#pragma once
// Cases about file rights, for a test program that may run as the superuser (CI does): the
// case runs in a child process as the account "nobody", outside every supplementary group,
// and hands its result back as the exit status. Without the superuser's rights the case runs
// as this account, in the child all the same.

#include <cerrno>
#include <functional>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

#include <grp.h>

// The exit status the case returned (0..99); none when the child could not become "nobody" or
// did not end normally. Files the case must reach have to be open to "nobody" (a temporary
// folder of mode 0777, for one).
inline std::optional<int> RunUnprivileged(const std::function<int()>& testCase) {
    constexpr int kCannotDrop = 100;
    const pid_t pid = ::fork();
    if (pid < 0)
        return std::nullopt;
    if (pid == 0) {
        if (::geteuid() == 0) {
            constexpr uid_t kNobody = 65534;
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                ::_exit(kCannotDrop);
        }
        ::_exit(testCase());
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) >= kCannotDrop)
        return std::nullopt;
    return WEXITSTATUS(status);
}
