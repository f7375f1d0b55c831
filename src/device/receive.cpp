#include "device/internal/receive.h"

#include "layout/control_bytes.h"

namespace {

enum class FrameChange { Acknowledged, Emptied, Appended };

struct StartRule {
    char byte;
    FrameChange change;
    RxState next;
};

// What a byte starts while no response is under way; any other byte is noise and dropped.
// An ETX here means the STX was lost: the text so far stays and the check byte follows.
const StartRule kStartRules[] = {
    {ctl::ACK, FrameChange::Acknowledged, RxState::Complete},
    {ctl::NAK, FrameChange::Emptied, RxState::Complete},
    {ctl::EOT, FrameChange::Emptied, RxState::Complete},
    {ctl::STX, FrameChange::Emptied, RxState::InText},
    {ctl::ETX, FrameChange::Appended, RxState::CheckByte},
};

} // namespace

void Receiver::StartOfResponse(char byte) {
    for (const StartRule& rule : kStartRules) {
        if (rule.byte != byte)
            continue;
        switch (rule.change) {
        case FrameChange::Acknowledged:
            RxFrame_ = kAcknowledgedResponse;
            break;
        case FrameChange::Emptied:
            RxFrame_.clear();
            break;
        case FrameChange::Appended:
            RxFrame_.append(byte);
            break;
        }
        state_ = rule.next;
        return;
    }
}

// A lone ACK, NAK or EOT closed the response and an answer starts right behind it, in the
// same delivery: a late acknowledgement of the frame, then the answer to the poll sent
// since. The answer is the device's newer word; lost, the device would have nothing left
// to say and the poll would go unanswered until the response time ran out.
bool Receiver::AnswerRightBehindAControlByte(char byte) const {
    const bool closedByControlByte = RxChar_.size() == 1 &&
                                     (RxChar_.front() == ctl::ACK || RxChar_.front() == ctl::NAK ||
                                      RxChar_.front() == ctl::EOT) &&
                                     (RxFrame_.isEmpty() || RxFrame_ == kAcknowledgedResponse);
    return state_ == RxState::Complete && closedByControlByte && byte == ctl::STX;
}

void Receiver::TextByte(char byte) {
    // Control bytes inside the text are text too; only ETX ends it.
    if (byte == ctl::ETX) {
        RxFrame_.append(byte);
        state_ = RxState::CheckByte;
        return;
    }
    // No answer is this long: the frame's end was lost, or the line sends garbage. The
    // frame is dropped like noise and the next response awaited.
    if (RxFrame_.size() >= kAnswerTextLimit) {
        RxFrame_.clear();
        state_ = RxState::Idle;
        return;
    }
    RxFrame_.append(byte);
}

void Receiver::OnComm(SerialEvent event, char byte) {
    CommEventCode_ = event;
    // Anything else the line reports keeps its code, which ends the sequencer's wait.
    if (event != SerialEvent::DataReceived)
        return;
    const bool answerSupersedes = AnswerRightBehindAControlByte(byte);
    RxChar_ = QByteArray(1, byte);
    if (answerSupersedes) {
        StartOfResponse(byte);
        CommEventCode_.reset();
        return;
    }
    const RxState before = state_;
    switch (before) {
    case RxState::Idle:
        StartOfResponse(byte);
        break;
    case RxState::InText:
        TextByte(byte);
        break;
    case RxState::CheckByte:
        RxFrame_.append(byte);
        state_ = RxState::Complete;
        break;
    case RxState::Complete:
        break; // later bytes are lost until the next wait
    }
    // The data code is kept only by the byte that completed the response.
    const bool completed = before != RxState::Complete && state_ == RxState::Complete;
    if (!completed)
        CommEventCode_.reset();
}

void Receiver::FrameSent() {
    RxChar_.clear();
}

void Receiver::Restart() {
    state_ = RxState::Idle;
}

void Receiver::AwaitResponse() {
    RxFrame_.clear();
}

void Receiver::StartWait() {
    CommEventCode_.reset();
    RxChar_.clear();
    state_ = RxState::Idle;
}
