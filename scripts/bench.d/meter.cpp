// The bench's launcher: runs a program and reports on file descriptor REPORT_FD, one
// "name value" line each, the program's process id ("pid"), the wall-clock time just before
// its exec and at its end ("exec_ns", "end_ns", CLOCK_REALTIME), its CPU time ("cpu_us",
// user and system) and its peak resident set ("peak_kb"). Ends with the program's exit
// code, or 128 + the signal that ended it.
//
// The peak has to come from a parent as small as this one: a process's high-water mark
// survives its exec, so a child forked by the bench's Python would be charged with the
// interpreter's pages it held at the fork. /proc's VmHWM would do too, but it is gone the
// moment the program ends, and the peak may come at its very end.
//   meter REPORT_FD PROGRAM [ARGUMENT...]

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

long long wallClockNs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

long long microseconds(const timeval& time) {
    return time.tv_sec * 1'000'000LL + time.tv_usec;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 3)
        return 2;
    const int report = std::atoi(argv[1]);
    // The program is measured as the front system starts it: without the report open.
    if (fcntl(report, F_SETFD, FD_CLOEXEC) != 0)
        return 2;
    const pid_t pid = fork();
    if (pid < 0)
        return 2;
    if (pid == 0) {
        dprintf(report, "exec_ns %lld\n", wallClockNs());
        execv(argv[2], argv + 2);
        _exit(127);
    }
    dprintf(report, "pid %d\n", static_cast<int>(pid));
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return 2;
    dprintf(report, "end_ns %lld\ncpu_us %lld\npeak_kb %ld\n", wallClockNs(),
            microseconds(usage.ru_utime) + microseconds(usage.ru_stime), usage.ru_maxrss);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
