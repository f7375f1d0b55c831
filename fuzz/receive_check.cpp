// The device's bytes through the receiver, each complete response through the classes, as
// the sequencer's waits hand them on.

#include "property.h"
#include "receive.h"
#include "response_check.h"
#include "serial_link.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

namespace {

constexpr int16_t kClasses[] = {responseclass::Done,     responseclass::Restart,
                                responseclass::Refused,  responseclass::Error,
                                responseclass::NotFinal, responseclass::TooShort};

bool IsClass(int16_t c) {
    for (int16_t known : kClasses)
        if (c == known)
            return true;
    return false;
}

void Classify(ProcessState& s) {
    const QString statusBefore = s.StatusCode;
    const Classified pure = ClassifyResponse(s.RxFrame);
    const int16_t responseClass = ResponseCheck(s, s.RxFrame);
    Require(IsClass(responseClass), "a response gets one of the classes");
    Require(pure.responseClass == responseClass &&
                pure.status.value_or(statusBefore) == s.StatusCode,
            "classifying alone gives the class and status the check sets", s.StatusCode);
    const bool tooShort = s.RxFrame.size() < 5;
    Require((responseClass == responseclass::TooShort) == tooShort,
            "too short means fewer than five bytes");
    if (tooShort) {
        Require(s.StatusCode == statusBefore, "a short response leaves the status as it was");
        return;
    }
    const qsizetype statusLength = s.RxFrame[0] == 'A' ? 2 : s.RxFrame[0] == 'R' ? 1 : 0;
    Require(statusLength == 0 ? s.StatusCode == QStringLiteral("00")
                              : s.StatusCode.size() == statusLength,
            "the status has the length of the response's kind", s.StatusCode);
}

// What the sequencer's wait does before it waits.
void Reset(ProcessState& s) {
    s.RxFrame.clear();
    s.RxChar.clear();
    s.RxState = rxstate::Idle;
    s.CommEventCode = 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ProcessState s;
    s.StatusCode = QStringLiteral("before");
    for (size_t i = 0; i < size; ++i) {
        const int16_t before = s.RxState;
        OnComm(s, serialevent::DataReceived, char(data[i]));
        Require(s.RxState >= rxstate::Idle && s.RxState <= rxstate::Complete,
                "the receiver stays in its four states");
        const bool completed = before != rxstate::Complete && s.RxState == rxstate::Complete;
        Require(s.CommEventCode == (completed ? serialevent::DataReceived : 0),
                "only the byte that completes a response keeps the data code");
        if (s.RxState != rxstate::Complete)
            continue;
        if (!s.RxFrame.isEmpty())
            Classify(s);
        Reset(s);
    }
    return 0;
}
