#include "platform/interrupts.h"

#include <QCoreApplication>
#include <array>
#include <utility>

#ifdef Q_OS_WIN
#include <atomic>
#include <windows.h>
#else
#include <QPointer>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

constexpr std::size_t kInterrupts = 2;

constexpr std::size_t indexOf(Interrupt interrupt) {
    return static_cast<std::size_t>(interrupt);
}

// The listeners' handlers, touched on the event loop's thread only.
std::array<std::function<void()>, kInterrupts> handlers;

void deliver(Interrupt interrupt) {
    // A copy: the handler may end its own listener, or wait nested and take the next one.
    if (const std::function<void()> handler = handlers[indexOf(interrupt)])
        handler();
}

#ifdef Q_OS_WIN
std::array<std::atomic<bool>, kInterrupts> listening{};

// Runs on a thread of its own that the console starts for the event.
BOOL WINAPI onConsoleControl(DWORD event) {
    Interrupt interrupt;
    switch (event) {
    case CTRL_C_EVENT:
        interrupt = Interrupt::Cancel;
        break;
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        interrupt = Interrupt::Terminate;
        break;
    default:
        return FALSE;
    }
    if (!listening[indexOf(interrupt)])
        return FALSE;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [interrupt] { deliver(interrupt); }, Qt::QueuedConnection);
    // The system ends the process as soon as this returns from a closed console: hold it for the
    // few seconds the system allows, so the job can hand the card back and end on its own.
    if (event == CTRL_CLOSE_EVENT)
        Sleep(INFINITE);
    return TRUE;
}

// A windowed program is not attached to the console of the program that started it, so
// Ctrl+C, Ctrl+Break and closing that console would never reach it: it joins that console
// first. Started by a windowed front system there is none to join, which changes nothing.
bool registerConsoleControl() {
    AttachConsole(ATTACH_PARENT_PROCESS);
    return SetConsoleCtrlHandler(onConsoleControl, TRUE) != 0;
}

void startListening(Interrupt interrupt) {
    static const bool registered = registerConsoleControl();
    (void)registered;
    listening[indexOf(interrupt)] = true;
}

void stopListening(Interrupt interrupt) {
    listening[indexOf(interrupt)] = false;
}
#else
struct SignalRoute {
    int signal;
    Interrupt interrupt;
    // The terminal or session that started the run has closed. Left to its default, the
    // process would die with a card half printed inside and the port's lock file left behind.
    bool hangup;
};

constexpr SignalRoute kSignalRoutes[] = {
    {SIGINT, Interrupt::Cancel, false},
    {SIGTERM, Interrupt::Terminate, false},
    {SIGHUP, Interrupt::Terminate, true},
};

// A terminal closes once, yet its hangup comes twice, from the system and from the shell in it
// passing its own on to its job; a second delivery would be taken as asking again, which ends
// the run at once, with the card still inside.
bool hungUp = false;

// The signal handler only writes the signal's number on a pipe, which the event loop watches.
std::array<int, 2> signalPipe{-1, -1};

extern "C" void onSignal(int signal) {
    const int savedErrno = errno;
    const auto byte = static_cast<char>(signal);
    // Non-blocking: a flood of signals that fills the pipe loses only repeats.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

void readSignals() {
    char arrived[16];
    const ssize_t count = ::read(signalPipe[0], arrived, sizeof arrived);
    for (ssize_t i = 0; i < count; ++i)
        for (const SignalRoute& route : kSignalRoutes)
            if (arrived[i] == route.signal && !(route.hangup && std::exchange(hungUp, true)))
                deliver(route.interrupt);
}

bool openSignalPipe() {
    static const bool opened = [] {
        if (::pipe(signalPipe.data()) != 0)
            return false;
        for (const int end : signalPipe) {
            ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
            ::fcntl(end, F_SETFD, FD_CLOEXEC);
        }
        return true;
    }();
    return opened;
}

// One watcher for the application that runs now.
void watchSignalPipe() {
    static QPointer<QSocketNotifier> notifier;
    if (notifier)
        return;
    notifier =
        new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, readSignals);
}

using SignalHandler = void (*)(int);

SignalHandler currentHandler(int signal) {
    struct sigaction action {};
    sigaction(signal, nullptr, &action);
    return action.sa_handler;
}

void setSignalHandler(int signal, SignalHandler handler) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}

void startListening(Interrupt interrupt) {
    if (!openSignalPipe())
        return;
    watchSignalPipe();
    for (const SignalRoute& route : kSignalRoutes) {
        if (route.interrupt != interrupt)
            continue;
        // Whoever started the run ignoring its hangup (nohup) asked it to outlive the terminal.
        if (route.hangup && currentHandler(route.signal) == SIG_IGN)
            continue;
        setSignalHandler(route.signal, onSignal);
    }
}

void stopListening(Interrupt interrupt) {
    for (const SignalRoute& route : kSignalRoutes)
        if (route.interrupt == interrupt && currentHandler(route.signal) == onSignal)
            setSignalHandler(route.signal, SIG_DFL);
}
#endif

} // namespace

InterruptListener::InterruptListener(Interrupt interrupt, std::function<void()> handler)
    : interrupt_(interrupt) {
    handlers[indexOf(interrupt)] = std::move(handler);
    startListening(interrupt);
}

InterruptListener::~InterruptListener() {
    stopListening(interrupt_);
    handlers[indexOf(interrupt_)] = nullptr;
}
