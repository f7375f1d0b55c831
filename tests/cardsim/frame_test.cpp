/*
 * Tests the framing helpers and the stream parser. checkByte is the XOR of the text bytes and the
 * closing byte. answerFrame wraps text in STX, the closing byte and that check byte, and its
 * spoilt form inverts the check byte. unendingText produces the digits of an answer that never
 * ends. HostParser takes one byte at a time and returns a message only when a frame, poll, empty
 * cell or stray run is complete.
 */
#include "cardsim/frame.h"

#include <gtest/gtest.h>
#include <vector>

using namespace cardsim;

namespace {

QByteArray hex(const char* digits) {
    // Spaces between hex digits are allowed, as fromHex skips characters that are not hex digits.
    return QByteArray::fromHex(digits);
}

// The host's command frames as they stand on the line, with their check bytes worked
// out by hand.
TEST(CardsimFrame, CheckByteCoversTextAndEtxOnly) {
    // Every expected value is the XOR of the text bytes and 0x03. For example, 0x43 ^ 0x49 = 0x0A,
    // and 0x0A ^ 0x03 = 0x09 for "CI". Empty text leaves 0x03 alone, which shows that the opening
    // bytes are not included.
    const struct {
        QByteArray text;
        char expected;
    } cases[] = {
        {"CI", 0x09}, {"PA", 0x12}, {"CO", 0x0F}, {"MS:H7C7Z0K1M0F1N0X0Y6", 0x4F}, {"", 0x03},
    };
    for (const auto& c : cases)
        EXPECT_EQ(checkByte(c.text), c.expected) << c.text.constData();
}

TEST(CardsimFrame, AnswerFrameIsStxTextEtxCheckByte) {
    // The check byte of "ACI20" works out to 0x4A, so STX is not part of it either.
    EXPECT_EQ(answerFrame("ACI20"), hex("02 41 43 49 32 30 03 4A"));
    // Spoilt: every bit of the check byte flipped, the rest untouched.
    EXPECT_EQ(answerFrame("ACI20", true), hex("02 41 43 49 32 30 03 B5"));
}

// An answer that never ends runs on in digits, the same wherever a piece of it is cut.
TEST(CardsimFrame, UnendingTextIsDigitsWithoutEtx) {
    // The digit at each position is that position mod 10, so any cut can be produced from its
    // offset alone.
    EXPECT_EQ(unendingText(0, 12), "012345678901");
    EXPECT_EQ(unendingText(7, 5), "78901");
    // The offset is larger than 32 bits can hold, and 10'000'000'003 mod 10 = 3 still starts the
    // run at "3".
    EXPECT_EQ(unendingText(10'000'000'003, 2), "34");
}

struct Expected {
    HostMessage::Kind kind;
    QByteArray bytes;
    QByteArray text;
    bool checkByteOk;
};

// Feeds the stream one byte at a time, as the line delivers it, and keeps every completed message
// in order.
std::vector<HostMessage> feedAll(HostParser& parser, const QByteArray& stream) {
    std::vector<HostMessage> messages;
    for (const char byte : stream)
        if (auto message = parser.feed(byte))
            messages.push_back(*message);
    return messages;
}

TEST(CardsimFrame, ParserSplitsTheHostStreamIntoMessages) {
    const struct {
        const char* name;
        QByteArray stream;
        std::vector<Expected> expected;
    } cases[] = {
        {"frame",
         hex("04 02 43 49 03 09"),
         {{HostMessage::Command, hex("04 02 43 49 03 09"), "CI", true}}},
        {"poll", hex("04 05"), {{HostMessage::Poll, hex("04 05"), "", true}}},
        {"empty print cell", hex("00"), {{HostMessage::EmptyCell, hex("00"), "", true}}},
        {"wrong check byte",
         hex("04 02 43 49 03 0F"),
         {{HostMessage::Command, hex("04 02 43 49 03 0F"), "CI", false}}},
        {"control bytes inside the text are text",
         hex("04 02 1B 4B 04 05 03 52"),
         {{HostMessage::Command, hex("04 02 1B 4B 04 05 03 52"), hex("1B 4B 04 05"), true}}},
        {"frame, poll, frame back to back",
         hex("04 02 43 4F 03 0F 04 05 04 02 43 4C 03 0C"),
         {{HostMessage::Command, hex("04 02 43 4F 03 0F"), "CO", true},
          {HostMessage::Poll, hex("04 05"), "", true},
          {HostMessage::Command, hex("04 02 43 4C 03 0C"), "CL", true}}},
        {"stray byte before a poll",
         hex("41 04 05"),
         {{HostMessage::Stray, hex("41"), "", true}, {HostMessage::Poll, hex("04 05"), "", true}}},
        {"EOT that opens nothing", hex("04 41"), {{HostMessage::Stray, hex("04 41"), "", true}}},
        {"doubled EOT still opens the frame",
         hex("04 04 02 43 49 03 09"),
         {{HostMessage::Stray, hex("04"), "", true},
          {HostMessage::Command, hex("04 02 43 49 03 09"), "CI", true}}},
    };
    for (const auto& c : cases) {
        HostParser parser;
        const auto messages = feedAll(parser, c.stream);
        ASSERT_EQ(messages.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < messages.size(); ++i) {
            EXPECT_EQ(messages[i].kind, c.expected[i].kind) << c.name;
            EXPECT_EQ(messages[i].bytes, c.expected[i].bytes) << c.name;
            EXPECT_EQ(messages[i].text, c.expected[i].text) << c.name;
            EXPECT_EQ(messages[i].checkByteOk, c.expected[i].checkByteOk) << c.name;
        }
    }
}

TEST(CardsimFrame, ResetForgetsAHalfReceivedFrame) {
    HostParser parser;
    // Three bytes of an unfinished frame produce nothing.
    EXPECT_TRUE(feedAll(parser, hex("04 02 43")).empty());
    // Without the reset, the poll bytes would be read as text of the open frame.
    parser.reset();
    const auto messages = feedAll(parser, hex("04 05"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, HostMessage::Poll);
}

} // namespace
