/*
 * Checks the pure text helpers: leading-number formatting and point scaling, ASCII blank handling,
 * full-width conversion, date and time texts, the two-year expiry and centring within 24 Shift-JIS
 * bytes. Nothing here touches a store or platform; each test runs a table of inputs against
 * expected texts.
 */
#include "content/internal/text_rules.h"

#include <gtest/gtest.h>

namespace {

// n ASCII spaces, for the padding the centring cases expect.
QString blanks(int n) {
    return QString(n, u' ');
}

TEST(TextRulesTest, NumberTextWritesTheLeadingNumberPlainly) {
    // Reads the number at the start after leading blanks and stops at the first character that
    // cannot continue it, so "1,234" gives 1 and "1e5" gives 1. No digits gives "0", leading
    // zeros, a trailing point and a "+" sign are dropped, full-width digits are not read, and
    // about 15 significant digits are kept, e.g. 123456789012345678 becomes 123456789012346000.
    const struct {
        QString text;
        QString number;
    } cases[] = {
        {"00012345", "12345"},
        {"", "0"},
        {"61.50", "61.5"},
        {"000120", "120"},
        {"  42 回", "42"},
        {"-7.25", "-7.25"},
        {"+3", "3"},
        {".5", "0.5"},
        {"12.", "12"},
        {"1,234", "1"},
        {"abc", "0"},
        {"-", "0"},
        {"-0", "0"},
        {"0.000001", "0.000001"},
        {"123456789012345678", "123456789012346000"},
        {"0.1234567890123456", "0.123456789012346"},
        {"1e5", "1"},
        {"１２３", "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NumberText(c.text), c.number) << c.text.toStdString();
}

TEST(TextRulesTest, ScalePointsMultipliesBothTextsOrLeavesThemAlone) {
    // A factor of 0 leaves both texts as they are. Otherwise each is read as NumberText reads it
    // and multiplied, e.g. 12345 × 0.5 = 6172.5, and empty or unreadable text counts as 0.
    const struct {
        double keisu;
        QString konkai, ruikei;
        QString scaledKonkai, scaledRuikei;
    } cases[] = {
        {0, "000120", "00012345", "000120", "00012345"},
        {0.5, "000120", "00012345", "60", "6172.5"},
        {2, "00020", "00150", "40", "300"},
        {1.0 / 3, "000001", "", "0.333333333333333", "0"},
        {-1, "5", "x", "-5", "0"},
    };
    for (const auto& c : cases) {
        CardContent s;
        s.Keisu = c.keisu;
        s.KonkaiPoints = c.konkai;
        s.RuikeiPoints = c.ruikei;
        ScalePoints(s);
        EXPECT_EQ(s.KonkaiPoints, c.scaledKonkai) << c.keisu;
        EXPECT_EQ(s.RuikeiPoints, c.scaledRuikei) << c.keisu;
    }
}

TEST(TextRulesTest, BlanksAreAsciiBlanksOnly) {
    EXPECT_TRUE(IsBlank(""));
    EXPECT_TRUE(IsBlank("   "));
    // Only the ASCII space is a blank; a full-width space is kept, and so are blanks inside the
    // text.
    EXPECT_FALSE(IsBlank("　"));
    EXPECT_FALSE(IsBlank(" a "));
    EXPECT_EQ(TrimBlanks("  00001234 "), "00001234");
    EXPECT_EQ(TrimBlanks("　A　"), "　A　");
    EXPECT_EQ(TrimBlanks(" a b "), "a b");
}

TEST(TextRulesTest, WideTextTurnsAsciiFullWidth) {
    EXPECT_EQ(WideText("1234"), "１２３４");
    EXPECT_EQ(WideText("-6172.5"), "－６１７２．５");
    // Only ASCII is widened, minus sign and point included; half-width katakana and kanji stay as
    // they are.
    EXPECT_EQ(WideText("ﾎﾟ漢"), "ﾎﾟ漢");
}

TEST(TextRulesTest, DateTexts) {
    const struct {
        // The digits are taken four, two and two: missing parts come out empty and digits past the
        // eighth are dropped.
        QString digits, slash, kanji;
    } cases[] = {
        {"20240305", "2024/03/05", "2024年03月05日"},
        {"2024030512", "2024/03/05", "2024年03月05日"},
        {"202403", "2024/03/", "2024年03月日"},
        {"2024", "2024//", "2024年月日"},
        {"", "//", "年月日"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SlashDate(c.digits), c.slash) << c.digits.toStdString();
        EXPECT_EQ(KanjiDate(c.digits), c.kanji) << c.digits.toStdString();
    }
    EXPECT_EQ(DateText(QDate(2024, 3, 5)), "2024/03/05");
    EXPECT_EQ(DateText(QDate(2024, 12, 25)), "2024/12/25");
    EXPECT_EQ(MonthDayText(QDate(2024, 3, 5)), "3月5日");
    EXPECT_EQ(MonthDayText(QDate(2024, 12, 25)), "12月25日");
    // Hours and month days have no leading zero, and seconds are dropped.
    EXPECT_EQ(TimeText(QTime(9, 5)), "9:05");
    EXPECT_EQ(TimeText(QTime(14, 30, 59)), "14:30");
    EXPECT_EQ(TimeText(QTime(0, 0)), "0:00");
}

TEST(TextRulesTest, ExpiryIsTwoCalendarYearsOn) {
    const struct {
        // Two calendar years on; 29 February becomes 28 February when the later year has none.
        QDate lastVisit;
        QString expiry;
    } cases[] = {
        {QDate(2024, 2, 29), "2026/02/28"},
        {QDate(2024, 3, 5), "2026/03/05"},
        {QDate(2022, 2, 28), "2024/02/28"},
        {QDate(2023, 12, 31), "2025/12/31"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExpiryShortDate(c.lastVisit), c.expiry) << c.lastVisit.toString().toStdString();
}

TEST(TextRulesTest, CenterLineCountsShiftJisBytes) {
    const QString bytes23 = QString(23, u'x');
    const QString bytes24 = QString(24, u'x');
    const struct {
        // The padding is half of 24 minus the byte count, rounded up: three half-width katakana
        // take 3 bytes, (24 − 3) / 2 = 10.5, so 11 blanks. Text of 24 bytes or more comes back
        // unchanged.
        QString text, centred;
    } cases[] = {
        {"", blanks(12)},
        {"東京本店", blanks(8) + "東京本店"},
        {"ｻﾛﾝ", blanks(11) + "ｻﾛﾝ"},
        {bytes23, blanks(1) + bytes23},
        {"ｱ" + QString(11, u'店'), blanks(1) + "ｱ" + QString(11, u'店')},
        {bytes24, bytes24},
        {QString(12, u'店'), QString(12, u'店')},
        {QString(30, u'x'), QString(30, u'x')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CenterLine(c.text), c.centred) << c.text.toStdString();
}

TEST(TextRulesTest, TelephoneLineIsCentredUpTo23Bytes) {
    const QString number19 = QString(19, u'9');
    const QString number20 = QString(20, u'9');
    const struct {
        // "TEL " plus the number is centred while it fits 23 bytes: 4 + 12 = 16 bytes gives (24 −
        // 16) / 2 = 4 blanks. At 24 bytes, 20 ASCII digits or ten full-width ones, only the bare
        // number is returned.
        QString phone, line;
    } cases[] = {
        {"03-1234-5678", blanks(4) + "TEL 03-1234-5678"}, {"", blanks(10) + "TEL "},
        {number19, blanks(1) + "TEL " + number19},        {number20, number20},
        {"０３１２３４５６７８", "０３１２３４５６７８"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TelephoneLine(c.phone), c.line) << c.phone.toStdString();
}

} // namespace
