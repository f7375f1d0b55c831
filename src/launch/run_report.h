#pragma once
// What a run tells the front system about itself, as the jobs learn it.

#include <QString>
#include <optional>

// How a run ended, as the result record and the detailed exit status tell the front system.
enum class RunOutcome {
    Done,
    Failed,          // an error status, a failed read or write
    NoAnswer,        // the device did not answer
    PortUnavailable, // the port could not be opened
    StoreFailed,     // the local store could not be read or written
    Cancelled,
    NoJob,        // the argument text named no job
    StartUpFailed // start-up could not read the settings
};

struct RunReport {
    // The first failure of the job; none: all went well so far.
    std::optional<RunOutcome> Outcome;
    // A read result was stored for the front system.
    bool ResultStored = false;
    // Why the port could not be opened: its system name and the system's reason.
    QString FailedPort;
    QString FailedPortReason;

    // The run's outcome is this failure unless an earlier one was noted.
    void noteFailure(RunOutcome failure) {
        if (!Outcome)
            Outcome = failure;
    }
};
