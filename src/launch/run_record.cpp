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

struct OutcomeEntry {
    RunOutcome outcome;
    const char* name;
    int detailedStatus;
};

constexpr std::array<OutcomeEntry, 9> kOutcomes = {{
    {RunOutcome::Done, "done", 0},
    {RunOutcome::Cancelled, "cancelled", 1},
    {RunOutcome::NoJob, "no-job", 1}, // only the cancel button ends a run without a job
    {RunOutcome::StartUpFailed, "start-up-failed", 2},
    {RunOutcome::Failed, "failed", 3},
    {RunOutcome::NoAnswer, "no-answer", 3},
    {RunOutcome::DeviceLost, "device-lost", 3},
    {RunOutcome::PortUnavailable, "port-unavailable", 4},
    {RunOutcome::StoreFailed, "store-failed", 5},
}};

const OutcomeEntry& entryOf(RunOutcome outcome) {
    for (const OutcomeEntry& entry : kOutcomes)
        if (entry.outcome == outcome)
            return entry;
    return kOutcomes.front();
}

// ISO 8601 with the offset written out, also for UTC.
QString timeText(const QDateTime& now) {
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
    const QList<uint> characters = commandLine.left(2).toUcs4();
    if (characters.isEmpty())
        return {};
    const char32_t first = characters.front();
    return QString::fromUcs4(&first, 1);
}

bool detailedStatuses(const Locations& locations) {
    return profile::readString(locations.program(kSettingsFile), QStringLiteral("Result"),
                               QStringLiteral("ExitStatus"), {})
               .compare(kDetailedStatuses, Qt::CaseInsensitive) == 0;
}

} // namespace

RunOutcome FinalOutcome(const RunReport& report, int plainStatus) {
    switch (plainStatus) {
    case process::ExitStartupFailed:
        return RunOutcome::StartUpFailed;
    case process::ExitCancelled:
        if (report.Outcome == RunOutcome::PortUnavailable || report.Outcome == RunOutcome::NoJob)
            return *report.Outcome;
        return RunOutcome::Cancelled;
    default:
        return report.Outcome.value_or(RunOutcome::Done);
    }
}

int ExitStatusOf(RunOutcome outcome, int plainStatus, bool detailed) {
    return detailed ? entryOf(outcome).detailedStatus : plainStatus;
}

QByteArray RunRecordLine(const ProcessState& s, RunOutcome outcome, const DeviceReport& device,
                         const QStringList& boxes, const QDateTime& now) {
    QJsonObject record{
        {QStringLiteral("time"), timeText(now)},
        {QStringLiteral("version"), programVersion()},
        {QStringLiteral("job"), jobLetterOf(s.launch.CommandLine)},
        {QStringLiteral("pattern"), s.card.LayoutPattern},
        {QStringLiteral("outcome"), QString::fromLatin1(entryOf(outcome).name)},
        {QStringLiteral("statuses"), QJsonArray::fromStringList(device.statuses)},
        {QStringLiteral("boxes"), QJsonArray::fromStringList(boxes)},
        {QStringLiteral("stored"), s.report.ResultStored},
        {QStringLiteral("card_inside"), device.cardInside},
    };
    if (outcome == RunOutcome::PortUnavailable)
        record.insert(QStringLiteral("port"), s.report.FailedPort);
    if (s.report.Outcome == outcome && !s.report.FailureReason.isEmpty())
        record.insert(QStringLiteral("reason"), s.report.FailureReason);
    return QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
}

int FinishRun(const ProcessState& s, const DeviceReport& device, const Locations& locations,
              const Clock& clock, const QStringList& boxes, int plainStatus) {
    const RunOutcome outcome = FinalOutcome(s.report, plainStatus);
    QStringList masked;
    for (const QString& box : boxes)
        masked << MaskPasswords(locations, box);
    const QString path = locations.program(kRecordFile);
    if (const AppendResult written =
            appendRecord(path, RunRecordLine(s, outcome, device, masked, clock.now()));
        !written)
        writeStandardError(QStringLiteral("devodiv: cannot write %1: %2\n")
                               .arg(QDir::toNativeSeparators(path), written.reason)
                               .toUtf8());
    return ExitStatusOf(outcome, plainStatus, detailedStatuses(locations));
}
