#include "device/internal/receive.h"

#include "platform/serial_link.h"

#include <gtest/gtest.h>

namespace {

// A receiver that holds `frame` in `state`, as the bytes of an earlier wait left it: the
// frame's STX and bytes, then for the idle state the start of a new wait.
Receiver At(RxState state, const QByteArray& frame) {
    Receiver receiver;
    if (state == RxState::Idle && frame.isEmpty())
        return receiver;
    for (char byte : '\x02' + frame)
        receiver.OnComm(SerialEvent::DataReceived, byte);
    if (state == RxState::Idle)
        receiver.StartWait();
    EXPECT_EQ(receiver.state(), state);
    EXPECT_EQ(receiver.RxFrame(), frame);
    return receiver;
}

struct ReceiveCase {
    const char* name;
    RxState startState;
    QByteArray startFrame;
    QByteArray bytes;
    QByteArray frame;
    RxState state;
    // CommEventCode after each byte: 2 only for the byte that completes the response, 0 for
    // none.
    QByteArray codes;
};

class Receiving : public testing::TestWithParam<ReceiveCase> {};

TEST_P(Receiving, CollectsOneResponse) {
    const ReceiveCase& c = GetParam();
    Receiver receiver = At(c.startState, c.startFrame);
    QByteArray codes;
    for (char byte : c.bytes) {
        receiver.OnComm(SerialEvent::DataReceived, byte);
        const std::optional<SerialEvent> code = receiver.CommEventCode();
        codes += char('0' + (code ? static_cast<int>(*code) : 0));
        EXPECT_EQ(receiver.RxChar(), QByteArray(1, byte));
    }
    EXPECT_EQ(receiver.RxFrame().toHex(' '), c.frame.toHex(' '));
    EXPECT_EQ(receiver.state(), c.state);
    EXPECT_EQ(codes, c.codes);
}

// "0" for each byte but the last, "2" for the last: a response that only its last byte
// completes.
QByteArray CompletedByTheLast(qsizetype bytes) {
    return QByteArray(bytes - 1, '0') + '2';
}

const QByteArray kTrack(69, '7');

constexpr RxState Idle = RxState::Idle;
constexpr RxState InText = RxState::InText;
constexpr RxState CheckByte = RxState::CheckByte;
constexpr RxState Complete = RxState::Complete;

// clang-format off
INSTANTIATE_TEST_SUITE_P(Transitions, Receiving, testing::Values(
    ReceiveCase{"answer", Idle, "old", QByteArray("\x02" "AB\x03\x00", 5),
                QByteArray("AB\x03\x00", 4), Complete, "00002"},
    ReceiveCase{"ack", Idle, "old", "\x06", "R0000", Complete, "2"},
    ReceiveCase{"nak", Idle, "old", "\x15", "", Complete, "2"},
    ReceiveCase{"eot", Idle, "old", "\x04", "", Complete, "2"},
    ReceiveCase{"noiseBeforeStx", Idle, "", QByteArray("xy\x00\x7f\x02" "A\x03Z", 8), "A\x03Z",
                Complete, "00000002"},
    ReceiveCase{"controlBytesInText", Idle, "", "\x02\x02\x06\x15\x04\x05\x03Z",
                "\x02\x06\x15\x04\x05\x03Z", Complete, "00000002"},
    // The STX was lost: the ETX starts the check byte after what the frame already held.
    ReceiveCase{"etxWithoutStx", Idle, "AB", "\x03Z", "AB\x03Z", Complete, "02"},
    ReceiveCase{"bytesAfterTheCheckByte", Idle, "", "\x06xyz\x02\x03\x06", "R0000", Complete,
                "2000000"},
    // A late acknowledgement, then the answer to the poll sent since: the answer counts.
    ReceiveCase{"answerRightBehindAnAck", Idle, "", "\x06\x02" "AMS90\x03U", "AMS90\x03U",
                Complete, "200000002"},
    ReceiveCase{"answerRightBehindAnEot", Idle, "", "\x04\x02" "A\x03Z", "A\x03Z", Complete,
                "20002"},
    ReceiveCase{"textWithoutEtx", Idle, "", "\x02" "ACI20", "ACI20", InText, "000000"},
    ReceiveCase{"inCheckByte", CheckByte, "ACI20\x03", "\x15", "ACI20\x03\x15", Complete, "2"},
    // The longest answer a command gets, and one padded up to the limit, are whole.
    ReceiveCase{"trackRead", Idle, "", "\x02" "ADT902" + kTrack + "\x03Z",
                "ADT902" + kTrack + "\x03Z", Complete, CompletedByTheLast(78)},
    ReceiveCase{"paddedToTheLimit", Idle, "", '\x02' + QByteArray(kAnswerTextLimit, '7') + "\x03Z",
                QByteArray(kAnswerTextLimit, '7') + "\x03Z", Complete,
                CompletedByTheLast(kAnswerTextLimit + 3)},
    // One text byte more and the frame is dropped like noise; the next answer counts.
    ReceiveCase{"pastTheLimit", Idle, "",
                '\x02' + QByteArray(kAnswerTextLimit + 1, '7') + "\x02" "ACO90\x03Z",
                "ACO90\x03Z", Complete, CompletedByTheLast(kAnswerTextLimit + 10)}),
    [](const testing::TestParamInfo<ReceiveCase>& info) { return info.param.name; });
// clang-format on

TEST(Receiver, ALineEventKeepsItsCodeAndLeavesTheFrame) {
    Receiver receiver = At(InText, "AB");
    receiver.OnComm(SerialEvent::LineError, 0);
    EXPECT_EQ(receiver.CommEventCode(), SerialEvent::LineError);
    EXPECT_EQ(receiver.state(), InText);
    EXPECT_EQ(receiver.RxFrame(), QByteArray("AB"));
    EXPECT_EQ(receiver.RxChar(), QByteArray("B"));
}

// Between waits the sequencer resets the receiver: a new wait keeps the bytes a line event
// cut short, a new response drops them, a frame or poll sent forgets the byte taken last.
TEST(Receiver, ResetsOnlyWhatEachStepOfTheSequencerAsks) {
    Receiver receiver = At(InText, "AB");
    receiver.OnComm(SerialEvent::LineError, 0);
    receiver.StartWait();
    EXPECT_EQ(receiver.state(), Idle);
    EXPECT_EQ(receiver.CommEventCode(), std::nullopt);
    EXPECT_TRUE(receiver.RxChar().isEmpty());
    EXPECT_EQ(receiver.RxFrame(), QByteArray("AB"));

    receiver.OnComm(SerialEvent::DataReceived, '\x06');
    receiver.FrameSent();
    EXPECT_TRUE(receiver.RxChar().isEmpty());
    EXPECT_EQ(receiver.state(), Complete);
    receiver.Restart();
    EXPECT_EQ(receiver.state(), Idle);
    EXPECT_EQ(receiver.RxFrame(), QByteArray("R0000"));
    receiver.AwaitResponse();
    EXPECT_TRUE(receiver.RxFrame().isEmpty());
}

} // namespace
