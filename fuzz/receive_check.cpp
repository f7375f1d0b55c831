// The device's bytes through the receiver, each complete response through the classes, as
// the sequencer's waits hand them on.

#include "device/internal/receive.h"
#include "device/internal/response_check.h"
#include "platform/serial_link.h"
#include "property.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

namespace {

// Checks one complete response two ways, ClassifyResponse alone and ResponseCheck on the running
// status, and requires them to agree; statusCode carries over from one response to the next.
void Classify(const QByteArray& response, QString& statusCode) {
    const QString statusBefore = statusCode;
    const Classified pure = ClassifyResponse(response);
    const ResponseClass responseClass = ResponseCheck(response, statusCode);
    // When classifying gives no status, value_or compares with the status as it stood before the
    // check.
    Require(pure.responseClass == responseClass && pure.status.value_or(statusBefore) == statusCode,
            "classifying alone gives the class and status the check sets", statusCode);
    const bool tooShort = response.size() < 5;
    Require((responseClass == ResponseClass::TooShort) == tooShort,
            "too short means fewer than five bytes");
    if (tooShort) {
        Require(statusCode == statusBefore, "a short response leaves the status as it was");
        return;
    }
    // The first byte gives the status length: 'A' two, 'R' one, and any other kind must set "00";
    // a five-byte frame starting with 'R' must leave a one-character status.
    const qsizetype statusLength = response[0] == 'A' ? 2 : response[0] == 'R' ? 1 : 0;
    Require(statusLength == 0 ? statusCode == QStringLiteral("00")
                              : statusCode.size() == statusLength,
            "the status has the length of the response's kind", statusCode);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Receiver receiver;
    // A six-character start that no kind of response gives, so a short first response shows
    // whether it left the status alone.
    QString statusCode = QStringLiteral("before");
    for (size_t i = 0; i < size; ++i) {
        const RxState before = receiver.state();
        receiver.OnComm(SerialEvent::DataReceived, char(data[i]));
        // Only the step into Complete counts, not a byte taken while already Complete.
        const bool completed = before != RxState::Complete && receiver.state() == RxState::Complete;
        Require(receiver.CommEventCode() ==
                    (completed ? std::optional(SerialEvent::DataReceived) : std::nullopt),
                "only the byte that completes a response keeps the data code");
        Require(receiver.RxChar() == QByteArray(1, char(data[i])), "the byte taken is kept");
        // Text, ETX and check byte: a frame without an end costs no more.
        Require(receiver.RxFrame().size() <= kAnswerTextLimit + 2,
                "an answer's text is kept up to the limit only");
        if (receiver.state() != RxState::Complete)
            continue;
        // A completed frame with no bytes is not classified.
        if (!receiver.RxFrame().isEmpty())
            Classify(receiver.RxFrame(), statusCode);
        // What the sequencer's wait does before it waits.
        receiver.AwaitResponse();
        receiver.StartWait();
    }
    return 0;
}
