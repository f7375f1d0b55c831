#include "receive.h"

#include "serial_link.h"

namespace {

enum class FrameChange { Acknowledged, Emptied, Appended };

struct StartRule {
    char byte;
    FrameChange change;
    int16_t next;
};

// What a byte starts while no response is under way; any other byte is noise and dropped.
// An ETX here means the STX was lost: the text so far stays and the check byte follows.
const StartRule kStartRules[] = {
    {ctl::ACK, FrameChange::Acknowledged, rxstate::Complete},
    {ctl::NAK, FrameChange::Emptied, rxstate::Complete},
    {ctl::EOT, FrameChange::Emptied, rxstate::Complete},
    {ctl::STX, FrameChange::Emptied, rxstate::InText},
    {ctl::ETX, FrameChange::Appended, rxstate::CheckByte},
};

void StartOfResponse(ProcessState& s, char byte) {
    for (const StartRule& rule : kStartRules) {
        if (rule.byte != byte)
            continue;
        switch (rule.change) {
        case FrameChange::Acknowledged:
            s.RxFrame = kAcknowledgedResponse;
            break;
        case FrameChange::Emptied:
            s.RxFrame.clear();
            break;
        case FrameChange::Appended:
            s.RxFrame.append(byte);
            break;
        }
        s.RxState = rule.next;
        return;
    }
}

// A lone ACK, NAK or EOT closed the response and an answer starts right behind it, in the
// same delivery: a late acknowledgement of the frame, then the answer to the poll sent
// since. The answer is the device's newer word; lost, the device would have nothing left
// to say and the poll would go unanswered until the response time ran out.
bool AnswerRightBehindAControlByte(const ProcessState& s, char byte) {
    const bool closedByControlByte =
        s.RxChar.size() == 1 &&
        (s.RxChar.front() == ctl::ACK || s.RxChar.front() == ctl::NAK ||
         s.RxChar.front() == ctl::EOT) &&
        (s.RxFrame.isEmpty() || s.RxFrame == kAcknowledgedResponse);
    return s.RxState == rxstate::Complete && closedByControlByte && byte == ctl::STX;
}

} // namespace

void OnComm(ProcessState& s, int eventCode, char byte) {
    s.CommEventCode = static_cast<int16_t>(eventCode);
    // Anything else the line reports keeps its code, which ends the sequencer's wait.
    if (eventCode != serialevent::DataReceived)
        return;
    const bool answerSupersedes = AnswerRightBehindAControlByte(s, byte);
    s.RxChar = QByteArray(1, byte);
    if (answerSupersedes) {
        StartOfResponse(s, byte);
        s.CommEventCode = 0;
        return;
    }
    const int16_t before = s.RxState;
    switch (before) {
    case rxstate::Idle:
        StartOfResponse(s, byte);
        break;
    case rxstate::InText:
        // Control bytes inside the text are text too; only ETX ends it.
        s.RxFrame.append(byte);
        if (byte == ctl::ETX)
            s.RxState = rxstate::CheckByte;
        break;
    case rxstate::CheckByte:
        s.RxFrame.append(byte);
        s.RxState = rxstate::Complete;
        break;
    default:
        break; // a response is complete: later bytes are lost until the next wait
    }
    // The data code is kept only by the byte that completed the response.
    const bool completed = before != rxstate::Complete && s.RxState == rxstate::Complete;
    s.CommEventCode = completed ? static_cast<int16_t>(serialevent::DataReceived) : 0;
}
