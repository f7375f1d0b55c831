#include "frames.h"
#include "serial_port.h"

#include "fakes.h"

namespace {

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
    const QString framed =
        QStringLiteral("\x04\x02") + QString::fromLatin1(c.commandText) + QStringLiteral("\x03");
    EXPECT_EQ(CommandFrame(framed).toHex(' '), c.bytes.toHex(' '));
}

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
    EXPECT_EQ(frame.chopped(1), expected);
    EXPECT_EQ(uint8_t(frame.back()), 'W' ^ 'D' ^ ':' ^ '1' ^ '/' ^ 0x8A ^ 0xBF ^ 0x03);
}

TEST(CommandFrames, WithoutTextAreASingleNul) {
    EXPECT_EQ(CommandFrame(QString()), QByteArray(1, '\0'));
}

TEST(Sending, GoesOutOnlyOnAnOpenPortAndForgetsTheLastInput) {
    ProcessState s;
    FakeSerialLink serial;
    s.TxFrame = QByteArray::fromHex("040243490309");
    s.RxChar = "x";
    FrameSend(s, serial);
    EXPECT_TRUE(serial.written.empty());
    EXPECT_TRUE(s.RxChar.isEmpty());

    serial.openNow = true;
    FrameSend(s, serial);
    ASSERT_EQ(serial.written.size(), 1u);
    EXPECT_EQ(serial.written[0], s.TxFrame);
}

TEST(Sending, APollIsEotEnqAloneAndRestartsTheReceiver) {
    ProcessState s;
    FakeSerialLink serial;
    serial.openNow = true;
    s.RxState = 3;
    EnqSend(s, serial);
    EXPECT_EQ(s.RxState, 0);
    ASSERT_EQ(serial.written.size(), 1u);
    EXPECT_EQ(serial.written[0], QByteArray("\x04\x05"));
}

TEST(Sending, TheInputResetDiscardsPendingInput) {
    FakeSerialLink serial;
    InputReset(serial);
    EXPECT_EQ(serial.discards, 1);
}

class PortOpening : public testing::Test {
protected:
    FakePlatform f;
    Platform p = f.platform();
    ProcessState s;
    const QString title = QStringLiteral("通信ポートオープン");
};

TEST_F(PortOpening, OpensAndForgetsTheLastTrackTwo) {
    s.ReadTrack2 = QStringLiteral("1234");
    EXPECT_EQ(CardPortOpen(s, p), portopen::Opened);
    EXPECT_TRUE(f.serial.isOpen());
    EXPECT_TRUE(s.ReadTrack2.isEmpty());
    EXPECT_TRUE(f.view.boxes.empty());
}

TEST_F(PortOpening, TwiceSaysThePortIsInUseAndKeepsTheFirstOpening) {
    ASSERT_EQ(CardPortOpen(s, p), portopen::Opened);
    s.ReadTrack2 = QStringLiteral("1234");
    EXPECT_EQ(CardPortOpen(s, p), portopen::AlreadyOpen);
    EXPECT_TRUE(f.serial.isOpen());
    EXPECT_EQ(f.serial.opens, 1);
    EXPECT_EQ(s.ReadTrack2, QStringLiteral("1234"));
    EXPECT_EQ(f.view.boxes, (std::vector<Box>{{QStringLiteral("通信ポートが使用中です。"), title,
                                               BoxIcon::Error, BoxModality::Application}}));
}

TEST_F(PortOpening, FailureIsShownSystemModalAndKeepsTrackTwo) {
    f.serial.openSucceeds = false;
    s.ReadTrack2 = QStringLiteral("1234");
    EXPECT_EQ(CardPortOpen(s, p), portopen::Failed);
    EXPECT_FALSE(f.serial.isOpen());
    EXPECT_EQ(s.ReadTrack2, QStringLiteral("1234"));
    EXPECT_EQ(f.view.boxes, (std::vector<Box>{{QStringLiteral("通信ポートがオープン出来ません。"),
                                               title, BoxIcon::Error, BoxModality::System}}));
}

TEST_F(PortOpening, CloseClosesAnOpenPortAndIgnoresAClosedOne) {
    CardPortClose(p);
    EXPECT_FALSE(f.serial.isOpen());
    ASSERT_EQ(CardPortOpen(s, p), portopen::Opened);
    CardPortClose(p);
    EXPECT_FALSE(f.serial.isOpen());
    EXPECT_EQ(CardPortOpen(s, p), portopen::Opened);
}

} // namespace
