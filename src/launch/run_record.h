#pragma once
// What a run tells the front system besides the local store: one JSON line in jobs.jsonl in
// the program folder, written however the run ends, and the exit status.

#include "launch/process_state.h"
#include "platform/platform.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringList>

// The outcome of a run that ends with this plain exit status (process::Exit...): a cancel
// after a port failure or with no job stays what it was; the first failure of a finished job
// is its outcome.
RunOutcome FinalOutcome(const RunReport& report, int plainStatus);

// The plain statuses stay 0, 1 and 2; the detailed ones tell the outcome apart.
int ExitStatusOf(RunOutcome outcome, int plainStatus, bool detailed);

// What the device link knows at the end of the run.
struct DeviceReport {
    // The statuses the device answered other than success, in order.
    QStringList statuses;
    // A card taken in was not handed back as far as the device said.
    bool cardInside = false;
};

// The record as one line of JSON: time, the program's version, job, pattern, outcome, the
// statuses the device answered other than success, boxes, stored, whether a card may be left
// in the device, for a port failure the port, and the reason where the failure has one.
QByteArray RunRecordLine(const ProcessState& s, RunOutcome outcome, const DeviceReport& device,
                         const QStringList& boxes, const QDateTime& now);

// Appends the record of the run to jobs.jsonl (passwords masked in the boxes) and gives the
// exit status the process ends with, by [Result] ExitStatus of devodiv.ini. A record that
// cannot be written is told on standard error; the run's status stands.
int FinishRun(const ProcessState& s, const DeviceReport& device, const Locations& locations,
              const Clock& clock, const QStringList& boxes, int plainStatus);
