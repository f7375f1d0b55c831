#include "cp932.h"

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
        {QStringLiteral("〜"), "?"}, // wave dash U+301C has no code in CP932
        {QStringLiteral("a〜b"), "a?b"},
        {QStringLiteral("€5"), "?5"},
        {QStringLiteral("あ😀あ"), bytes({0x82, 0xA0, '?', 0x82, 0xA0})},
        {QString(QChar(0xD800)) + u'x', "?x"}, // lone surrogate
        {QStringLiteral("\x7F〜"), bytes({0x7F, '?'})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cp932::encode(c.text), c.bytes) << c.text.toStdString();
        EXPECT_EQ(cp932::byteLength(c.text), c.bytes.size()) << c.text.toStdString();
    }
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
