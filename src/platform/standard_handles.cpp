#include "platform/standard_handles.h"

#ifdef Q_OS_WIN
#include <cstdio>
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef Q_OS_WIN
// A program without a console has no standard handles to take over, and a write to one that
// is missing fails harmlessly.
void prepareStandardHandles() {}

void writeStandardError(const QByteArray& line) {
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
    std::fflush(stderr);
}
#else
namespace {

void openClosedHandlesOnNullDevice() {
    for (const int handle : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(handle, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lower handles are open by now: the null device takes the lowest free number,
        // this one.
        [[maybe_unused]] const int opened = ::open("/dev/null", O_RDWR);
    }
}

// Standard error on a pipe gets an open description of the pipe of its own, non-blocking: a
// full pipe then refuses a write at once, and whoever shares the pipe (the front system, the
// rest of a shell pipeline) keeps blocking writes. Files, terminals and the null device never
// hold a write up for long and stay as they are.
void makeStandardErrorPipeNonBlocking() {
    struct stat status {};
    if (::fstat(STDERR_FILENO, &status) != 0 || !S_ISFIFO(status.st_mode))
        return;
    const int own = ::open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (own >= 0) {
        ::dup2(own, STDERR_FILENO);
        ::close(own);
        return;
    }
    // No reader left (the writes fail anyway), or no /proc: the shared description then.
    ::fcntl(STDERR_FILENO, F_SETFL, ::fcntl(STDERR_FILENO, F_GETFL) | O_NONBLOCK);
}

} // namespace

void prepareStandardHandles() {
    openClosedHandlesOnNullDevice();
    std::signal(SIGPIPE, SIG_IGN);
    makeStandardErrorPipeNonBlocking();
}

void writeStandardError(const QByteArray& line) {
    // One write: up to the pipe's atomic size (4096 bytes) a line goes whole or not at all.
    [[maybe_unused]] const ssize_t written =
        ::write(STDERR_FILENO, line.constData(), static_cast<std::size_t>(line.size()));
}
#endif
