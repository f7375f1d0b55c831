// devodiv: rewrites a store's membership card for the front-desk system, which starts it
// with a job letter and waits for it to end.

#include "argument_text.h"
#include "network.h"
#include "process_exit.h"
#include "receive.h"
#include "startup.h"
#include "status_window.h"

#include <QCoreApplication>

namespace {
bool headless() {
    return qEnvironmentVariable("DEVODIV_HEADLESS") == u"1";
}
} // namespace

int main(int argc, char* argv[]) {
    // Taken before Qt sees the arguments: Qt would strip some of them.
    const QString argumentText = processArgumentText(argc, argv);

    int qtArgc = 1;
    const ViewedApplication started =
        headless() ? startHeadless(qtArgc, argv) : startWindowed(qtArgc, argv);
    if (!started.view)
        return process::ExitStartupFailed;
    StatusView& view = *started.view;
    const auto serial = makeQtSerialLink();
    const auto pump = makeQtEventPump();
    const auto timer = makeQtTimer();
    const auto dialTimer = makeQtTimer();
    const auto waitTimer = makeQtTimer();
    const auto tcp = makeQtTcpProbe();
    const auto clock = makeSystemClock();
    const auto databases = makeSqlDatabaseOpener(*clock);
    process::addCleanup([&serial] { serial->close(); });

    Platform platform{view,
                      *serial,
                      *pump,
                      *timer,
                      *dialTimer,
                      *waitTimer,
                      *tcp,
                      *databases,
                      *clock,
                      Locations::fromEnvironment(),
                      [](int status) { process::end(status); },
                      makeDialUp};
    ProcessState state;
    const JobTable jobs = BuiltJobs();
    view.onCancel = [&] { CancelClick(state, platform, jobs); };
    timer->onTick = [&] { TimerTick(state, platform); };
    dialTimer->onTick = [&] { DialTimerTick(state); };
    serial->onEvent = [&](int code, char byte) { OnComm(state, code, byte); };

    Main(state, platform, jobs, argumentText);
    if (view.unloaded())
        process::end(process::ExitUnloaded);
    // No job, or a job that could not open the port: the window waits for the cancel button.
    return QCoreApplication::exec();
}
