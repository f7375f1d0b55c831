/*
 * Judges one probe of the card reader/writer. It opens the port with the given settings, runs
 * ProbeDevice within the limit, closes the port and turns the probe into a CheckResult with a
 * detail and a fix. The tests run in a fixed order: the line going away, then an answer with a bad
 * check byte, then a good answer judged through MeaningOfStatus and kStatusWords, then the other
 * kinds of answer from kFailedAnswers, and last a generic failure. Every result after the port
 * opens carries the status, the check-byte verdict and card_inside "not told" as extras.
 */
#include "check/device.h"

#include "device/device_probe.h"
#include "device/status_meaning.h"
#include "platform/serial_ports.h"

#include <algorithm>

namespace check {
namespace {

const QString kName = QStringLiteral("device");

struct AnswerWords {
    ProbeAnswer answer;
    const char* detail;
    const char* fix;
};

// Each kind of answer other than Answered that the probe may give, with the words shown and the
// fix offered.
constexpr AnswerWords kFailedAnswers[] = {
    {ProbeAnswer::Refused, "refused the mode command (NAK)",
     "check the line settings: 9600 baud, even parity, 8 data bits, 1 stop bit"},
    {ProbeAnswer::Acknowledged, "took the mode command but gave no answer",
     "switch the card reader/writer off and on again"},
    {ProbeAnswer::Silent, "no answer",
     "check that the card reader/writer is on and its cable in this port; without RTS/CTS "
     "lines set [Serial] FlowControl=none in devodiv.ini"},
    {ProbeAnswer::Garbled, "an answer that is not the device's",
     "check the line settings and that this port is the card reader/writer's"},
};

const QString kModeSetting = QStringLiteral("MS");
constexpr char kClearTheFault[] =
    "clear what the device reports with this status (its manual names it), or switch the "
    "card reader/writer off and on again";

// What a job makes of the status the mode setting was answered with. MS is the first
// command of every operation: where a job does not go on, it stops right there, most often
// with the status line "...CODE=" and the status.
struct StatusWords {
    StatusMeaning meaning;
    Outcome outcome;
    const char* words; // after "answered MS with status NN"
    bool showsCode;    // the job stops showing CODE=NN
    const char* fix;
};

// The words follow "answered MS with status S". When showsCode is set, " CODE=S" is appended,
// giving for an error "P answered MS with status S, an error: a job stops at its first command
// with CODE=S". Only Done and Restart count as Ok.
constexpr StatusWords kStatusWords[] = {
    {StatusMeaning::Done, Outcome::Ok, "", false, ""},
    {StatusMeaning::Restart, Outcome::Ok,
     ", a restart: a job sends PA and begins its operation again", false, ""},
    {StatusMeaning::Error, Outcome::Failed, ", an error: a job stops at its first command with",
     true, kClearTheFault},
    {StatusMeaning::Refused, Outcome::Failed, ", a refusal: a job stops at its first command with",
     true, kClearTheFault},
    {StatusMeaning::Stop, Outcome::Failed,
     ", after which the device takes no polls: a job stops at its first command with", true,
     kClearTheFault},
    {StatusMeaning::NotFinished, Outcome::Failed,
     ", not finished, and nothing final within the limit: a job polls on and ends with no "
     "answer once the device falls silent",
     false, "switch the card reader/writer off and on again"},
};

// The answer judged by the operations' own rules: "ok" only where a job goes on.
CheckResult JudgedAnswer(const QString& port, const QString& status, const QJsonObject& extras) {
    const StatusMeaning meaning = MeaningOfStatus(kModeSetting, status);
    // Looks up the row for the status's meaning by comparing the meaning member.
    const auto* const words = std::ranges::find(kStatusWords, meaning, &StatusWords::meaning);
    QString detail = QStringLiteral("%1 answered %2 with status %3%4")
                         .arg(port, kModeSetting, status, QString::fromUtf8(words->words));
    if (words->showsCode)
        detail += QStringLiteral(" CODE=") + status;
    // A passing answer also says that it cannot tell whether a card is in the device.
    if (words->outcome == Outcome::Ok)
        return CheckResult::ok(
            kName, detail + QStringLiteral("; the answer does not tell whether a card is inside"),
            extras);
    return CheckResult::failed(kName, detail, QString::fromUtf8(words->fix), extras);
}

} // namespace

CheckResult CheckDevice(SerialLink& serial, Timer& timer, EventPump& pump,
                        const SerialSettings& settings, std::chrono::milliseconds limit) {
    serial.configure(settings);
    // When the port does not open, the fix names a lock file if one holds the port, and otherwise
    // points back to the port check.
    if (!serial.open()) {
        // The port check found it free: what keeps it closed now is named here.
        const QString lockFile = serial.blockingLockFile();
        return CheckResult::failed(
            kName,
            QStringLiteral("%1 cannot be opened: %2").arg(serial.portName(), serial.openFailure()),
            lockFile.isEmpty() ? QStringLiteral("see the port check above")
                               : lockFileFix(lockFile));
    }
    const DeviceProbe probe = ProbeDevice(serial, timer, pump, limit);
    // The port is closed straight after the probe, so every judgement below leaves it closed.
    serial.close();
    const QJsonObject extras{{QStringLiteral("status"), probe.status},
                             {QStringLiteral("check_byte_ok"), probe.checkByteOk},
                             {QStringLiteral("card_inside"), QStringLiteral("not told")}};
    const QString port = serial.portName();
    // A line that vanished outranks whatever the probe got before that happened.
    if (probe.lineEvent == SerialEvent::DeviceGone)
        return CheckResult::failed(kName,
                                   QStringLiteral("%1 went away during the exchange").arg(port),
                                   QStringLiteral("check the cable and the adapter"), extras);
    // A status read from a frame with a wrong check byte is reported but not judged.
    if (probe.answer == ProbeAnswer::Answered && !probe.checkByteOk)
        return CheckResult::failed(
            kName,
            QStringLiteral("%1 answered MS with status %2, with a wrong check byte")
                .arg(port, probe.status),
            QStringLiteral("check the cable and the line settings"), extras);
    if (probe.answer == ProbeAnswer::Answered)
        return JudgedAnswer(port, probe.status, extras);
    // Looks up the failed kind of answer; a kind missing from the table falls through to the
    // generic failure.
    for (const AnswerWords& words : kFailedAnswers)
        if (words.answer == probe.answer)
            return CheckResult::failed(
                kName, QStringLiteral("%1: %2").arg(port, QString::fromUtf8(words.detail)),
                QString::fromUtf8(words.fix), extras);
    return CheckResult::failed(kName, port, QStringLiteral("check the device"), extras);
}

} // namespace check
