#include "response_wait.h"

#include "frames.h"
#include "receive.h"

namespace {

const QString kCancelledStatus = QStringLiteral("処理を中止します");
const QString kNoAnswerStatus = QStringLiteral("カードリーダが応答しません");
const QString kNoAnswerText = QStringLiteral("カードリーダーからの応答がありません。");
const QString kNoAnswerTitle = QStringLiteral("カード磁気ダンプ");
const QString kBadCheckByteSuffix = QStringLiteral(" BCCエラー");

// A NAK closing a frame that is not an answer becomes a pseudo-answer that polls again.
const QByteArray kRejectedPseudoAnswer = QByteArrayLiteral("RXX14");

bool WaitIsOver(const ProcessState& s) {
    return s.CommEventCode >= 1 || s.RxState == rxstate::Complete || s.TimedOut == -1 ||
           s.AbortFlag == 1;
}

// While the clerk is asked for the card every refused intake may come back damaged: the
// mark is shown once, or the line would grow with every answer.
void MarkBadCheckByte(StatusView& view) {
    const QString status = view.status();
    if (!status.contains(kBadCheckByteSuffix))
        view.setStatus(status + kBadCheckByteSuffix);
}

WaitEnd CheckCompleteResponse(ProcessState& s, StatusView& view) {
    if (s.RxFrame.isEmpty())
        return WaitEnd::Response;
    if (s.RxFrame.front() == 'A') {
        const uint8_t checkByte = static_cast<uint8_t>(s.RxFrame.back());
        if (BccOf(s.RxFrame.chopped(1), 1) == checkByte)
            return WaitEnd::Response;
        MarkBadCheckByte(view);
        return WaitEnd::DamagedAnswer;
    }
    if (s.RxChar == QByteArray(1, ctl::NAK))
        s.RxFrame = kRejectedPseudoAnswer;
    return WaitEnd::Response;
}

} // namespace

void StartResponseTime(ProcessState& s, Platform& p) {
    s.TimedOut = 0;
    p.responseTimer.setEnabled(true);
}

void StopResponseTime(Platform& p) {
    p.responseTimer.setEnabled(false);
}

WaitEnd WaitForResponse(ProcessState& s, Platform& p) {
    for (;;) {
        s.AbortFlag = 0;
        s.CommEventCode = 0;
        s.RxChar.clear();
        s.RxState = rxstate::Idle;
        // The receiver, the timer and the cancel button run inside these waits.
        while (!WaitIsOver(s))
            p.pump.waitForMoreEvents();

        if (s.AbortFlag == 1) {
            s.CardHeld = QStringLiteral("0");
            p.view.setStatus(kCancelledStatus);
            return WaitEnd::Cancelled;
        }
        if (s.TimedOut == -1) {
            s.CardHeld = QStringLiteral("0");
            // Tells the job that this operation ended without an answer; the next one
            // starts afresh.
            s.AbortFlag = 1;
            p.view.messageBox(kNoAnswerText, kNoAnswerTitle, BoxIcon::Error);
            p.view.setStatus(kNoAnswerStatus);
            return WaitEnd::NoAnswer;
        }
        if (s.RxState != rxstate::Complete) {
            // A line event ended the wait: go on with what has come so far, without
            // checking it, unless the line has since delivered data again.
            if (p.serial.eventCode() == serialevent::DataReceived)
                continue;
            return WaitEnd::Response;
        }
        return CheckCompleteResponse(s, p.view);
    }
}

bool IsRefusal(const ProcessState& s) {
    return s.RxFrame.isEmpty() && s.RxChar == QByteArray(1, ctl::NAK);
}
