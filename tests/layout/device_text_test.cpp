#include "layout/device_text.h"

#include "platform/cp932.h"
#include "qt_print.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// What the sequencer puts on the line for a device text.
QByteArray OnTheLine(const QString& deviceText) {
    return cp932::encode(deviceText);
}

struct EncodeCase {
    const char* text; // UTF-8
    int16_t mode;
    const char* bytes; // hex
};

class DeviceTextEncoding : public testing::TestWithParam<EncodeCase> {};

TEST_P(DeviceTextEncoding, GivesTheDeviceItsBytesOneCharacterEach) {
    const EncodeCase& c = GetParam();
    const QString encoded = DeviceTextEncode(QString::fromUtf8(c.text), c.mode);
    EXPECT_EQ(OnTheLine(encoded).toHex(' '), QByteArray::fromHex(c.bytes).toHex(' '));
    EXPECT_EQ(OnTheLine(encoded).size(), encoded.size());
}

INSTANTIATE_TEST_SUITE_P(
    Examples, DeviceTextEncoding,
    testing::Values(EncodeCase{"氏　名 ", 1, "1B4B 3B61 2121 4C3E 1B48 20"},
                    EncodeCase{"氏　名 ", 0, "3B61 2121 4C3E 20"},
                    EncodeCase{"A日B", 1, "41 1B4B 467C 1B48 42"},
                    // The run is closed at the end of the text, and before a last lone byte.
                    EncodeCase{"日", 1, "1B4B 467C 1B48"},
                    EncodeCase{"日A", 1, "1B4B 467C 1B48 41"},
                    EncodeCase{"ご来店日  ", 1, "1B4B 2434 4D68 4539 467C 1B48 2020"},
                    // Lead bytes E0 and up: 熙 (EA A4) is the last character of JIS X 0208, 74 26.
                    EncodeCase{"熙", 1, "1B4B 7426 1B48"},
                    // Second bytes either side of the gaps: ミ 83 7E, ム 83 80, 亜 88 9F.
                    EncodeCase{"ミム亜", 0, "255F 2560 3021"},
                    // NEC special characters: ① is 87 40.
                    EncodeCase{"①", 0, "2D21"},
                    // Any mode but 1 leaves the shift codes out.
                    EncodeCase{"日", 2, "467C"}, EncodeCase{"日", -1, "467C"},
                    EncodeCase{"ｾﾗﾋﾟｽﾄ", 1, "BE D7 CB DF BD C4"},
                    EncodeCase{"ｾﾗﾋﾟｽﾄ日", 1, "BE D7 CB DF BD C4 1B4B 467C 1B48"},
                    EncodeCase{"No Data", 1, "4E6F2044617461"}, EncodeCase{"", 1, ""},
                    EncodeCase{"", 0, ""},
                    // User-defined characters (F0 40 is U+E000) and IBM extensions (髙 is
                    // FB FC) have codes above 7E: they go as the geta mark 〓.
                    EncodeCase{"\uE000", 1, "1B4B 222E 1B48"},
                    EncodeCase{"髙橋", 1, "1B4B 222E 3636 1B48"}, EncodeCase{"髙", 0, "222E"}));

TEST(DeviceTextEncoding, IsANoOpOnAnEncodedText) {
    for (const char* text : {"氏　名 山田 様", "ご来店日  2024/01/05", "ｾﾗﾋﾟｽﾄ 佐藤", "A日B",
                             "髙橋\uE000", "No Data"}) {
        const QString once = DeviceTextEncode(QString::fromUtf8(text), 1);
        EXPECT_EQ(DeviceTextEncode(once, 1), once) << text;
    }
}

struct PadCase {
    std::optional<QString> label;
    std::optional<QString> value;
    int16_t width;
    QString expected;
};

class LabelValuePadding : public testing::TestWithParam<PadCase> {};

TEST_P(LabelValuePadding, PutsTheValueAtTheRightOfTheWidth) {
    const PadCase& c = GetParam();
    EXPECT_EQ(LabelValuePad(c.label, c.value, c.width), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, LabelValuePadding,
    testing::Values(
        PadCase{u"会員No"_s, u"12345"_s, 26, u"会員No"_s + QString(15, u' ') + u"12345"_s},
        PadCase{u"会員No"_s, u"12345"_s, 12, u"会員No 12345"_s},
        // Eleven bytes do not fit in eleven: the label stands alone.
        PadCase{u"会員No"_s, u"12345"_s, 11, u"会員No"_s},
        PadCase{u"会員No"_s, u"12345"_s, 0, u"会員No"_s},
        PadCase{u"会員No"_s, u""_s, 26, u"会員No"_s},
        PadCase{u"会員No"_s, std::nullopt, 26, u"会員No"_s},
        PadCase{std::nullopt, u"12345"_s, 26, QString()},
        PadCase{u" "_s, u"P"_s, 26, u" "_s + QString(24, u' ') + u"P"_s},
        // Half-width katakana take one byte each.
        PadCase{u"ｾﾗﾋﾟｽﾄ"_s, u"佐藤"_s, 26, u"ｾﾗﾋﾟｽﾄ"_s + QString(16, u' ') + u"佐藤"_s}));

TEST(LabelValuePadding, FillsExactlyTheWidthInBytes) {
    const QString padded = LabelValuePad(u"氏　名"_s, u"山田 太郎 様"_s, 26);
    EXPECT_EQ(cp932::byteLength(padded), 26);
    EXPECT_TRUE(padded.endsWith(u" 山田 太郎 様"_s));
}

struct CutCase {
    QString text;
    int16_t width;
    QString expected;
};

class ByteWidthCutting : public testing::TestWithParam<CutCase> {};

TEST_P(ByteWidthCutting, KeepsWholeCharactersWithinTheWidth) {
    const CutCase& c = GetParam();
    EXPECT_EQ(ByteWidthCut(c.text, c.width), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Examples, ByteWidthCutting,
                         testing::Values(CutCase{u"店舗名：ABC"_s, 8, u"店舗名："_s},
                                         CutCase{u"店舗名：ABC"_s, 7, u"店舗名"_s},
                                         CutCase{u"店舗名：ABC"_s, 9, u"店舗名：A"_s},
                                         CutCase{u"店舗名：ABC"_s, 26, u"店舗名：ABC"_s},
                                         CutCase{u"店舗名：ABC"_s, 0, QString()},
                                         CutCase{u"店舗名：ABC"_s, -1, QString()},
                                         CutCase{u"ｱｲｳ"_s, 2, u"ｱｲ"_s},
                                         CutCase{QString(), 26, QString()},
                                         // A character outside the BMP stays whole.
                                         CutCase{u"😀A"_s, 1, u"😀"_s}));

struct DecodeCase {
    QByteArray track; // the track text's CP932 bytes
    QString expected;
};

class JisDecoding : public testing::TestWithParam<DecodeCase> {};

TEST_P(JisDecoding, TurnsCodePairsBackIntoCharacters) {
    const DecodeCase& c = GetParam();
    EXPECT_EQ(JisTextDecode(cp932::decode(c.track)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, JisDecoding,
    testing::Values(DecodeCase{"\x30\x21\x24\x22", u"亜あ"_s},
                    // Letters pair up too: "AB" is the character with Shift-JIS 91 61.
                    DecodeCase{"AB", cp932::decode("\x91\x61")}, DecodeCase{"A B", u"A B"_s},
                    DecodeCase{"\x30\x21\x24", u"亜$"_s},
                    DecodeCase{QByteArray("\0\x30\x21", 3), u"\0亜"_s},
                    DecodeCase{"\xB1\x30\x21\xB2", u"ｱ亜ｲ"_s}, DecodeCase{"\"\x2E", u"〓"_s},
                    // Row 2F has no characters.
                    DecodeCase{"\x2F\x21", u"\uFFFD"_s},
                    // A byte that is no CP932, or a double-byte character, stays as it is
                    // and does not take its neighbour into a pair.
                    DecodeCase{"\x80\x30\x21", u"\uFFFD亜"_s},
                    DecodeCase{"\x81\x20\x30\x21", u"\uFFFD 亜"_s},
                    DecodeCase{"\x93\xFA\x30\x21", u"日亜"_s}, DecodeCase{"", QString()}));

TEST(JisDecoding, UndoesTheTrackEncoding) {
    for (const char* text : {"山田　太郎", "ｾﾗﾋﾟｽﾄ 佐藤 様", "①ご来店 ﾎﾟｲﾝﾄ", "ミム亜熙", "応漾"}) {
        const QString original = QString::fromUtf8(text);
        EXPECT_EQ(JisTextDecode(DeviceTextEncode(original, 0)), original) << text;
    }
}

} // namespace
