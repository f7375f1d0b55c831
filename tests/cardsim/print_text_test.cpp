/*
 * Checks how the simulator reads print text. decodeDeviceText turns the device's bytes into runs
 * of text, each with one character size: ESC K and ESC H open and close a double-byte run, and ESC
 * e with two digits sets the size. decodePrintLine reads x and y from a print command's position
 * field. Each table case goes through expectDecoded, which compares the runs in order. Unreadable
 * bytes are expected as U+FFFD, with reading going on after them. One test checks each double-byte
 * character cp932::decode can read against a JIS code worked out here.
 */
#include "cardsim/print_text.h"

#include "platform/cp932.h"

#include <gtest/gtest.h>
#include <vector>

using namespace cardsim;
using namespace Qt::StringLiterals;

namespace {

// The one character that every unreadable byte or sequence is expected to become.
const QString Unreadable(QChar::ReplacementCharacter);

QByteArray hex(const char* digits) {
    return QByteArray::fromHex(digits);
}

struct Case {
    const char* name;
    QByteArray deviceText;
    std::vector<TextRun> expected;
};

// Compares the count first with ASSERT, so the loop never indexes past either vector. A failed
// ASSERT leaves only this helper, so the caller's remaining cases still run.
void expectDecoded(const Case& c) {
    const std::vector<TextRun> runs = decodeDeviceText(c.deviceText);
    ASSERT_EQ(runs.size(), c.expected.size()) << c.name;
    for (size_t index = 0; index < runs.size(); ++index) {
        EXPECT_EQ(runs[index].text, c.expected[index].text) << c.name << ", run " << index;
        EXPECT_EQ(runs[index].size, c.expected[index].size) << c.name << ", run " << index;
    }
}

// The two digits after ESC e fill the two fields in the order sent: "e21" gives {2, 1} and "e13"
// gives {1, 3}.
constexpr CharacterSize Normal{1, 1};
constexpr CharacterSize Double{2, 2};
constexpr CharacterSize DoubleHeight{2, 1};

TEST(CardsimPrintText, ReadsCharactersShiftCodesAndSizes) {
    const Case cases[] = {
        {"ASCII", "No Data", {{Normal, "No Data"}}},
        {"half-width katakana", hex("BE D7 CB DF BD C4"), {{Normal, u"ｾﾗﾋﾟｽﾄ"_s}}},
        {"a kanji run with the ideographic space",
         hex("1B 4B 3B 61 21 21 4C 3E 1B 48 20"),
         {{Normal, u"氏　名 "_s}}},
        {"kana and kanji, then blanks",
         hex("1B 4B 24 34 4D 68 45 39 46 7C 1B 48 20 20"),
         {{Normal, u"ご来店日  "_s}}},
        {"a run between single bytes", hex("41 1B 4B 46 7C 1B 48 42"), {{Normal, u"A日B"_s}}},
        {"a run left open at the end", hex("1B 4B 46 7C"), {{Normal, u"日"_s}}},
        {"shift codes that change nothing",
         hex("1B 48 41 1B 4B 1B 4B 46 7C"),
         {{Normal, u"A日"_s}}},
        {"an emphasised slot",
         "\x1B"
         "e22"
         "1234\x1B"
         "e11",
         {{Double, "1234"}}},
        {"an emphasised empty slot leaves no run",
         "\x1B"
         "e22\x1B"
         "e11",
         {}},
        {"the labelled name: the size stays to the end",
         hex("1B 4B 3B 61 21 21 4C 3E 1B 48 20") +
             "\x1B"
             "e21" +
             hex("1B 4B 3B 33 45 44 1B 48"),
         {{Normal, u"氏　名 "_s}, {DoubleHeight, u"山田"_s}}},
        {"sizes from every digit pair",
         "\x1B"
         "e13A\x1B"
         "e91B",
         {{{1, 3}, "A"}, {{9, 1}, "B"}}},
        {"nothing", "", {}},
    };
    // A size change closes the current run and opens a new one. A size slot with no text between
    // its codes adds no run.
    for (const Case& c : cases)
        expectDecoded(c);
}

// A broken escape becomes one replacement. The bytes after the ESC are then read as plain text:
// "e2" and "e20X" appear in the output. A broken pair inside a double-byte run becomes a single
// replacement.
TEST(CardsimPrintText, UnreadableBytesBecomeReplacementsAndReadingGoesOn) {
    const Case cases[] = {
        {"a lone ESC at the end", "AB\x1B", {{Normal, "AB" + Unreadable}}},
        {"an ESC before an unknown letter", "A\x1BZB", {{Normal, "A" + Unreadable + "ZB"}}},
        {"a size with a digit missing",
         "\x1B"
         "e2",
         {{Normal, Unreadable + "e2"}}},
        {"a size of zero",
         "\x1B"
         "e20X",
         {{Normal, Unreadable + "e20X"}}},
        {"an odd byte before the run's close",
         hex("1B 4B 46 7C 46 1B 48 41"),
         {{Normal, u"日"_s + Unreadable + "A"}}},
        {"an odd byte at the end of an open run", hex("1B 4B 46"), {{Normal, Unreadable}}},
        {"a code above the JIS rows", hex("1B 4B 7F 21 1B 48"), {{Normal, Unreadable}}},
        {"a control byte inside a pair", hex("1B 4B 46 0A 1B 48"), {{Normal, Unreadable}}},
        {"an empty JIS row", hex("1B 4B 29 21 1B 48"), {{Normal, Unreadable}}},
        {"bytes that stand for no single character",
         hex("07 41 80 A0 E0 FF"),
         {{Normal, Unreadable + "A" + Unreadable + Unreadable + Unreadable + Unreadable}}},
    };
    for (const Case& c : cases)
        expectDecoded(c);
}

// The host's side of the shift codes, from the Shift-JIS to JIS X 0208 arithmetic: every
// double-byte character of the standard rows must come back as itself, and the
// user-defined area, which lies beyond the rows, as U+FFFD.
TEST(CardsimPrintText, EveryDoubleByteCharacterComesBackFromItsJisCode) {
    // Counts the pairs actually checked, so a decoder that rejected almost everything would fail
    // the final check instead of passing with nothing tested.
    int checked = 0;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        // Lead bytes from 0xA0 to 0xDF are single-byte characters, and 0x7F is never a trail byte,
        // so neither starts or ends a pair.
        if (lead >= 0xA0 && lead <= 0xDF)
            continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F)
                continue;
            const QString character = cp932::decode(QByteArray(1, char(lead)) + char(trail));
            // Pairs the code page does not map have no JIS code to test.
            if (character == Unreadable)
                continue;
            // Each lead byte covers two JIS rows, and trail bytes from 0x9F upward fall in the
            // second. For example, lead 0x88 with trail 0x9F gives 2 * (0x88 - 0x81) + 0x21 + 1 =
            // 0x30.
            const int first =
                2 * (lead - (lead <= 0x9F ? 0x81 : 0xC1)) + 0x21 + (trail >= 0x9F ? 1 : 0);
            // The three trail ranges map onto 0x21 to 0x7E. In the example, trail 0x9F gives 0x9F
            // - 0x7E = 0x21, so the JIS code is 0x30 0x21.
            const int second = trail <= 0x7E   ? trail - 0x1F
                               : trail <= 0x9E ? trail - 0x20
                                               : trail - 0x7E;
            const QByteArray text =
                QByteArray("\x1BK") + char(first) + char(second) + QByteArray("\x1BH");
            // Leads from 0xF0 upward are the user-defined area.
            const QString expected = lead >= 0xF0 ? Unreadable : character;
            ASSERT_EQ(decodeDeviceText(text).at(0).text, expected)
                << std::hex << lead << " " << trail;
            ++checked;
        }
    }
    EXPECT_GT(checked, 7000) << "the code page's double-byte characters were walked";
}

// The position's texts are kept as sent, even when they are not numbers. x and y get a value only
// when the text is plain digits: "06" reads as 6, while "1a", "+4" and an empty field give none.
TEST(CardsimPrintText, PositionGivesNumbersAndTheTextsAsSent) {
    const struct {
        QByteArray position;
        QString xText, yText;
        std::optional<int> x, y;
    } cases[] = {
        {"PD:0/06/4/", "06", "4", 6, 4},
        {"PD:0/0/0/", "0", "0", 0, 0},
        {"PD:0/175/192/", "175", "192", 175, 192},
        {"PD:0/1a/+4/", "1a", "+4", std::nullopt, std::nullopt},
        {"PD:0///", "", "", std::nullopt, std::nullopt},
        {"", "", "", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // The text is the same in every case, so a bad position only affects the position fields.
        const DecodedLine line = decodePrintLine({c.position, "No Data"});
        EXPECT_EQ(line.xText, c.xText) << c.position.constData();
        EXPECT_EQ(line.yText, c.yText) << c.position.constData();
        EXPECT_EQ(line.x, c.x) << c.position.constData();
        EXPECT_EQ(line.y, c.y) << c.position.constData();
        EXPECT_EQ(line.text(), "No Data");
    }
    // A print command without the three slashes keeps all of its text as the line.
    EXPECT_EQ(decodePrintLine(splitPrintLine("PD:0/06")).text(), "PD:0/06");
}

} // namespace
