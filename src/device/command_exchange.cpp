#include "command_exchange.h"

#include "answer_match.h"
#include "command_text.h"
#include "cp932.h"
#include "frames.h"
#include "receive.h"
#include "response_check.h"
#include "response_wait.h"

#include <QLoggingCategory>
#include <utility>

namespace {

Q_LOGGING_CATEGORY(lcExchange, "devodiv.device", QtWarningMsg)

// A frame the device refused with NAK did not arrive whole: it goes out again, this many
// times at most; after that the NAK is polled like any empty response.
constexpr int kMostResends = 3;

struct TrackRead {
    QString mnemonic;
    QString ProcessState::*track;
};

const TrackRead kTrackReads[] = {
    {QStringLiteral("DT"), &ProcessState::ReadTrack2},
    {QStringLiteral("DT1"), &ProcessState::ReadTrack1},
    {QStringLiteral("DT3"), &ProcessState::ReadTrack3},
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

void SendFrame(ProcessState& s, Platform& p, const QByteArray& frame) {
    s.TxFrame = frame;
    InputReset(p.serial);
    FrameSend(s, p.serial);
    StartResponseTime(s, p);
}

// Every status other than success, for the jobs' record; a run of one status (an intake
// refused while the clerk fetches the card) counts once.
void NoteStatus(ProcessState& s) {
    const bool failure =
        s.ResponseClass == responseclass::Restart || s.ResponseClass == responseclass::Refused ||
        s.ResponseClass == responseclass::Error ||
        (s.ResponseClass != responseclass::TooShort && s.StatusCode == kStopStatus);
    if (failure && (s.DeviceStatuses.isEmpty() || s.DeviceStatuses.back() != s.StatusCode))
        s.DeviceStatuses.append(s.StatusCode);
}

// The device is at work on the command: it acknowledged the frame, or answers "not yet".
// Anything else (nothing, a NAK, another command's answer) leaves the response time running.
bool ShowsProgress(const ProcessState& s, bool firstResponse) {
    if (s.RxFrame == kAcknowledgedResponse)
        return firstResponse;
    return s.RxFrame.startsWith('A') && s.ResponseClass == responseclass::NotFinal;
}

CommandOutcome Done(ProcessState& s, const QString& mnemonic, WaitEnd end) {
    if (const TrackRead* read = TrackReadOf(mnemonic)) {
        // A track read whose check byte is wrong may carry any bytes as the member's data.
        if (end == WaitEnd::DamagedAnswer)
            return CommandOutcome::FailedRead;
        s.*read->track = cp932::decode(s.RxFrame.mid(kTrackDataStart, kTrackDataLength));
    }
    if (mnemonic == kIntakeCommand)
        s.CardInside = true;
    else if (mnemonic == kEjectCommand)
        s.CardInside = false;
    return CommandOutcome::Ok;
}

CommandOutcome Exchange(ProcessState& s, Platform& p, const QString& mnemonic,
                        const QByteArray& frame) {
    const ExpectedAnswer expected = ExpectedAnswerOf(frame);
    SendFrame(s, p, frame);
    int resends = 0;
    bool firstResponse = true;
    for (;;) {
        s.RxFrame.clear();
        const WaitEnd end = WaitForResponse(s, p);
        if (end == WaitEnd::NoAnswer)
            return CommandOutcome::NoAnswer;
        if (end == WaitEnd::Cancelled)
            return CommandOutcome::Cancelled;
        const bool answersFrame = std::exchange(firstResponse, false);
        if (answersFrame && IsRefusal(s) && resends < kMostResends) {
            ++resends;
            qCDebug(lcExchange).noquote() << mnemonic << "refused, sent again";
            SendFrame(s, p, frame);
            firstResponse = true;
            continue;
        }
        if (!s.RxFrame.isEmpty() && !AnswersCommand(s.RxFrame, expected)) {
            qCDebug(lcExchange).noquote() << "dropped" << s.RxFrame.toHex(' ') << "for" << mnemonic;
        } else if (!s.RxFrame.isEmpty()) {
            s.ResponseClass = ResponseCheck(s, s.RxFrame);
            qCDebug(lcExchange).noquote()
                << "answer" << s.RxFrame.toHex(' ') << "class" << s.ResponseClass;
            NoteStatus(s);
            switch (s.ResponseClass) {
            case responseclass::Done:
                return Done(s, mnemonic, end);
            case responseclass::Restart:
                return CommandOutcome::Restart;
            case responseclass::Refused:
                return CommandOutcome::Refused;
            case responseclass::Error:
                return CommandOutcome::Error;
            }
            if (ShowsProgress(s, answersFrame))
                StartResponseTime(s, p);
        }
        // An acknowledgement, a busy answer, nothing usable or a stale answer: ask again.
        if (s.StatusCode == kStopStatus)
            return CommandOutcome::Stopped;
        EnqSend(s, p.serial);
    }
}

} // namespace

CommandOutcome RunCommand(ProcessState& s, Platform& p, const QString& mnemonic) {
    const QString text = CommandText(s, p.view, mnemonic);
    // A print line the layout leaves empty has nothing to send, and a device answers no
    // frame without text: the line counts as printed.
    if (text.isEmpty()) {
        qCDebug(lcExchange).noquote() << mnemonic << "has no text, skipped";
        return CommandOutcome::Ok;
    }
    const CommandOutcome outcome = Exchange(s, p, mnemonic, CommandFrame(text));
    StopResponseTime(p);
    return outcome;
}
