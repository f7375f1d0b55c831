#pragma once
// What a run tells the front system about itself, as the jobs learn it.

#include <QString>
#include <optional>

// How a run ended, as the result record and the detailed exit status tell the front system.
enum class RunOutcome {
    Done,
    Failed,          // an error status, a failed read or write
    NoAnswer,        // the device did not answer
    DeviceLost,      // the line reported the device gone (an adapter pulled)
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
    // The port that could not be opened, by its system name.
    QString FailedPort;
    // Why the outcome's failure happened, where the system or the line tells: the system's
    // words for a port that could not be opened or a line that was lost, the command the
    // device did not answer.
    QString FailureReason;

    // The run's outcome is this failure unless an earlier one was noted.
    void noteFailure(RunOutcome failure, const QString& reason = {}) {
        if (Outcome)
            return;
        Outcome = failure;
        FailureReason = reason;
    }
};
