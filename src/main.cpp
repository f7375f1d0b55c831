// devodiv: rewrites a store's membership card for the front-desk system, which starts it
// with a job letter and waits for it to end.

#include "device/device_link.h"
#include "launch/box_recorder.h"
#include "launch/run_record.h"
#include "launch/startup.h"
#include "platform/argument_text.h"
#include "platform/interrupts.h"
#include "platform/process_exit.h"
#include "platform/standard_handles.h"
#include "platform/status_window.h"
#include "platform/version.h"
#include "storedb/network.h"
#include "storedb/secrets.h"

#include <QCoreApplication>
#include <cstdio>

namespace {
bool headless() {
    return qEnvironmentVariable("DEVODIV_HEADLESS") == u"1";
}
} // namespace

int main(int argc, char* argv[]) {
#ifdef Q_CC_MINGW
    // mingw-w64 frees a thread's thread_local storage before running its destructors, and
    // Qt's regular expressions keep their JIT stack there: a store database call that ran on
    // its own thread (loading the SQL drivers matches file names) would end in a use after
    // free. Without the JIT they keep nothing there.
    qputenv("QT_ENABLE_REGEXP_JIT", "0");
#endif
    prepareStandardHandles();
    // Taken before Qt sees the arguments: Qt would strip some of them.
    const QString argumentText = processArgumentText(argc, argv);
    // The one option: its "-" is no job letter, so no front system sends it by mistake.
    if (argumentText == u"--version") {
        std::printf("devodiv %s\n", qPrintable(programVersion()));
        return process::ExitUnloaded;
    }
    ProcessState state;
    state.launch.CommandLine = argumentText;
    const auto clock = makeSystemClock();

    int qtArgc = 1;
    const ViewedApplication started =
        headless() ? startHeadless(qtArgc, argv) : startWindowed(qtArgc, argv);
    if (!started.view) {
        // Without the window module there is nothing to show; the run's record is still due.
        const QCoreApplication bare(qtArgc, argv);
        return FinishRun(state, {}, Locations::fromEnvironment(), *clock, {},
                         process::ExitStartupFailed);
    }
    const Locations locations = Locations::fromEnvironment();
    StatusView& view = *started.view;
    // The front system ending the run (SIGTERM; Ctrl+Break on Windows).
    const InterruptListener termination(Interrupt::Terminate, [&view] {
        if (view.onTerminate)
            view.onTerminate();
        else
            process::end(process::ExitCancelled);
    });
    const auto serial = makeQtSerialLink();
    const auto pump = makeQtEventPump();
    const auto timer = makeQtTimer();
    const auto dialTimer = makeQtTimer();
    const auto waitTimer = makeQtTimer();
    const auto tcp = makeQtTcpProbe();
    const auto databases = makeSqlDatabaseOpener(*clock, kLockWait, kLoginTimeout,
                                                 [&locations] { return QueryTimeout(locations); });
    process::addCleanup([&serial] { serial->close(); });

    // Every box shown goes into the run's result record.
    BoxRecorder recorder(view);
    // From here on the serial link's bytes and the response timer's ticks go to the link.
    DeviceLink link(*serial, *timer, *pump, recorder);
    Platform platform{recorder,
                      *serial,
                      *pump,
                      *timer,
                      *dialTimer,
                      *waitTimer,
                      *tcp,
                      *databases,
                      *clock,
                      locations,
                      [&](int status) {
                          process::end(FinishRun(state, {link.DeviceStatuses(), link.CardInside()},
                                                 locations, *clock, recorder.boxes(), status));
                      },
                      makeDialUp};
    const JobTable jobs = BuiltJobs();
    view.onCancel = [&] { CancelClick(state, link, platform, jobs); };
    // The front system's terminate request is a click, also when pattern U hides the button.
    view.onTerminate = [&] { CancelClick(state, link, platform, jobs); };
    dialTimer->onTick = [&] { DialTimerTick(state.store); };

    Main(state, link, platform, jobs, argumentText);
    // A job that could not open the port leaves the window for the clerk to read and cancel;
    // with none shown nobody could, and the run ends as a write job's does.
    if (view.unloaded() || (headless() && state.report.Outcome == RunOutcome::PortUnavailable))
        platform.endProcess(process::ExitUnloaded);
    // No job, or a job that could not open the port: the window waits for the cancel button.
    return QCoreApplication::exec();
}
