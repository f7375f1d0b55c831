#include "platform/cp932.h"
#include "platform/internal/cp932_best_fit.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

QByteArray bytes(std::initializer_list<int> values) {
    QByteArray b;
    for (int v : values)
        b.append(char(v));
    return b;
}

struct Mapping {
    const char* what;
    QString text;
    QByteArray bytes;
};

// Characters that encode and decode as Windows maps them, both ways.
const Mapping kRoundTrips[] = {
    {"ASCII", QStringLiteral("No Data 09"), QByteArray("No Data 09")},
    {"half-width katakana", QStringLiteral("ｾﾗﾋﾟｽﾄ"), bytes({0xBE, 0xD7, 0xCB, 0xDF, 0xBD, 0xC4})},
    {"kanji and full-width blank", QStringLiteral("氏　名 "),
     bytes({0x8E, 0x81, 0x81, 0x40, 0x96, 0xBC, 0x20})},
    {"hiragana and kanji", QStringLiteral("ご来店日"),
     bytes({0x82, 0xB2, 0x97, 0x88, 0x93, 0x58, 0x93, 0xFA})},
    {"full-width tilde is 81 60", QStringLiteral("～"), bytes({0x81, 0x60})},
    {"NEC row 13", QStringLiteral("①∵"), bytes({0x87, 0x40, 0x81, 0xE6})},
    {"IBM extension kanji", QStringLiteral("纊髙"), bytes({0xFA, 0x5C, 0xFB, 0xFC})},
    {"IBM small roman numeral", QStringLiteral("ⅰ"), bytes({0xFA, 0x40})},
    {"full-width not sign", QStringLiteral("￢"), bytes({0x81, 0xCA})},
    {"user-defined area", QString(QChar(0xE000)) + QChar(0xE757), bytes({0xF0, 0x40, 0xF9, 0xFC})},
    {"control codes as themselves", QStringLiteral("\x1A\x1C\x7F\x02"),
     bytes({0x1A, 0x1C, 0x7F, 0x02})},
    {"control codes beside kanji", QStringLiteral("日\x1A\x7F"), bytes({0x93, 0xFA, 0x1A, 0x7F})},
    {"empty", QString(), QByteArray()},
};

TEST(Cp932, MapsBothWaysAsWindows) {
    for (const auto& m : kRoundTrips) {
        EXPECT_EQ(cp932::encode(m.text), m.bytes) << m.what;
        EXPECT_EQ(cp932::decode(m.bytes), m.text) << m.what;
        EXPECT_EQ(cp932::byteLength(m.text), m.bytes.size()) << m.what;
    }
}

TEST(Cp932, UnmappableCharactersBecomeQuestionMarks) {
    const struct {
        QString text;
        QByteArray bytes;
    } cases[] = {
        {QStringLiteral("–"), "?"}, // en dash U+2013: no code, no best fit
        {QStringLiteral("a–b"), "a?b"},
        {QStringLiteral("€5"), "?5"},
        {QStringLiteral("ā"), "?"}, // best fit covers Latin-1 only
        {QStringLiteral("あ😀あ"), bytes({0x82, 0xA0, '?', 0x82, 0xA0})},
        {QString(QChar(0xD800)) + u'x', "?x"}, // lone surrogate
        {QStringLiteral("\x7F–"), bytes({0x7F, '?'})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cp932::encode(c.text), c.bytes) << c.text.toStdString();
        EXPECT_EQ(cp932::byteLength(c.text), c.bytes.size()) << c.text.toStdString();
    }
}

TEST(Cp932, CharactersWithoutACodeTakeTheirBestFit) {
    const struct {
        const char* what;
        QString text;
        QByteArray bytes;
    } cases[] = {
        {"yen sign as the backslash code", QStringLiteral("¥"), "\x5C"},
        {"cent and pound as full-width", QStringLiteral("¢£"), bytes({0x81, 0x91, 0x81, 0x92})},
        {"not sign and macron", QStringLiteral("¬¯"), bytes({0x81, 0xCA, 0x81, 0x50})},
        {"accented letters as plain ones", QStringLiteral("Crème Brûlée Ø"), "Creme Brulee O"},
        {"guillemets as much-less and much-greater", QStringLiteral("«»"),
         bytes({0x81, 0xE1, 0x81, 0xE2})},
        {"micro sign as Greek mu", QStringLiteral("µ"), bytes({0x83, 0xCA})},
        // ICU gives the soft hyphen no byte at all.
        {"soft hyphen as hyphen", QStringLiteral("a\u00ADb"), "a-b"},
        {"hiragana vu as katakana", QStringLiteral("ゔ"), bytes({0x83, 0x94})},
        // ICU has a code of its own for 游; the table gives the same.
        {"kanji with its own code", QStringLiteral("游"), bytes({0x9F, 0xE0})},
        {"JIS wave dash as full-width tilde", QStringLiteral("〜"), bytes({0x81, 0x60})},
        {"JIS double vertical line", QStringLiteral("‖"), bytes({0x81, 0x61})},
        {"JIS minus as full-width hyphen-minus", QStringLiteral("−"), bytes({0x81, 0x7C})},
        {"JIS em dash as horizontal bar", QStringLiteral("—"), bytes({0x81, 0x5C})},
        {"between kanji, an unmappable character and a surrogate pair", QStringLiteral("日−€é😀〜"),
         bytes({0x93, 0xFA, 0x81, 0x7C, '?', 'e', '?', 0x81, 0x60})},
        {"beside a lone surrogate", QChar(0xDC00) + QStringLiteral("¥"), "?\x5C"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cp932::encode(c.text), c.bytes) << c.what;
        EXPECT_EQ(cp932::byteLength(c.text), c.bytes.size()) << c.what;
    }
}

// Every row of the table the build makes the codec's table of.
TEST(Cp932, EncodesEveryRowOfTheBestFitTable) {
    QFile table(QStringLiteral(DEVODIV_SOURCE_DIR "/src/platform/cp932_best_fit.tsv"));
    ASSERT_TRUE(table.open(QIODevice::ReadOnly | QIODevice::Text));
    int rows = 0;
    for (const QByteArray& row : table.readAll().split('\n')) {
        if (row.isEmpty() || row.startsWith('#'))
            continue;
        const QList<QByteArray> columns = row.split('\t');
        ASSERT_GE(columns.size(), 2) << row.toStdString();
        const QChar character(columns[0].mid(2).toUShort(nullptr, 16));
        const QByteArray code = QByteArray::fromHex(columns[1]);
        EXPECT_EQ(cp932::encode(character), code) << row.toStdString();
        // The code stands for a character of its own, which encodes to it again.
        const QString lookAlike = cp932::decode(code);
        EXPECT_FALSE(lookAlike.contains(QChar::ReplacementCharacter)) << row.toStdString();
        EXPECT_EQ(cp932::encode(lookAlike), code) << row.toStdString();
        ++rows;
    }
    EXPECT_EQ(rows, 85);
}

// Over the whole BMP: the best-fit characters take their codes (the 85 of Windows and the
// four JIS forms), every other character keeps its own code or becomes "?".
TEST(Cp932, OnlyTheBestFitCharactersChangeOnTheWay) {
    // ICU's one fallback from the private use area, a vendor's № that becomes 87 82; Windows
    // gives it "?". Left as ICU has it.
    constexpr char16_t kIcuPrivateUseFallback = 0xF86F;
    int bestFit = 0;
    for (char32_t u = 0; u <= 0xFFFF; ++u) {
        const QChar c{char16_t(u)};
        if (c.isSurrogate() || c == QChar(kIcuPrivateUseFallback))
            continue;
        const QByteArray encoded = cp932::encode(c);
        if (const std::optional<QByteArray> code = cp932::bestFitCode(c)) {
            EXPECT_EQ(encoded, *code) << "U+" << std::hex << unsigned(u);
            ++bestFit;
        } else if (encoded != "?") {
            EXPECT_EQ(cp932::decode(encoded), QString(c)) << "U+" << std::hex << unsigned(u);
        }
    }
    EXPECT_EQ(bestFit, 85 + 4);
}

TEST(Cp932, DecodesTheSecondCodeOfADoubledKanjiToTheSameCharacter) {
    // The NEC-selected copies of the IBM extensions (ED/EE) read as the IBM ones.
    EXPECT_EQ(cp932::decode(bytes({0xED, 0x40})), QStringLiteral("纊"));
    EXPECT_EQ(cp932::decode(bytes({0xEE, 0xEF})), QStringLiteral("ⅰ"));
}

TEST(Cp932, InvalidBytesAreReplacedNotDropped) {
    const QString r(QChar::ReplacementCharacter);
    const struct {
        const char* what;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"lone lead byte", bytes({0x81}), r},
        {"lead byte at the end", bytes({'A', 0x93, 0xFA, 0x81}), QStringLiteral("A日") + r},
        {"lead byte before a blank", bytes({0x81, 0x20, 'A'}), r + QStringLiteral(" A")},
        {"lead byte before DEL", bytes({0x81, 0x7F}), r + QChar(0x7F)},
        {"unassigned pair", bytes({0x85, 0x40, 'B'}), r + u'B'},
        {"undefined single bytes", bytes({0x80, 0xA0, 0xFD, 0xFF}), r + r + r + r},
        {"control code beside an error", bytes({0x1A, 0xFF, 0x1C}), QChar(0x1A) + r + QChar(0x1C)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cp932::decode(c.bytes), c.text) << c.what;
}

TEST(Cp932, EveryByteDecodesToSomething) {
    // No byte vanishes: each single byte gives exactly one character.
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(cp932::decode(bytes({b})).size(), 1) << "byte " << b;
}

} // namespace
