/*
 * Turns the end of a run into its record. FinishRun settles the outcome from the report and the
 * plain exit status, then builds a RunSummary with passwords masked. It appends the summary as one
 * JSON line to jobs.jsonl in the program folder and sends a key=value line to the system log
 * unless devodiv.ini turns that off. It then returns the exit status. The kOutcomes table gives
 * each outcome its record name, detailed status and log severity, so a new RunOutcome needs a row
 * there.
 */
#include "launch/run_record.h"

#include "platform/private_profile.h"
#include "platform/process_exit.h"
#include "platform/record_file.h"
#include "platform/standard_handles.h"
#include "platform/version.h"
#include "storedb/secrets.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <array>
#include <cstdlib>

namespace {

const QString kRecordFile = QStringLiteral("jobs.jsonl");
const QString kSettingsFile = QStringLiteral("devodiv.ini");
const QString kDetailedStatuses = QStringLiteral("detailed");

const QString kSystemLogOff = QStringLiteral("off");

struct OutcomeEntry {
    RunOutcome outcome;
    const char* name;
    int detailedStatus;
    LogSeverity severity;
};

constexpr std::array<OutcomeEntry, 9> kOutcomes = {{
    {RunOutcome::Done, "done", 0, LogSeverity::Info},
    {RunOutcome::Cancelled, "cancelled", 1, LogSeverity::Notice},
    // only the cancel button ends a run without a job
    {RunOutcome::NoJob, "no-job", 1, LogSeverity::Notice},
    {RunOutcome::StartUpFailed, "start-up-failed", 2, LogSeverity::Error},
    {RunOutcome::Failed, "failed", 3, LogSeverity::Error},
    {RunOutcome::NoAnswer, "no-answer", 3, LogSeverity::Error},
    {RunOutcome::DeviceLost, "device-lost", 3, LogSeverity::Error},
    {RunOutcome::PortUnavailable, "port-unavailable", 4, LogSeverity::Error},
    {RunOutcome::StoreFailed, "store-failed", 5, LogSeverity::Error},
}};

// This is a linear search. An outcome with no row falls back to the first row, so it would be
// recorded as done, with detailed status 0 and Info severity.
const OutcomeEntry& entryOf(RunOutcome outcome) {
    for (const OutcomeEntry& entry : kOutcomes)
        if (entry.outcome == outcome)
            return entry;
    return kOutcomes.front();
}

// ISO 8601 with the offset written out, also for UTC.
QString timeText(const QDateTime& now) {
    // For UTC+9 the offset is 32400 s, which is 540 minutes and gives "+09:00". An offset of
    // -12600 gives 210 minutes, "-03:30". UTC gives "+00:00", never "Z".
    const int offset = now.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + (offset < 0 ? u'-' : u'+') +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// The job letter as the record names it: the command line's first character, whole also
// outside the BMP (half a surrogate pair is no character a strict reader of the record takes).
QString jobLetterOf(const QString& commandLine) {
    // Two UTF-16 units always hold one whole character. An empty command line gives an empty list
    // and an empty job.
    const QList<uint> characters = commandLine.left(2).toUcs4();
    if (characters.isEmpty())
        return {};
    const char32_t first = characters.front();
    return QString::fromUcs4(&first, 1);
}

QString resultSetting(const Locations& locations, const QString& key) {
    return profile::readString(locations.program(kSettingsFile), QStringLiteral("Result"), key, {});
}

// Only ExitStatus=detailed, in any case, turns the detailed statuses on. A missing key reads as
// empty and keeps the plain status.
bool detailedStatuses(const Locations& locations) {
    return resultSetting(locations, QStringLiteral("ExitStatus"))
               .compare(kDetailedStatuses, Qt::CaseInsensitive) == 0;
}

QString outcomeName(RunOutcome outcome) {
    return QString::fromLatin1(entryOf(outcome).name);
}

// A character that may end a line where the log is read: CR, LF and the other controls, and
// the Unicode line and paragraph separators.
bool breaksLines(QChar c) {
    switch (c.category()) {
    case QChar::Other_Control:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

// A field's value as the log line carries it (see SystemLogEntryOf).
QString logValue(const QString& value) {
    static const QString kQuoted = QStringLiteral(" \"=\\");
    // An empty value starts out quoted, so a key is never followed by nothing: empty statuses are
    // written as statuses="".
    bool quoted = value.isEmpty();
    QString written;
    for (const QChar c : value) {
        if (c == u'\n')
            written += QStringLiteral("\\n");
        else if (c == u'\r')
            written += QStringLiteral("\\r");
        else if (breaksLines(c))
            written += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else if (c == u'"' || c == u'\\')
            written += QString(u'\\') + c;
        else
            written += c;
        // Quoting is decided over the whole value, so a single escaped or special character
        // anywhere quotes all of it.
        quoted = quoted || kQuoted.contains(c) || breaksLines(c);
    }
    return quoted ? u'"' + written + u'"' : written;
}

} // namespace

RunOutcome FinalOutcome(const RunReport& report, int plainStatus) {
    switch (plainStatus) {
    case process::ExitStartupFailed:
        return RunOutcome::StartUpFailed;
    case process::ExitCancelled:
        // A cancel keeps a port failure or a missing job as the outcome. Any other noted failure,
        // for example StoreFailed, is recorded as Cancelled.
        if (report.Outcome == RunOutcome::PortUnavailable || report.Outcome == RunOutcome::NoJob)
            return *report.Outcome;
        return RunOutcome::Cancelled;
    default:
        // Other plain statuses take the first failure the job noted, or Done when none was noted.
        return report.Outcome.value_or(RunOutcome::Done);
    }
}

int ExitStatusOf(RunOutcome outcome, int plainStatus, bool detailed) {
    // With detailed statuses off, the plain status passes through unchanged. With them on,
    // PortUnavailable gives 4 whatever the plain status was.
    return detailed ? entryOf(outcome).detailedStatus : plainStatus;
}

RunSummary SummaryOf(const ProcessState& s, RunOutcome outcome, const DeviceReport& device,
                     const QStringList& boxes, const Locations& locations) {
    RunSummary run;
    run.outcome = outcome;
    run.job = jobLetterOf(s.launch.CommandLine);
    run.pattern = s.card.LayoutPattern;
    run.statuses = device.statuses;
    for (const QString& box : boxes)
        run.boxes << MaskPasswords(locations, box);
    run.stored = s.report.ResultStored;
    run.cardInside = device.cardInside;
    // The port is set only for a port failure, so the record and the log line carry no port key
    // otherwise.
    if (outcome == RunOutcome::PortUnavailable)
        run.port = s.report.FailedPort;
    // A driver's or the system's words may quote a connection text.
    if (s.report.Outcome == outcome && !s.report.FailureReason.isEmpty())
        run.reason = MaskPasswords(locations, s.report.FailureReason);
    return run;
}

QByteArray RunRecordLine(const RunSummary& run, const QDateTime& now) {
    QJsonObject record{
        {QStringLiteral("time"), timeText(now)},
        {QStringLiteral("version"), programVersion()},
        {QStringLiteral("job"), run.job},
        {QStringLiteral("pattern"), run.pattern},
        {QStringLiteral("outcome"), outcomeName(run.outcome)},
        {QStringLiteral("statuses"), QJsonArray::fromStringList(run.statuses)},
        {QStringLiteral("boxes"), QJsonArray::fromStringList(run.boxes)},
        {QStringLiteral("stored"), run.stored},
        {QStringLiteral("card_inside"), run.cardInside},
    };
    if (run.port)
        record.insert(QStringLiteral("port"), *run.port);
    if (run.reason)
        record.insert(QStringLiteral("reason"), *run.reason);
    // Compact JSON holds no raw line breaks, so with the added newline each run takes exactly one
    // line of the file.
    return QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
}

SystemLogEntry SystemLogEntryOf(const RunSummary& run) {
    QStringList fields{
        QStringLiteral("outcome=") + logValue(outcomeName(run.outcome)),
        QStringLiteral("job=") + logValue(run.job),
        QStringLiteral("pattern=") + logValue(run.pattern),
        QStringLiteral("statuses=") + logValue(run.statuses.join(u',')),
    };
    if (run.port)
        fields << QStringLiteral("port=") + logValue(*run.port);
    if (run.reason)
        fields << QStringLiteral("reason=") + logValue(*run.reason);
    // Fields are joined by single blanks. logValue quotes any value that contains a blank, so an
    // unquoted blank always separates two fields.
    return {entryOf(run.outcome).severity, fields.join(u' ')};
}

bool SystemLogWanted(const Locations& locations) {
    // Only SystemLog=off, in any case, silences the log line. A missing setting keeps it on.
    return resultSetting(locations, QStringLiteral("SystemLog"))
               .compare(kSystemLogOff, Qt::CaseInsensitive) != 0;
}

int FinishRun(const ProcessState& s, const DeviceReport& device, const Locations& locations,
              const Clock& clock, const QStringList& boxes, int plainStatus) {
    const RunOutcome outcome = FinalOutcome(s.report, plainStatus);
    const RunSummary run = SummaryOf(s, outcome, device, boxes, locations);
    const QString path = locations.program(kRecordFile);
    // A failed append only writes the path and the reason to standard error. The log line and the
    // exit status still follow.
    if (const AppendResult written = appendRecord(path, RunRecordLine(run, clock.now())); !written)
        writeStandardError(QStringLiteral("devodiv: cannot write %1: %2\n")
                               .arg(QDir::toNativeSeparators(path), written.reason)
                               .toUtf8());
    if (SystemLogWanted(locations)) {
        const SystemLogEntry entry = SystemLogEntryOf(run);
        writeSystemLog(entry.severity, entry.line);
    }
    return ExitStatusOf(outcome, plainStatus, detailedStatuses(locations));
}
