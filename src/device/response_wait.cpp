#include "device/internal/response_wait.h"

#include "device/internal/frames.h"
#include "layout/control_bytes.h"

namespace {

const QString kCancelledStatus = QStringLiteral("処理を中止します");
const QString kBadCheckByteSuffix = QStringLiteral(" BCCエラー");

// A NAK closing a frame that is not an answer becomes a pseudo-answer that polls again.
const QByteArray kRejectedPseudoAnswer = QByteArrayLiteral("RXX14");

bool ResponseIsIn(const LinkState& s) {
    return s.receiver.CommEventCode() || s.receiver.state() == RxState::Complete || s.DeviceGone;
}

bool WaitIsOver(const LinkState& s) {
    return ResponseIsIn(s) || s.TimedOut || s.AbortFlag;
}

// A process held up (a suspended machine, a debugger, a loaded PC) finds its timer run out
// and the device's answer waiting unread at the port: the answer came in time.
bool AnsweredMeanwhile(LinkState& s) {
    s.serial.readWaiting();
    return ResponseIsIn(s);
}

// While the clerk is asked for the card every refused intake may come back damaged: the
// mark is shown once, or the line would grow with every answer.
void MarkBadCheckByte(StatusView& view) {
    const QString status = view.status();
    if (!status.contains(kBadCheckByteSuffix))
        view.setStatus(status + kBadCheckByteSuffix);
}

Wait CheckCompleteResponse(const Receiver& receiver, StatusView& view) {
    const QByteArray& frame = receiver.RxFrame();
    if (frame.isEmpty())
        return {WaitEnd::Response, frame};
    if (frame.front() == 'A') {
        const uint8_t checkByte = static_cast<uint8_t>(frame.back());
        if (BccOf(frame.chopped(1), 1) == checkByte)
            return {WaitEnd::Response, frame};
        MarkBadCheckByte(view);
        return {WaitEnd::DamagedAnswer, frame};
    }
    if (receiver.RxChar() == QByteArray(1, ctl::NAK))
        return {WaitEnd::Response, kRejectedPseudoAnswer};
    return {WaitEnd::Response, frame};
}

} // namespace

void StartResponseTime(LinkState& s) {
    s.TimedOut = false;
    s.responseTimer.setEnabled(true);
}

void StopResponseTime(LinkState& s) {
    s.responseTimer.setEnabled(false);
}

Wait WaitForResponse(LinkState& s, WaitFrom from) {
    for (bool fresh = from == WaitFrom::Start;; fresh = true) {
        if (fresh) {
            s.AbortFlag = false;
            s.receiver.StartWait();
        }
        // The receiver, the timer and the cancel button run inside these waits.
        while (!WaitIsOver(s))
            s.pump.waitForMoreEvents();

        if (s.AbortFlag) {
            s.CardHeld = CardHold::No;
            s.view.setStatus(kCancelledStatus);
            return {WaitEnd::Cancelled, {}};
        }
        if (!ResponseIsIn(s) && !AnsweredMeanwhile(s)) {
            s.CardHeld = CardHold::No;
            return {WaitEnd::NoAnswer, {}};
        }
        if (s.DeviceGone) {
            s.CardHeld = CardHold::No;
            return {WaitEnd::DeviceLost, {}};
        }
        if (s.receiver.state() != RxState::Complete) {
            // A line event ended the wait: go on with what has come so far, without
            // checking it, unless the line has since delivered data again.
            if (s.serial.eventCode() == SerialEvent::DataReceived)
                continue;
            return {WaitEnd::Response, s.receiver.RxFrame()};
        }
        return CheckCompleteResponse(s.receiver, s.view);
    }
}

bool IsRefusal(const Receiver& receiver) {
    return receiver.RxFrame().isEmpty() && receiver.RxChar() == QByteArray(1, ctl::NAK);
}
