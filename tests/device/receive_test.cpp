#include "receive.h"

#include "serial_link.h"

#include <gtest/gtest.h>

namespace {

struct ReceiveCase {
    const char* name;
    int16_t startState;
    QByteArray startFrame;
    QByteArray bytes;
    QByteArray frame;
    int16_t state;
    // CommEventCode after each byte: 2 only for the byte that completes the response.
    QByteArray codes;
};

class Receiver : public testing::TestWithParam<ReceiveCase> {};

TEST_P(Receiver, CollectsOneResponse) {
    const ReceiveCase& c = GetParam();
    ProcessState s;
    s.RxState = c.startState;
    s.RxFrame = c.startFrame;
    QByteArray codes;
    for (char byte : c.bytes) {
        OnComm(s, serialevent::DataReceived, byte);
        codes += char('0' + s.CommEventCode);
        EXPECT_EQ(s.RxChar, QByteArray(1, byte));
    }
    EXPECT_EQ(s.RxFrame.toHex(' '), c.frame.toHex(' '));
    EXPECT_EQ(s.RxState, c.state);
    EXPECT_EQ(codes, c.codes);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Transitions, Receiver, testing::Values(
    ReceiveCase{"answer", 0, "old", QByteArray("\x02" "AB\x03\x00", 5),
                QByteArray("AB\x03\x00", 4), 3, "00002"},
    ReceiveCase{"ack", 0, "old", "\x06", "R0000", 3, "2"},
    ReceiveCase{"nak", 0, "old", "\x15", "", 3, "2"},
    ReceiveCase{"eot", 0, "old", "\x04", "", 3, "2"},
    ReceiveCase{"noiseBeforeStx", 0, "", QByteArray("xy\x00\x7f\x02" "A\x03Z", 8), "A\x03Z", 3,
                "00000002"},
    ReceiveCase{"controlBytesInText", 0, "", "\x02\x02\x06\x15\x04\x05\x03Z",
                "\x02\x06\x15\x04\x05\x03Z", 3, "00000002"},
    // The STX was lost: the ETX starts the check byte after what the frame already held.
    ReceiveCase{"etxWithoutStx", 0, "AB", "\x03Z", "AB\x03Z", 3, "02"},
    ReceiveCase{"bytesAfterTheCheckByte", 0, "", "\x06xyz\x02\x03\x06", "R0000", 3, "2000000"},
    // A late acknowledgement, then the answer to the poll sent since: the answer counts.
    ReceiveCase{"answerRightBehindAnAck", 0, "", "\x06\x02" "AMS90\x03U", "AMS90\x03U", 3,
                "200000002"},
    ReceiveCase{"answerRightBehindAnEot", 0, "", "\x04\x02" "A\x03Z", "A\x03Z", 3, "20002"},
    ReceiveCase{"textWithoutEtx", 0, "", "\x02" "ACI20", "ACI20", 1, "000000"},
    ReceiveCase{"inCheckByte", 2, "ACI20\x03", "\x15", "ACI20\x03\x15", 3, "2"}),
    [](const testing::TestParamInfo<ReceiveCase>& info) { return info.param.name; });
// clang-format on

TEST(Receiver, ALineEventKeepsItsCodeAndLeavesTheFrame) {
    ProcessState s;
    s.RxState = 1;
    s.RxFrame = "AB";
    s.RxChar = "B";
    OnComm(s, serialevent::LineError, 0);
    EXPECT_EQ(s.CommEventCode, serialevent::LineError);
    EXPECT_EQ(s.RxState, 1);
    EXPECT_EQ(s.RxFrame, QByteArray("AB"));
    EXPECT_EQ(s.RxChar, QByteArray("B"));
}

} // namespace
