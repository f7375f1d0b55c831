#pragma once
// Requests from outside the program to stop what it is doing: Ctrl+C from whoever started it,
// and the front system, the system or a closing terminal ending the process. Each reaches the
// program on the event loop, like a click, never inside a signal handler or the console's control
// thread, so a job can answer it as it answers the cancel button (a card inside ejected first).

#include <functional>

enum class Interrupt {
    Cancel,    // SIGINT; Ctrl+C on a console
    Terminate, // SIGTERM, or SIGHUP: the terminal or session that started the run closed;
               // Ctrl+Break on a console, or the console window closed
};

// While it lives, the interrupt calls `handler` on the event loop of the Qt application, which
// must exist when the listener is made; the interrupt's default (ending the process) is back
// once it is gone. One listener for each interrupt at a time. A run started with SIGHUP ignored
// (nohup: "outlive the terminal") keeps ignoring it.
class InterruptListener {
public:
    InterruptListener(Interrupt interrupt, std::function<void()> handler);
    ~InterruptListener();
    InterruptListener(const InterruptListener&) = delete;
    InterruptListener& operator=(const InterruptListener&) = delete;

private:
    Interrupt interrupt_;
};
