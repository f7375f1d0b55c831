/*
 * Tests PrintLine, which turns a print mnemonic, P0 to P12, into a framed PD:0 device command that
 * places one card slot at an x/y position chosen by the card's layout pattern. Card fills the 44
 * slots with their own names, so each expected line shows which slot a pattern prints where, and
 * Line writes expected commands in a short x/y/content notation. Further tests cover the default
 * column for unnamed patterns, the erase job's changed last lines, the device encoding of slot
 * text, control bytes from data, label swaps on name and visit-date lines, and pattern L clearing
 * slots for one member number.
 */
#include "layout/print_layout.h"

#include "platform/cp932.h"
#include "qt_print.h"

#include <QByteArray>
#include <array>
#include <gtest/gtest.h>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// A card whose slots hold their own names, "L01" to "L44", so that each line shows the slot
// it printed.
CardFace Card(const QString& pattern) {
    CardFace s;
    s.LayoutPattern = pattern;
    // Slots run from 1 to 44 and cardLine gives a writable slot; slot 7 holds "L07", padded to two
    // digits.
    for (int n = 1; n <= 44; ++n)
        s.cardLine(n) = u"L%1"_s.arg(n, 2, 10, QLatin1Char('0'));
    return s;
}

QString Mnemonic(int n) {
    // For n = 7 this gives "P7", without a leading zero, since PrintLine rejects forms such as
    // P01.
    return u"P%1"_s.arg(n);
}

// A print line written as "x/y/content" with "^" for ESC; "" for the empty text.
QString Line(const char* notation) {
    // An empty notation stands for the empty QString that PrintLine returns when a pattern has no
    // line for a mnemonic.
    if (*notation == '\0')
        return QString();
    // "184/172/^e22L07^e11" yields EOT STX, "PD:0/184/172/", ESC e22, L07, ESC e11 and ETX.
    return u"\x04\x02PD:0/"_s + QString::fromUtf8(notation).replace(u'^', QChar(0x1B)) + u"\x03"_s;
}

struct CardCase {
    const char* pattern;
    // The expected notation for each of the thirteen mnemonics in order; "" means the pattern
    // prints nothing there.
    std::array<const char*, 13> lines; // P0 to P12
};

class WriteJobCard : public testing::TestWithParam<CardCase> {};

TEST_P(WriteJobCard, PutsEachSlotAtItsPlace) {
    const CardCase& c = GetParam();
    CardFace s = Card(QString::fromLatin1(c.pattern));
    // All thirteen mnemonics are checked, so a pattern cannot print beyond its listed lines
    // without failing.
    for (int n = 0; n < 13; ++n)
        EXPECT_EQ(PrintLine(s, Mnemonic(n), PrintJob::Write), Line(c.lines[n]))
            << c.pattern << " P" << n;
}

// C stands for the patterns of the default column. The labelled forms show their labels
// only, as the slots here are shorter than the labels they replace.
INSTANTIATE_TEST_SUITE_P(
    EveryPattern, WriteJobCard,
    testing::Values(
        CardCase{"A",
                 {"06/4/L01", "06/34/L02", "06/64/L03", "16/118/L05", "16/172/L06",
                  "184/172/^e22L07^e11", "16/226/L08", "16/256/L09", "16/286/L04", "06/292/L01", "",
                  "", ""}},
        CardCase{"B",
                 {"06/4/L01", "06/34/L10", "06/64/L02", "06/94/L03", "16/148/L05", "16/202/L06",
                  "184/202/^e22L07^e11", "16/256/L08", "16/286/L09", "06/292/L01", "", "", ""}},
        CardCase{"D",
                 {"06/4/L01", "06/34/L10", "06/64/L02", "06/94/L03", "16/148/L05", "16/202/L06",
                  "184/202/^e22L07^e11", "16/256/L08", "16/286/L09", "06/292/L01", "", "", ""}},
        CardCase{"C",
                 {"06/4/L01", "06/34/L02", "06/64/L03", "16/118/L05", "16/172/L06",
                  "184/172/^e22L07^e11", "16/226/L08", "16/253/L09", "02/286/L11", "06/292/L01", "",
                  "", ""}},
        CardCase{"Z",
                 {"06/4/L34", "06/34/L35", "06/64/L36", "06/94/L37", "06/124/L38", "06/154/L39",
                  "06/184/L40", "06/214/L41", "06/244/L42", "06/274/L43", "", "", ""}},
        CardCase{"E",
                 {"06/4/L02", "06/34/L03", "06/70/L06", "06/100/L04", "16/140/L10", "16/184/L11",
                  "175/192/^e22L09^e11", "06/230/L07", "06/260/L05", "06/292/L01", "", "", ""}},
        CardCase{"F",
                 {"06/4/L02", "06/34/L03", "06/70/L06", "06/100/L04", "16/140/L10", "16/184/L11",
                  "175/192/^e22L09^e11", "06/230/L08", "06/260/L05", "06/292/L01", "", "", ""}},
        CardCase{"G",
                 {"06/4/L02", "06/34/L03", "06/70/L06", "06/100/L04", "16/140/L10", "16/184/L11",
                  "175/192/^e22L09^e11", "06/230/L12", "06/260/L13", "06/292/L01", "", "", ""}},
        CardCase{"H",
                 {"06/4/L02", "06/34/L03", "06/64/L14", "06/100/ ", "16/110/L10", "16/162/L11",
                  "175/172/^e22L09^e11", "06/230/L07", "06/260/L15", "06/292/L01", "", "", ""}},
        CardCase{"I",
                 {"06/4/L02", "06/34/L03", "06/64/L14", "16/110/L10", "16/154/L11",
                  "175/162/^e22L09^e11", "06/202/L12", "06/230/L13", "16/265/L15", "06/292/L01", "",
                  "", ""}},
        CardCase{"J",
                 {"06/2/L02", "06/32/L03", "06/62/L14", "16/100/L10", "16/140/L11",
                  "175/148/^e22L09^e11", "06/175/L08", "06/205/L15", "06/240/L12", "06/265/L13",
                  "06/290/L16", "", ""}},
        CardCase{"K",
                 {"06/2/L02", "06/32/L03", "06/62/L14", "16/100/L10", "16/140/L11",
                  "175/148/^e22L09^e11", "06/175/L05", "06/205/L07", "06/234/L15", "10/265/L12",
                  "10/290/L13", "", ""}},
        CardCase{"L",
                 {"06/2/L02", "06/32/L03", "06/62/L14", "06/92/L05", "16/130/L10", "16/170/L11",
                  "175/182/^e22L09^e11", "06/206/L08", "06/234/L15", "10/265/L12", "10/290/L13", "",
                  ""}},
        CardCase{"M",
                 {"06/2/L02", "06/32/L03", "06/62/L14", "06/92/L17", "16/130/L10", "16/165/L11",
                  "175/165/L09", "06/206/L15", "06/240/L12", "10/265/L13", "06/290/L16", "", ""}},
        CardCase{"N",
                 {"06/2/L02", "06/32/L03", "06/62/L14", "16/100/L10", "16/140/L11",
                  "175/148/^e22L09^e11", "06/175/L08", "06/205/L18", "06/234/L15", "10/265/L12",
                  "10/290/L13", "", ""}},
        CardCase{"R",
                 {"06/2/L02", "06/32/L03", "06/62/L14", "06/92/L05", "06/120/L19", "16/150/L10",
                  "16/190/L11", "175/200/^e22L09^e11", "06/225/L08", "06/255/L15", "06/280/L12",
                  "06/305/L13", ""}},
        CardCase{"S",
                 {"06/2/L02", "06/32/L03", "06/62/^K$4MhE9F|^H ", "16/100/L10", "16/140/L11",
                  "175/148/^e22L09^e11", "06/180/L44", "06/210/L12", "06/240/L13", "06/270/L16",
                  "06/300/L20", "", ""}},
        CardCase{"T",
                 {"0/0/L02", "0/30/L03", "0/60/L14", "0/90/L15", "0/130/L10", "0/180/L11",
                  "0/180/^e22L22^e11", "0/180/L23", "0/220/L12", "0/247/L13", "0/274/L16",
                  "0/301/L20", ""}},
        CardCase{"U",
                 {"06/2/L01", "06/32/L02", "06/62/L03", "06/94/L04", "06/124/L05",
                  "06/190/L06^e22L07^e11", "06/240/L08", "06/270/L09", "06/300/L10", "06/330/L11",
                  "06/370/L12", "06/400/L13", "06/430/L14"}},
        CardCase{"P",
                 {"06/4/L02", "06/64/^K;a!!L>^H ^e21", "06/110/^K$4MhE9F|^H  ", "06/140/L18",
                  "06/170/L15", "16/202/L01", "16/239/L12", "16/266/L13", "16/350/L16", "", "", "",
                  ""}},
        CardCase{"Q",
                 {"16/4/L26", "16/31/L27", "16/54/^K$4MhE9F|^H  ", "16/100/L29", "16/127/L30",
                  "16/154/L31", "16/181/L32", "16/208/L33", "16/250/L24", "06/280/L25", "", "",
                  ""}},
        CardCase{"V",
                 {"20/2/L02", "20/25/", "20/55/L03", "20/85/", "20/115/L11", "20/145/",
                  "20/175/L14", "20/205/", "20/235/L17", "", "", "", ""}}));

// One pattern text and the notation P9 must give for it, which is the same for the write and erase
// jobs.
struct DefaultCase {
    QString pattern;
    const char* p9;
};

class DefaultColumn : public testing::TestWithParam<DefaultCase> {};

// Whatever no column names prints as the default column, its last line only for texts
// that sort at or before "D". The whole text is compared: "AA" is not pattern A.
TEST_P(DefaultColumn, TakesUnnamedPatternsAndKeepsP9UpToD) {
    const DefaultCase& c = GetParam();
    // Both jobs run here, because in the default column P7 and P8 do not change with the job.
    for (const PrintJob job : {PrintJob::Write, PrintJob::Erase}) {
        CardFace s = Card(c.pattern);
        EXPECT_EQ(PrintLine(s, u"P7"_s, job), Line("16/253/L09")) << qPrintable(c.pattern);
        EXPECT_EQ(PrintLine(s, u"P8"_s, job), Line("02/286/L11")) << qPrintable(c.pattern);
        EXPECT_EQ(PrintLine(s, u"P9"_s, job), Line(c.p9))
            << qPrintable(c.pattern) << (job == PrintJob::Erase ? " erase" : " write");
    }
}

// Traces of the rule: "C", "", "1", "AA" and " A" sort at or before "D" and keep P9, while "O",
// "W", "X", "Y", "DA", "a", "z" and "EE" sort after it and give no P9.
INSTANTIATE_TEST_SUITE_P(
    OddPatterns, DefaultColumn,
    testing::Values(DefaultCase{u"C"_s, "06/292/L01"}, DefaultCase{QString(), "06/292/L01"},
                    DefaultCase{u"1"_s, "06/292/L01"}, DefaultCase{u"AA"_s, "06/292/L01"},
                    DefaultCase{u" A"_s, "06/292/L01"}, DefaultCase{u"O"_s, ""},
                    DefaultCase{u"W"_s, ""}, DefaultCase{u"X"_s, ""}, DefaultCase{u"Y"_s, ""},
                    DefaultCase{u"DA"_s, ""}, DefaultCase{u"a"_s, ""}, DefaultCase{u"z"_s, ""},
                    DefaultCase{u"EE"_s, ""}));

// The patterns of the system are its 26 letters, each printed in a column of its own or by
// name in the default column, and no pattern at all. Whatever else a settings row holds
// names no layout, though it prints in the default column.
TEST(LayoutPatterns, AreTheLettersAToZAndNoPattern) {
    // Every single capital letter counts as a pattern, whether or not it has a column of its own.
    for (char16_t letter = u'A'; letter <= u'Z'; ++letter)
        EXPECT_TRUE(IsLayoutPattern(QString(QChar(letter)))) << char(letter);
    // A null QString and an empty QString both count as no pattern.
    EXPECT_TRUE(IsLayoutPattern(QString()));
    EXPECT_TRUE(IsLayoutPattern(u""_s));
    // Two letters, surrounding blanks, lower case, digits, longer names and a full-width letter
    // are all rejected.
    for (const QString& text :
         {u"Q9"_s, u"AA"_s, u" A"_s, u"A "_s, u"a"_s, u"z"_s, u"1"_s, u"DefaultLayout"_s, u"Ａ"_s})
        EXPECT_FALSE(IsLayoutPattern(text)) << qPrintable(text);
}

struct EraseCase {
    const char* pattern;
    // The expected notation of P8 and P9 in the erase job, with "" where nothing is printed.
    const char* p8;
    const char* p9;
};

class EraseJob : public testing::TestWithParam<EraseCase> {};

// The erase job prints slot 01 ("No Data") with P9, or P8 in pattern V; every other line
// is the write job's.
TEST_P(EraseJob, TakesTheEraseRowAndNothingElse) {
    const EraseCase& c = GetParam();
    CardFace s = Card(QString::fromLatin1(c.pattern));
    // Only P8 and P9 are compared with fixed notation; every other mnemonic must match the write
    // job's line exactly.
    EXPECT_EQ(PrintLine(s, u"P8"_s, PrintJob::Erase), Line(c.p8)) << c.pattern;
    EXPECT_EQ(PrintLine(s, u"P9"_s, PrintJob::Erase), Line(c.p9)) << c.pattern;
    for (int n : {0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 12})
        EXPECT_EQ(PrintLine(s, Mnemonic(n), PrintJob::Erase),
                  PrintLine(s, Mnemonic(n), PrintJob::Write))
            << c.pattern << " P" << n;
}

// Traces: most patterns keep their write-job P8 and print slot 01 at 06/292 with P9. U moves it to
// 06/400, V prints slot 01 with P8 and nothing with P9, and O falls in the default column after D,
// so it has no P9.
INSTANTIATE_TEST_SUITE_P(
    Patterns, EraseJob,
    testing::Values(
        EraseCase{"A", "16/286/L04", "06/292/L01"}, EraseCase{"E", "06/260/L05", "06/292/L01"},
        EraseCase{"J", "06/240/L12", "06/292/L01"}, EraseCase{"L", "06/234/L15", "06/292/L01"},
        EraseCase{"M", "06/240/L12", "06/292/L01"}, EraseCase{"R", "06/225/L08", "06/292/L01"},
        EraseCase{"S", "06/240/L13", "06/292/L01"}, EraseCase{"T", "0/220/L12", "06/292/L01"},
        EraseCase{"U", "06/300/L10", "06/400/L01"}, EraseCase{"P", "16/350/L16", "06/292/L01"},
        EraseCase{"Q", "16/250/L24", "06/292/L01"}, EraseCase{"V", "20/235/L01", ""},
        // Z prints the same last line for both jobs.
        EraseCase{"Z", "06/244/L42", "06/274/L43"}, EraseCase{"C", "02/286/L11", "06/292/L01"},
        EraseCase{"O", "02/286/L11", ""}));

TEST(EraseJob, PrintsNoDataWhereThePatternPutsIt) {
    CardFace s = Card(u"U"_s);
    // Slot 1 holds the erase job's text here, so the expected line shows it at U's P9 position.
    s.cardLine(1) = u"No Data"_s;
    EXPECT_EQ(PrintLine(s, u"P9"_s, PrintJob::Erase), u"\x04\x02PD:0/06/400/No Data\x03"_s);
}

// The bytes the sequencer sends for a line.
QByteArray OnTheLine(CardFace& s, const char* mnemonic) {
    // Encodes to CP932 as the sequencer does, so the expectations can be written in raw bytes.
    return cp932::encode(PrintLine(s, QString::fromLatin1(mnemonic), PrintJob::Write));
}

QByteArray Bytes(const char* hex) {
    return QByteArray::fromHex(hex);
}

// Attribute sequences the layout inserts itself: ESC e22 and ESC e11 bracket double-size text, and
// ESC e21 comes before a name.
const QByteArray kEmphasisOn = QByteArray("\x1B") + "e22";
const QByteArray kEmphasisOff = QByteArray("\x1B") + "e11";
const QByteArray kNameAttribute = QByteArray("\x1B") + "e21";

TEST(ContentForms, EncodeEachSlotForTheDevice) {
    CardFace s = Card(u"A"_s);
    // Kanji in slot text is wrapped in the device's shift codes before framing; pattern A's slot-7
    // line also gets the double-size pair around it.
    s.cardLine(1) = u"日A"_s;
    s.cardLine(7) = u"日"_s;
    EXPECT_EQ(OnTheLine(s, "P0"), "\x04\x02PD:0/06/4/" + Bytes("1B4B 467C 1B48 41") + "\x03");
    EXPECT_EQ(OnTheLine(s, "P5"), "\x04\x02PD:0/184/172/" + kEmphasisOn + Bytes("1B4B 467C 1B48") +
                                      kEmphasisOff + "\x03");
}

TEST(ContentForms, TwoSlotsPutTheSecondInDoubleSize) {
    CardFace s = Card(u"U"_s);
    // In pattern U, P5 prints slot 6 and then slot 7, and only slot 7 sits between the double-size
    // codes; half-width katakana go as single bytes.
    s.cardLine(6) = u"ﾎﾟｲﾝﾄ"_s;
    s.cardLine(7) = u"120"_s;
    EXPECT_EQ(OnTheLine(s, "P5"), "\x04\x02PD:0/06/190/" + Bytes("CE DF B2 DD C4") + kEmphasisOn +
                                      "120" + kEmphasisOff + "\x03");
}

TEST(ContentForms, NameLineSwapsTheLabelAndSetsTheNameAttribute) {
    CardFace s = Card(u"P"_s);
    // The slot's leading label is replaced by the layout's own encoded label, followed by the name
    // attribute and the rest of the slot.
    s.cardLine(3) = u"氏  名 山田 様"_s;
    const QByteArray label = Bytes("1B4B 3B61 2121 4C3E 1B48 20");
    const QByteArray name = Bytes("1B4B 3B33 4544 1B48 20 1B4B 4D4D 1B48");
    EXPECT_EQ(OnTheLine(s, "P1"), "\x04\x02PD:0/06/64/" + label + kNameAttribute + name + "\x03");
    // A slot of five characters or fewer leaves the label alone.
    s.cardLine(3) = u"氏"_s;
    EXPECT_EQ(OnTheLine(s, "P1"), "\x04\x02PD:0/06/64/" + label + kNameAttribute + "\x03");
}

class DataControlByte : public testing::TestWithParam<char16_t> {};

// A control byte from data prints as a blank: it can neither end the print command (ETX),
// open another (EOT STX) nor pass for a shift code or attribute (ESC K after a kanji here).
// The layout's own attributes and the kanji's shift codes stay.
TEST_P(DataControlByte, PrintsAsABlankBesideTheLayoutsOwnCodes) {
    const QString data = u"日"_s + QChar(GetParam()) + u"K"_s;
    // The same data goes into slots 1 and 7, so both the plain line and the double-size line of
    // pattern A are checked.
    CardFace s = Card(u"A"_s);
    s.cardLine(1) = data;
    s.cardLine(7) = data;
    const QByteArray printed = Bytes("1B4B 467C 1B48 20 4B");
    EXPECT_EQ(OnTheLine(s, "P0"), "\x04\x02PD:0/06/4/" + printed + "\x03");
    EXPECT_EQ(OnTheLine(s, "P5"),
              "\x04\x02PD:0/184/172/" + kEmphasisOn + printed + kEmphasisOff + "\x03");

    // Pattern P's name line shows that the blank also replaces a control byte that follows the
    // swapped label.
    CardFace named = Card(u"P"_s);
    named.cardLine(3) = u"氏  名 "_s + data;
    EXPECT_EQ(OnTheLine(named, "P1"), "\x04\x02PD:0/06/64/" + Bytes("1B4B 3B61 2121 4C3E 1B48 20") +
                                          kNameAttribute + printed + "\x03");
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, DataControlByte,
    testing::Values(u'\x03', u'\x02', u'\x04', u'\x00', u'\x1F', u'\x7F', u'\x1B'),
    [](const auto& info) {
        // Names each case by its two-digit hex code, such as x03 or x7f, because gtest test names
        // allow only letters, digits and underscores.
        return u"x%1"_s.arg(int(info.param), 2, 16, QLatin1Char(u'0')).toStdString();
    });

struct VisitCase {
    const char* pattern;
    // The slot that holds the visit date in that pattern: 14 for P and S, 28 for Q.
    int slot;
    const char* position;
    const char* label; // hex
};

class VisitDateLine : public testing::TestWithParam<VisitCase> {};

TEST_P(VisitDateLine, SwapsTheLabelAndKeepsTheDate) {
    const VisitCase& c = GetParam();
    CardFace s = Card(QString::fromLatin1(c.pattern));
    s.cardLine(c.slot) = u"来店日 2024/01/05"_s;
    // The label before the date is replaced by encoded text that depends on the pattern, while the
    // date after it is kept exactly as it stood.
    EXPECT_EQ(OnTheLine(s, "P2"),
              "\x04\x02PD:0/" + QByteArray(c.position) + Bytes(c.label) + "2024/01/05\x03");
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, VisitDateLine,
    testing::Values(VisitCase{"P", 14, "06/110/", "1B4B 2434 4D68 4539 467C 1B48 2020"},
                    VisitCase{"Q", 28, "16/54/", "1B4B 2434 4D68 4539 467C 1B48 2020"},
                    VisitCase{"S", 14, "06/62/", "1B4B 2434 4D68 4539 467C 1B48 20"}));

TEST(MemberNoTest, PatternLEmptiesTheNameAndStaffSlotsForGood) {
    CardFace s = Card(u"L"_s);
    // This exact member number makes pattern L print P1 and P8 empty and also clear slots 3 and 15
    // in the card itself, so later lines see them empty too.
    s.LocalMemberNo = u"00093180042"_s;
    EXPECT_EQ(PrintLine(s, u"P1"_s, PrintJob::Write), Line("06/32/"));
    EXPECT_EQ(s.cardLine(3), QString());
    EXPECT_EQ(PrintLine(s, u"P8"_s, PrintJob::Write), Line("06/234/"));
    EXPECT_EQ(s.cardLine(15), QString());
    // Slot 2 is left untouched: only slots 3 and 15 are cleared.
    EXPECT_EQ(s.cardLine(2), u"L02"_s);
}

TEST(MemberNoTest, OtherNumbersAndPatternsKeepTheSlots) {
    // Near misses keep the slots: an empty number, shorter and other numbers, and the same number
    // under patterns K and N.
    const std::pair<QString, QString> cards[] = {
        {u"L"_s, QString()},     {u"L"_s, u"000931"_s},      {u"L"_s, u"0009319000"_s},
        {u"L"_s, u"10009318"_s}, {u"K"_s, u"00093180042"_s}, {u"N"_s, u"00093180042"_s}};
    for (const auto& [pattern, memberNo] : cards) {
        CardFace s = Card(pattern);
        s.LocalMemberNo = memberNo;
        EXPECT_EQ(PrintLine(s, u"P1"_s, PrintJob::Write), Line("06/32/L03"))
            << qPrintable(pattern + u" "_s + memberNo);
        EXPECT_EQ(PrintLine(s, u"P8"_s, PrintJob::Write), Line("06/234/L15"))
            << qPrintable(pattern + u" "_s + memberNo);
        EXPECT_EQ(s.cardLine(3), u"L03"_s);
        EXPECT_EQ(s.cardLine(15), u"L15"_s);
    }
}

TEST(PrintMnemonics, OutsideP0ToP12GiveNoLine) {
    CardFace s = Card(u"U"_s);
    // A mnemonic must be exactly P followed by 0 to 12, with no leading zero or blank; PR and PC
    // are device commands, not print lines.
    for (const char* mnemonic : {"", "P", "p0", "P13", "P01", "PR", "PC", "P1 "})
        EXPECT_EQ(PrintLine(s, QString::fromLatin1(mnemonic), PrintJob::Write), QString())
            << mnemonic;
}

} // namespace
