#include "platform/standard_handles.h"

#ifdef Q_OS_WIN
#include <cstdio>
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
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

// Standard error on a pipe or a terminal gets an open description of its own, non-blocking: a
// full pipe, or a terminal whose output is stopped (Ctrl+S) or not read, then refuses a write at
// once, and whoever shares it (the front system, the rest of a shell pipeline, the shell in the
// terminal) keeps blocking writes. Files and the null device never hold a write up for long, and
// a terminal that has hung up fails every write at once: they stay as they are. A socket cannot be
// opened again: each write to it is made non-blocking instead (writeStandardError).
void makeStandardErrorNonBlocking() {
    struct stat status {};
    if (::fstat(STDERR_FILENO, &status) != 0)
        return;
    const bool pipe = S_ISFIFO(status.st_mode);
    if (!pipe && !::isatty(STDERR_FILENO))
        return;
    const int own = ::open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (own >= 0) {
        ::dup2(own, STDERR_FILENO);
        ::close(own);
        return;
    }
    // No reader left (the writes fail anyway), or no /proc: the shared description of a pipe
    // then. A terminal's stays blocking: the shell in it would take a refused read for its end.
    if (pipe)
        ::fcntl(STDERR_FILENO, F_SETFL, ::fcntl(STDERR_FILENO, F_GETFL) | O_NONBLOCK);
}

} // namespace

void prepareStandardHandles() {
    openClosedHandlesOnNullDevice();
    std::signal(SIGPIPE, SIG_IGN);
    makeStandardErrorNonBlocking();
}

void writeStandardError(const QByteArray& line) {
    const auto size = static_cast<std::size_t>(line.size());
    // A socket's description is shared with whoever handed it over: only this send does not
    // wait, and a reader that has gone fails it without a signal.
    if (::send(STDERR_FILENO, line.constData(), size, MSG_DONTWAIT | MSG_NOSIGNAL) >= 0 ||
        errno != ENOTSOCK)
        return;
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.constData(), size);
}
#endif
