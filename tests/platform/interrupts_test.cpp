// SIGINT, and SIGTERM or SIGHUP, reach their own listener, on the event loop rather than inside
// the signal handler, and the signal's default is back once the listener is gone. A hangup
// reaches it once, and not at all when whoever started the run ignores it (nohup).

#include "platform/interrupts.h"
#include "qt_application.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// Runs the event loop until `done` holds, for at most a second.
template <typename Done> bool runEventsUntil(Done done) {
    const QDeadlineTimer deadline(1000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return done();
}

void (*currentHandler(int signal))(int) {
    struct sigaction action {};
    sigaction(signal, nullptr, &action);
    return action.sa_handler;
}

TEST(Interrupts, ReachTheirOwnListenerOnTheEventLoop) {
    EnsureQtApplication();
    int cancels = 0;
    int terminations = 0;
    {
        const InterruptListener cancel(Interrupt::Cancel, [&] { ++cancels; });
        const InterruptListener terminate(Interrupt::Terminate, [&] { ++terminations; });

        std::raise(SIGTERM);
        std::raise(SIGTERM);
        EXPECT_EQ(terminations, 0) << "handled inside the signal handler";
        EXPECT_TRUE(runEventsUntil([&] { return terminations == 2; })) << terminations;
        EXPECT_EQ(cancels, 0);

        std::raise(SIGINT);
        EXPECT_TRUE(runEventsUntil([&] { return cancels == 1; }));
        EXPECT_EQ(terminations, 2);

        // The terminal that started the run has closed; the shell in it passes its own hangup
        // on as well, and that is the same request.
        std::raise(SIGHUP);
        EXPECT_TRUE(runEventsUntil([&] { return terminations == 3; })) << terminations;
        std::raise(SIGHUP);
        std::raise(SIGTERM);
        EXPECT_TRUE(runEventsUntil([&] { return terminations >= 4; }));
        EXPECT_EQ(terminations, 4) << "the second hangup was delivered";
        EXPECT_EQ(cancels, 1);
    }
    EXPECT_EQ(currentHandler(SIGINT), SIG_DFL);
    EXPECT_EQ(currentHandler(SIGTERM), SIG_DFL);
    EXPECT_EQ(currentHandler(SIGHUP), SIG_DFL);
}

TEST(Interrupts, LeaveAnIgnoredHangupIgnored) {
    EnsureQtApplication();
    std::signal(SIGHUP, SIG_IGN);
    int terminations = 0;
    {
        const InterruptListener terminate(Interrupt::Terminate, [&] { ++terminations; });
        std::raise(SIGHUP);
        std::raise(SIGTERM);
        EXPECT_TRUE(runEventsUntil([&] { return terminations >= 1; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(terminations, 1) << "the ignored SIGHUP was delivered";
    }
    EXPECT_EQ(currentHandler(SIGHUP), SIG_IGN);
    EXPECT_EQ(currentHandler(SIGTERM), SIG_DFL);
    std::signal(SIGHUP, SIG_DFL);
}

} // namespace
