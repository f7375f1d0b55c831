#pragma once
// Everything the program shares between start-up, the card jobs and card content; the
// device link keeps its own. One instance lives for the whole process and is passed by
// reference; tests build their own. Names are the system's names, so each value can be
// traced to its role.

#include "card_content.h"
#include "store_session.h"
#include "write_request.h"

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

struct ProcessState : CardContent, StoreSession, WriteRequest {
    // Launch values
    QString CommandLine;
    QString CardTitle;
    // The cancel button is handing a card back before the process ends; further clicks
    // wait for it.
    bool CancelUnderWay = false;

    // Serial settings, applied once at start-up
    QString PortNumber;
    QString PortSettings;
    QString PortOption;

    // What the run tells the front system: the first failure of the job (none: all went
    // well so far), whether a read result was stored, and why the port could not be opened.
    std::optional<RunOutcome> Outcome;
    bool ResultStored = false;
    QString FailedPort;
    QString FailedPortReason;
};
