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

// For a person at a shell; the front system only ever sends a job letter first.
constexpr char kUsage[] = R"(Usage: devodiv JOB[DATA]
       devodiv --help | -h | --version

Rewrites a store's membership card on the card reader/writer named in the
local store. The whole argument text is the job; its first character is the
job letter:

  wCODE  write the card of the member CODE: tracks, printed surface, eject
  r      read the card into the local store (kept in the device for the
         patterns E to Y, else handed back)
  x      read the card into the local store and hand it back
  o      eject the card
  e      erase the card

Options, each only as the whole argument text:
  -h, --help  show this text
  --version   show the program's version

Environment:
  DEVODIV_FRONT_ROOT  the front folder, holding devodiv/devodiv.mdb
                      (default /srv/front, c:\front on Windows)
  DEVODIV_HOME        the program folder, for devodiv.ini, Err.log and
                      jobs.jsonl (default: the program's own folder)
  DEVODIV_HEADLESS=1  no window and no display needed: status lines and
                      message boxes are written on standard error
)";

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
    // The options: their "-" is no job letter, so no front system sends one by mistake.
    if (argumentText == u"--version") {
        std::printf("devodiv %s\n", qPrintable(programVersion()));
        return process::ExitUnloaded;
    }
    if (argumentText == u"--help" || argumentText == u"-h") {
        std::fputs(kUsage, stdout);
        return process::ExitUnloaded;
    }
    ProcessState state;
    state.launch.CommandLine = argumentText;
    const auto clock = makeSystemClock();

    int qtArgc = 1;
    const ViewedApplication started =
        headless() ? startHeadless(qtArgc, argv) : startWindowed(qtArgc, argv);
    if (!started.view) {
        // Without a display or the window module there is nothing to show; the run's record
        // is still due.
        state.report.noteFailure(RunOutcome::StartUpFailed, started.failure);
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
    // Called with no argument at all and no window: a person at a shell, whom the note has
    // told why nothing runs. The run ends as one whose wait was cancelled.
    if (headless() && argumentText.isEmpty() && state.report.Outcome == RunOutcome::NoJob)
        platform.endProcess(process::ExitCancelled);
    // No job, or a job that could not open the port: the window waits for the cancel button.
    return QCoreApplication::exec();
}
