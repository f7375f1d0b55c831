#pragma once
// What a run tells the front system besides the local store: one JSON line in jobs.jsonl in
// the program folder, written however the run ends, and the exit status; and what it tells
// the machine's administrator: one line in the system log.

#include "launch/process_state.h"
#include "platform/platform.h"
#include "platform/system_log.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringList>
#include <optional>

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

// What the record and the system log line tell of a run: its outcome and the texts that
// name it, every password of the settings masked in the texts that may quote one.
struct RunSummary {
    RunOutcome outcome = RunOutcome::Done;
    QString job;     // the command line's first character, whole
    QString pattern; // the layout pattern the job loaded
    // The statuses the device answered other than success, in order.
    QStringList statuses;
    QStringList boxes;
    bool stored = false;
    bool cardInside = false;
    std::optional<QString> port;   // for a port failure, the port's system name
    std::optional<QString> reason; // why the outcome's failure happened, where that is known
};

RunSummary SummaryOf(const ProcessState& s, RunOutcome outcome, const DeviceReport& device,
                     const QStringList& boxes, const Locations& locations);

// The record as one line of JSON: time, the program's version, job, pattern, outcome, the
// statuses the device answered other than success, boxes, stored, whether a card may be left
// in the device, for a port failure the port, and the reason where the failure has one.
QByteArray RunRecordLine(const RunSummary& run, const QDateTime& now);

// The run in one line for the system log, by how much its outcome matters:
//   outcome=port-unavailable job=w pattern=E statuses="" port=/dev/ttyUSB0 reason="..."
// Each field is key=value, the statuses joined by commas; an empty value, or one with a
// blank, a quote, an equals sign or a backslash, is quoted, and any character that could end the
// line (CR, LF, other controls, the Unicode line and paragraph separators) is written as an escape,
// so that no text a device or a setting gives can split the line or forge another.
struct SystemLogEntry {
    LogSeverity severity;
    QString line;
};
SystemLogEntry SystemLogEntryOf(const RunSummary& run);

// Whether the run's line goes to the system log: unless [Result] SystemLog=off in
// devodiv.ini.
bool SystemLogWanted(const Locations& locations);

// Appends the record of the run to jobs.jsonl, sends its line to the system log (unless the
// setting turns it off) and gives the exit status the process ends with, by [Result]
// ExitStatus of devodiv.ini. A record that cannot be written is told on standard error; the
// run's status stands.
int FinishRun(const ProcessState& s, const DeviceReport& device, const Locations& locations,
              const Clock& clock, const QStringList& boxes, int plainStatus);
