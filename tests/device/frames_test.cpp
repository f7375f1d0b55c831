/*
 * Checks the helpers that turn command text into serial frames and send them. The check byte is
 * the XOR of the text's CP932 bytes from a 1-based byte position. A frame that starts with EOT STX
 * is therefore checked from position 3, ETX included, and CommandFrame appends that byte after the
 * encoded text. The Sending tests drive FrameSend, EnqSend and InputReset against a fake platform
 * and read back what its serial port recorded.
 */
#include "device/internal/frames.h"

#include "fakes.h"

namespace {

// One check-byte case: the text, the 1-based byte position to start from, and the expected XOR.
struct BccCase {
    QString text;
    int16_t start;
    uint8_t bcc;
};

class CheckByte : public testing::TestWithParam<BccCase> {};

TEST_P(CheckByte, XorsTheCp932BytesFromTheStartPosition) {
    const BccCase& c = GetParam();
    EXPECT_EQ(BccCalc(c.text, c.start), c.bcc);
}

// For 04 02 43 49 03 from position 3, 0x43^0x49 is 0x0A, and ^0x03 gives 0x09. From position 1,
// EOT and STX fold in too, giving 0x0F. Empty text, or a start past the last byte, yields 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckByte,
    testing::Values(
        // From the first text byte, as the frame carries it; EOT and STX would change it.
        BccCase{QStringLiteral("\x04\x02"
                               "CI\x03"),
                3, 0x09},
        BccCase{QStringLiteral("\x04\x02"
                               "CI\x03"),
                1, 0x0F},
        // 漢 is 8A BF: positions count bytes, and both bytes count.
        BccCase{QStringLiteral("A漢"), 2, 0x8A ^ 0xBF}, BccCase{QStringLiteral("A漢"), 3, 0xBF},
        BccCase{QString(), 1, 0x00}, BccCase{QStringLiteral("CI"), 3, 0x00},
        BccCase{QStringLiteral("CI"), 30, 0x00}));

struct FrameCase {
    const char* commandText;
    QByteArray bytes;
};

class CommandFrames : public testing::TestWithParam<FrameCase> {};

TEST_P(CommandFrames, GoOutWithTheirCheckByte) {
    const FrameCase& c = GetParam();
    // Each case gets the same EOT STX prefix and ETX suffix, so only the command letters vary.
    const QString framed =
        QStringLiteral("\x04\x02") + QString::fromLatin1(c.commandText) + QStringLiteral("\x03");
    EXPECT_EQ(CommandFrame(framed).toHex(' '), c.bytes.toHex(' '));
}

// For "PA", 0x50^0x41^0x03 is 0x12, the last byte of the frame.
INSTANTIATE_TEST_SUITE_P(Examples, CommandFrames,
                         testing::Values(FrameCase{"CI", QByteArray::fromHex("040243490309")},
                                         FrameCase{"PA", QByteArray::fromHex("040250410312")},
                                         FrameCase{"CO", QByteArray::fromHex("0402434F030F")},
                                         FrameCase{
                                             "MS:H7C7Z0K1M0F1N0X0Y6",
                                             QByteArray("\x04\x02MS:H7C7Z0K1M0F1N0X0Y6\x03\x4F")}));

TEST(CommandFrames, WithDoubleByteTextCarryBothBytesInTheCheckByte) {
    const QByteArray frame = CommandFrame(QStringLiteral("\x04\x02"
                                                         "WD:1/漢\x03"));
    const QByteArray expected = QByteArray("\x04\x02WD:1/\x8A\xBF\x03");
    // chopped(1) drops the check byte, so the encoded body is compared on its own.
    EXPECT_EQ(frame.chopped(1), expected);
    EXPECT_EQ(uint8_t(frame.back()), 'W' ^ 'D' ^ ':' ^ '1' ^ '/' ^ 0x8A ^ 0xBF ^ 0x03);
}

TEST(CommandFrames, WithoutTextAreASingleNul) {
    EXPECT_EQ(CommandFrame(QString()), QByteArray(1, '\0'));
}

class Sending : public testing::Test {
protected:
    FakePlatform f;
    // The link is built on the fake's parts, so its writes land in f.serial.written.
    LinkState link{f.serial, f.timer, f.pump, f.view};
};

// The last input byte is forgotten even on a closed port where nothing is written. Once openNow is
// set, the frame goes out unchanged as a single write.
TEST_F(Sending, GoesOutOnlyOnAnOpenPortAndForgetsTheLastInput) {
    link.TxFrame = QByteArray::fromHex("040243490309");
    link.receiver.OnComm(SerialEvent::DataReceived, 'x');
    FrameSend(link);
    EXPECT_TRUE(f.serial.written.empty());
    EXPECT_TRUE(link.receiver.RxChar().isEmpty());

    f.serial.openNow = true;
    FrameSend(link);
    ASSERT_EQ(f.serial.written.size(), 1u);
    EXPECT_EQ(f.serial.written[0], link.TxFrame);
}

// A lone ACK leaves the receiver Complete, and the poll must bring it back to Idle as it writes
// EOT ENQ.
TEST_F(Sending, APollIsEotEnqAloneAndRestartsTheReceiver) {
    f.serial.openNow = true;
    link.receiver.OnComm(SerialEvent::DataReceived, '\x06');
    ASSERT_EQ(link.receiver.state(), RxState::Complete);
    EnqSend(link);
    EXPECT_EQ(link.receiver.state(), RxState::Idle);
    ASSERT_EQ(f.serial.written.size(), 1u);
    EXPECT_EQ(f.serial.written[0], QByteArray("\x04\x05"));
}

TEST_F(Sending, TheInputResetDiscardsPendingInput) {
    InputReset(f.serial);
    EXPECT_EQ(f.serial.discards, 1);
}

} // namespace
