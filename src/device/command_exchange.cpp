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

void SendFrame(LinkState& s, const QByteArray& frame) {
    s.TxFrame = frame;
    InputReset(s.serial);
    FrameSend(s);
    StartResponseTime(s);
}

// Every status other than success, for the jobs' record; a run of one status (an intake
// refused while the clerk fetches the card) counts once.
void NoteStatus(LinkState& s, ResponseClass responseClass) {
    const bool failure = responseClass == ResponseClass::Restart ||
                         responseClass == ResponseClass::Refused ||
                         responseClass == ResponseClass::Error ||
                         (responseClass != ResponseClass::TooShort && s.StatusCode == kStopStatus);
    if (failure && (s.DeviceStatuses.isEmpty() || s.DeviceStatuses.back() != s.StatusCode))
        s.DeviceStatuses.append(s.StatusCode);
}

// The device is at work on the command: it acknowledged the frame, or answers "not yet".
// Anything else (nothing, a NAK, another command's answer) leaves the response time running.
bool ShowsProgress(const QByteArray& response, ResponseClass responseClass, bool firstResponse) {
    if (response == kAcknowledgedResponse)
        return firstResponse;
    return response.startsWith('A') && responseClass == ResponseClass::NotFinal;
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

CommandOutcome Exchange(LinkState& s, const QString& mnemonic, const QByteArray& frame) {
    const ExpectedAnswer expected = ExpectedAnswerOf(frame);
    SendFrame(s, frame);
    int resends = 0;
    bool firstResponse = true;
    for (;;) {
        s.receiver.AwaitResponse();
        const Wait wait = WaitForResponse(s);
        if (wait.end == WaitEnd::NoAnswer)
            return CommandOutcome::NoAnswer;
        if (wait.end == WaitEnd::Cancelled)
            return CommandOutcome::Cancelled;
        const QByteArray& response = wait.response;
        const bool answersFrame = std::exchange(firstResponse, false);
        if (answersFrame && IsRefusal(s.receiver) && resends < kMostResends) {
            ++resends;
            qCDebug(lcExchange).noquote() << mnemonic << "refused, sent again";
            SendFrame(s, frame);
            firstResponse = true;
            continue;
        }
        if (!response.isEmpty() && !AnswersCommand(response, expected)) {
            qCDebug(lcExchange).noquote() << "dropped" << response.toHex(' ') << "for" << mnemonic;
        } else if (!response.isEmpty()) {
            const ResponseClass responseClass = ResponseCheck(response, s.StatusCode);
            qCDebug(lcExchange).noquote()
                << "answer" << response.toHex(' ') << "class" << static_cast<int>(responseClass);
            NoteStatus(s, responseClass);
            switch (responseClass) {
            case ResponseClass::Done:
                return Done(s, mnemonic, wait);
            case ResponseClass::Restart:
                return CommandOutcome::Restart;
            case ResponseClass::Refused:
                return CommandOutcome::Refused;
            case ResponseClass::Error:
                return CommandOutcome::Error;
            case ResponseClass::NotFinal:
            case ResponseClass::TooShort:
                break;
            }
            if (ShowsProgress(response, responseClass, answersFrame))
                StartResponseTime(s);
        }
        // An acknowledgement, a busy answer, nothing usable or a stale answer: ask again.
        if (s.StatusCode == kStopStatus)
            return CommandOutcome::Stopped;
        EnqSend(s);
    }
}

} // namespace

CommandOutcome RunCommand(LinkState& s, CardFace& card, PrintJob job, const QString& mnemonic) {
    const QString text = CommandText(card, s.view, mnemonic, job);
    // A print line the layout leaves empty has nothing to send, and a device answers no
    // frame without text: the line counts as printed.
    if (text.isEmpty()) {
        qCDebug(lcExchange).noquote() << mnemonic << "has no text, skipped";
        return CommandOutcome::Ok;
    }
    const CommandOutcome outcome = Exchange(s, mnemonic, CommandFrame(text));
    StopResponseTime(s);
    return outcome;
}
