#include "device/internal/command_exchange.h"

#include "device/internal/answer_match.h"
#include "device/internal/frames.h"
#include "device/internal/receive.h"
#include "device/internal/response_check.h"
#include "device/internal/response_wait.h"
#include "layout/command_text.h"
#include "platform/cp932.h"

#include <QLoggingCategory>
#include <utility>

namespace {

Q_LOGGING_CATEGORY(lcExchange, "devodiv.device", QtWarningMsg)

// A frame the device refused with NAK did not arrive whole: it goes out again, this many
// times at most; after that the NAK is polled like any empty response.
constexpr int kMostResends = 3;

// The poll that tells a late copy from the command's own answer is answered at once, by the
// EOT of a device with nothing more to say; one that stays silent instead leaves the answer
// standing after this long.
constexpr int kCopyCheckMs = 300;

struct TrackRead {
    QString mnemonic;
    QString LinkState::*track;
};

const TrackRead kTrackReads[] = {
    {QStringLiteral("DT"), &LinkState::ReadTrack2},
    {QStringLiteral("DT1"), &LinkState::ReadTrack1},
    {QStringLiteral("DT3"), &LinkState::ReadTrack3},
};

// A read answer carries the track from byte 7, at most 69 bytes of it.
constexpr qsizetype kTrackDataStart = 6;
constexpr qsizetype kTrackDataLength = 69;

const TrackRead* TrackReadOf(const QString& mnemonic) {
    for (const TrackRead& read : kTrackReads)
        if (read.mnemonic == mnemonic)
            return &read;
    return nullptr;
}

void SendFrame(LinkState& s, const QByteArray& frame, ResponseTime time) {
    s.TxFrame = frame;
    InputReset(s.serial);
    FrameSend(s);
    if (time == ResponseTime::PerCommand)
        StartResponseTime(s);
}

// The status of an answer while the device is still at work on the command.
const QString kAtWorkStatus = QStringLiteral("00");

// Whether the answer carries a status other than success: anything but a done answer and the
// device's "still at work". A status the rules do not know (a mode setting answered "40") is
// polled on like a busy answer, but it is no success. An acknowledgement, a NAK or anything
// else that is no answer frame carries no status of the device's.
bool AnswersOtherThanSuccess(const QByteArray& response, ResponseClass responseClass,
                             const QString& status) {
    switch (responseClass) {
    case ResponseClass::TooShort:
        return false;
    case ResponseClass::Done:
        return status == kStopStatus;
    case ResponseClass::NotFinal:
        return response.startsWith('A') && status != kAtWorkStatus;
    case ResponseClass::Restart:
    case ResponseClass::Refused:
    case ResponseClass::Error:
        break;
    }
    return true;
}

// Every status other than success, for the jobs' record; a run of one status (an intake
// refused while the clerk fetches the card) counts once. An answer whose check byte is wrong
// is used as it stands, outside the reads: the record says so, for whoever must judge it.
void NoteStatus(LinkState& s, const QByteArray& response, ResponseClass responseClass,
                WaitEnd end) {
    const bool decides =
        responseClass != ResponseClass::NotFinal && responseClass != ResponseClass::TooShort;
    QString noted;
    if (end == WaitEnd::DamagedAnswer && decides)
        noted = s.StatusCode + QStringLiteral(" bad check byte");
    else if (AnswersOtherThanSuccess(response, responseClass, s.StatusCode))
        noted = s.StatusCode;
    if (!noted.isEmpty() && (s.DeviceStatuses.isEmpty() || s.DeviceStatuses.back() != noted))
        s.DeviceStatuses.append(noted);
}

// The device is at work on the command: it acknowledged the frame, or answers "not yet".
// Anything else (nothing, a NAK, another command's answer) leaves the response time running.
bool ShowsProgress(const QByteArray& response, ResponseClass responseClass, bool firstResponse) {
    if (response == kAcknowledgedResponse)
        return firstResponse;
    return response.startsWith('A') && responseClass == ResponseClass::NotFinal;
}

// The command before had the same echo (print lines all echo "PD") and was answered just so:
// this may be a late copy of that answer, and only a poll more tells. A device with nothing
// more to say sends no answer frame to it.
bool MayBeACopyOfTheLastAnswer(const LinkState& s, const SentCommand& command,
                               const QByteArray& response) {
    return response.startsWith('A') && response == s.LastAnswer &&
           command.frame != s.LastCommand.frame;
}

CommandOutcome Done(LinkState& s, const QString& mnemonic, const Wait& wait) {
    if (const TrackRead* read = TrackReadOf(mnemonic)) {
        // A track read whose check byte is wrong may carry any bytes as the member's data.
        if (wait.end == WaitEnd::DamagedAnswer)
            return CommandOutcome::FailedRead;
        s.*read->track = cp932::decode(wait.response.mid(kTrackDataStart, kTrackDataLength));
    }
    if (mnemonic == kIntakeCommand)
        s.CardInside = true;
    else if (mnemonic == kEjectCommand)
        s.CardInside = false;
    return CommandOutcome::Ok;
}

CommandOutcome Decide(LinkState& s, const SentCommand& command, const Wait& answer,
                      ResponseClass responseClass) {
    s.LastCommand = command;
    s.LastAnswer = answer.response;
    switch (responseClass) {
    case ResponseClass::Done:
        return Done(s, command.mnemonic, answer);
    case ResponseClass::Restart:
        return CommandOutcome::Restart;
    case ResponseClass::Refused:
        return CommandOutcome::Refused;
    default:
        return CommandOutcome::Error;
    }
}

CommandOutcome AwaitAnswer(LinkState& s, const SentCommand& command, ResponseTime time,
                           WaitFrom from) {
    const ExpectedAnswer expected = ExpectedAnswerOf(command.frame);
    int resends = 0;
    bool firstResponse = from == WaitFrom::Start;
    // An answer that may be a copy of the last one, while a poll more tells.
    std::optional<Wait> maybeCopy;
    bool checkedForCopy = false;
    for (;; from = WaitFrom::Start) {
        if (from == WaitFrom::Start)
            s.receiver.AwaitResponse();
        Wait wait = WaitForResponse(s, from);
        if (maybeCopy) {
            // Nothing newer came: the answer was the command's own. A newer answer shows it
            // was a copy, and is taken in its place.
            s.responseTimer.setInterval(kResponseTimeoutMs);
            if (wait.end == WaitEnd::NoAnswer ||
                (wait.end == WaitEnd::Response && !wait.response.startsWith('A')))
                wait = *maybeCopy;
            else
                StartResponseTime(s);
            maybeCopy.reset();
        }
        switch (wait.end) {
        case WaitEnd::NoAnswer:
            return CommandOutcome::NoAnswer;
        case WaitEnd::DeviceLost:
            return CommandOutcome::DeviceLost;
        case WaitEnd::Cancelled:
            return CommandOutcome::Cancelled;
        case WaitEnd::Response:
        case WaitEnd::DamagedAnswer:
            break;
        }
        const bool answersFrame = std::exchange(firstResponse, false);
        if (answersFrame && IsRefusal(s.receiver) && resends < kMostResends) {
            ++resends;
            qCDebug(lcExchange).noquote() << command.mnemonic << "refused, sent again";
            SendFrame(s, command.frame, time);
            firstResponse = true;
            continue;
        }
        if (time == ResponseTime::PerCommand && !checkedForCopy &&
            MayBeACopyOfTheLastAnswer(s, command, wait.response)) {
            checkedForCopy = true;
            maybeCopy = wait;
            s.responseTimer.setInterval(kCopyCheckMs);
            StartResponseTime(s);
            EnqSend(s);
            continue;
        }
        const QByteArray& response = wait.response;
        if (!response.isEmpty() && !AnswersCommand(response, expected)) {
            qCDebug(lcExchange).noquote()
                << "dropped" << response.toHex(' ') << "for" << command.mnemonic;
        } else if (!response.isEmpty()) {
            const ResponseClass responseClass = ResponseCheck(response, s.StatusCode);
            qCDebug(lcExchange).noquote()
                << "answer" << response.toHex(' ') << "class" << static_cast<int>(responseClass);
            NoteStatus(s, response, responseClass, wait.end);
            if (responseClass != ResponseClass::NotFinal &&
                responseClass != ResponseClass::TooShort)
                return Decide(s, command, wait, responseClass);
            if (time == ResponseTime::PerCommand &&
                ShowsProgress(response, responseClass, answersFrame))
                StartResponseTime(s);
        }
        // An acknowledgement, a busy answer, nothing usable or a stale answer: ask again,
        // while there is time left to.
        if (s.StatusCode == kStopStatus)
            return CommandOutcome::Stopped;
        if (s.TimedOut)
            return CommandOutcome::NoAnswer;
        EnqSend(s);
    }
}

// Waits for the command's answer; meanwhile it is the command in flight.
CommandOutcome AwaitAnswerInFlight(LinkState& s, const SentCommand& command, ResponseTime time,
                                   WaitFrom from) {
    s.InFlight = command;
    const CommandOutcome outcome = AwaitAnswer(s, command, time, from);
    s.InFlight.reset();
    return outcome;
}

} // namespace

CommandOutcome RunCommand(LinkState& s, CardFace& card, PrintJob job, const QString& mnemonic,
                          ResponseTime time) {
    const QString text = CommandText(card, s.view, mnemonic, job);
    // A print line the layout leaves empty has nothing to send, and a device answers no
    // frame without text: the line counts as printed.
    if (text.isEmpty()) {
        qCDebug(lcExchange).noquote() << mnemonic << "has no text, skipped";
        return CommandOutcome::Ok;
    }
    const SentCommand command{mnemonic, CommandFrame(text)};
    SendFrame(s, command.frame, time);
    const CommandOutcome outcome = AwaitAnswerInFlight(s, command, time, WaitFrom::Start);
    if (time == ResponseTime::PerCommand)
        StopResponseTime(s);
    return outcome;
}

void FinishCommandInFlight(LinkState& s) {
    if (const std::optional<SentCommand> command = s.InFlight)
        AwaitAnswerInFlight(s, *command, ResponseTime::Armed, WaitFrom::WhereItStood);
}
