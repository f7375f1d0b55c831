#include "device/device_probe.h"

#include "device/internal/answer_match.h"
#include "device/internal/frames.h"
#include "device/internal/link_state.h"
#include "device/internal/response_check.h"
#include "device/internal/response_wait.h"
#include "layout/command_text.h"
#include "layout/control_bytes.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <utility>

namespace {

const QString kModeSetting = QStringLiteral("MS");

// A frame refused with NAK goes out again this many times, as in an operation.
constexpr int kMostResends = 3;

// The serial link's events and the timer, taken for the probe and given back after it.
class Borrowed {
public:
    Borrowed(SerialLink& serial, Timer& timer)
        : serial_(serial), timer_(timer), onEvent_(std::exchange(serial.onEvent, nullptr)),
          onTick_(std::exchange(timer.onTick, nullptr)), interval_(timer.interval()),
          enabled_(timer.enabled()) {}
    // The timer is left as it was found, the probe's limit off.
    ~Borrowed() {
        timer_.setEnabled(false);
        timer_.setInterval(interval_);
        timer_.setEnabled(enabled_);
        serial_.onEvent = std::move(onEvent_);
        timer_.onTick = std::move(onTick_);
    }
    Borrowed(const Borrowed&) = delete;
    Borrowed& operator=(const Borrowed&) = delete;

private:
    SerialLink& serial_;
    Timer& timer_;
    std::function<void(SerialEvent, char)> onEvent_;
    std::function<void()> onTick_;
    int interval_;
    bool enabled_;
};

// What came back so far, beside the receiver's responses.
struct Heard {
    bool acknowledged = false;
    bool refusal = false;          // a NAK came
    bool otherBytes = false;       // a byte other than NAK came
    std::optional<QString> status; // of the latest answer to the frame
    bool checkByteOk = true;
    std::optional<SerialEvent> lineEvent;
};

ProbeAnswer verdictOf(const Heard& heard) {
    if (heard.status)
        return ProbeAnswer::Answered;
    if (heard.acknowledged)
        return ProbeAnswer::Acknowledged;
    if (heard.otherBytes)
        return ProbeAnswer::Garbled;
    return heard.refusal ? ProbeAnswer::Refused : ProbeAnswer::Silent;
}

} // namespace

DeviceProbe ProbeDevice(SerialLink& serial, Timer& timer, EventPump& pump,
                        std::chrono::milliseconds limit) {
    if (!serial.isOpen())
        return {};
    const Borrowed borrowed(serial, timer);
    // The probe tells by its result alone: what the link would show goes nowhere.
    UnseenView view;
    LinkState s(serial, timer, pump, view);
    Heard heard;
    serial.onEvent = [&s, &heard](SerialEvent event, char byte) {
        if (event != SerialEvent::DataReceived)
            heard.lineEvent = event;
        else if (byte == ctl::NAK)
            heard.refusal = true;
        else
            heard.otherBytes = true;
        s.receiver.OnComm(event, byte);
    };
    // The limit runs once, over every wait of the exchange.
    timer.onTick = [&s] {
        s.TimedOut = true;
        s.responseTimer.setEnabled(false);
    };
    timer.setInterval(
        static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(limit.count(), 1, INT_MAX)));

    CardFace card;
    const QByteArray frame = CommandFrame(CommandText(card, view, kModeSetting, PrintJob::Write));
    const ExpectedAnswer expected = ExpectedAnswerOf(frame);
    const auto sendFrame = [&s, &frame] {
        s.TxFrame = frame;
        InputReset(s.serial);
        FrameSend(s);
    };
    sendFrame();
    StartResponseTime(s);

    int resends = 0;
    bool answersFrame = true;
    // A device gone away closes the port: nothing more can come.
    while (serial.isOpen()) {
        s.receiver.AwaitResponse();
        const Wait wait = WaitForResponse(s);
        if (wait.end != WaitEnd::Response && wait.end != WaitEnd::DamagedAnswer)
            break;
        const QByteArray& response = wait.response;
        if (std::exchange(answersFrame, false) && IsRefusal(s.receiver)) {
            if (resends == kMostResends)
                break;
            ++resends;
            sendFrame();
            answersFrame = true;
            continue;
        }
        const Classified classified = ClassifyResponse(response);
        if (response == kAcknowledgedResponse) {
            heard.acknowledged = true;
        } else if (response.startsWith('A') && classified.status &&
                   AnswersCommand(response, expected)) {
            heard.status = classified.status;
            heard.checkByteOk = wait.end != WaitEnd::DamagedAnswer;
            // "Not finished yet" is polled again, as in an operation, for the final word.
            if (classified.responseClass != ResponseClass::NotFinal)
                break;
        }
        EnqSend(s);
    }
    return {verdictOf(heard), heard.status.value_or(QString()), heard.checkByteOk, heard.lineEvent};
}
