#pragma once
// Everything the program shares between start-up, the device link and card content.
// One instance lives for the whole process and is passed by reference; tests build
// their own. Names are the system's names, so each value can be traced to its role.

#include "card_content.h"
#include "control_bytes.h"
#include "store_session.h"
#include "write_request.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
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

    // Device link
    QByteArray TxFrame;
    QByteArray RxFrame;
    QByteArray RxChar;
    int16_t RxState = 0;
    int16_t CommEventCode = 0;
    int16_t TimedOut = 0;
    int16_t AbortFlag = 0;
    QString StatusCode;
    int16_t ResponseClass = 0;
    QString CardHeld;
    QString ReadTrack1, ReadTrack2, ReadTrack3;
    // A card is in the device: taken in by an intake answered done, until an eject is
    // answered done. Cancelling hands such a card back before the process ends.
    bool CardInside = false;
    // Every status the device answered other than success, in order (a run of one status
    // repeated, as while the device refuses an intake that has no card yet, counts once).
    QStringList DeviceStatuses;

    // What the run tells the front system: the first failure of the job (none: all went
    // well so far), whether a read result was stored, and why the port could not be opened.
    std::optional<RunOutcome> Outcome;
    bool ResultStored = false;
    QString FailedPort;
    QString FailedPortReason;
};
