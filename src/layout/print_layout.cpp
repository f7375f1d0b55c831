#include "layout/print_layout.h"

#include "layout/control_bytes.h"
#include "layout/device_text.h"

#include <QStringList>
#include <algorithm>
#include <optional>
#include <vector>

namespace {

const QString kPositionPrefix = QStringLiteral("PD:0/");
const QString kEmphasisOn = QString(QChar(ctl::ESC)) + QStringLiteral("e22");
const QString kEmphasisOff = QString(QChar(ctl::ESC)) + QStringLiteral("e11");
const QString kNameAttribute = QString(QChar(ctl::ESC)) + QStringLiteral("e21");
const QString kNameLabel = QStringLiteral("氏　名 ");
const QString kVisitLabelShort = QStringLiteral("ご来店日 ");
const QString kVisitLabelLong = QStringLiteral("ご来店日  ");
const QString kSingleSpace = QStringLiteral(" ");

// Installations whose own member number starts so print their cards without the member's
// name and the staff line.
const QString kBlankNameMemberNo = QStringLiteral("0009318");

// The default column's own patterns: the system's letters without a column of their own,
// and no pattern at all. Every text that names no layout is printed there as well.
const QStringList kDefaultLayout = {QString(),           QStringLiteral("C"), QStringLiteral("O"),
                                    QStringLiteral("W"), QStringLiteral("X"), QStringLiteral("Y")};
const QString kLastPatternUpToD = QStringLiteral("D");

constexpr int16_t kPrintMode = 1;

// Card line assembly puts its own label before the name ("氏  名 ", five characters) and
// before the last visit date ("来店日 ", four); the labelled forms print theirs instead.
constexpr qsizetype kAssemblyNameLabelLength = 5;
constexpr qsizetype kAssemblyVisitLabelLength = 4;

enum class Form {
    Plain,         // the slot
    EmphasisFrame, // the slot in double size
    PositionOnly,  // nothing after the position
    SingleSpace,   // one blank, no slot
    TwoSlots,      // the slot, then the next one in double size
    LabelledName,  // the name label, then the slot from its sixth character
    VisitDate1,    // "ご来店日 ", then the slot from its fifth character
    VisitDate2,    // "ご来店日  ", then the slot from its fifth character
};

enum class Rule {
    Always,
    MemberNoTest, // the slot is emptied for good where `LocalMemberNo` asks for it
    UpToD,        // holds only for patterns that sort at or before "D"
};

struct Cell {
    constexpr Cell() = default;
    constexpr Cell(const char* position, int slot, Form form = Form::Plain)
        : position(position), slot(slot), form(form) {}
    constexpr Cell(const char* position, int slot, Rule rule)
        : position(position), slot(slot), rule(rule) {}

    const char* position = nullptr; // "x/y"; none: the empty text
    int slot = 0;
    Form form = Form::Plain;
    Rule rule = Rule::Always;
};

constexpr size_t kMostColumns = 5;

struct Row {
    const char* command;
    Cell cells[kMostColumns];
    std::optional<PrintJob> job = std::nullopt; // none: the row serves both jobs
};

struct Table {
    QStringList columns[kMostColumns]; // the patterns heading each column
    std::vector<Row> rows;             // a command without a row prints nothing
};

// Cell notation: {"x/y", slot} for a plain slot, then a form or a rule where the cell has one.
constexpr Cell Dash{};
constexpr Form E = Form::EmphasisFrame;
constexpr Form PositionOnly = Form::PositionOnly;
constexpr Form Space = Form::SingleSpace;
constexpr Form TwoSlots = Form::TwoSlots;
constexpr Form Name = Form::LabelledName;
constexpr Form Visit1 = Form::VisitDate1;
constexpr Form Visit2 = Form::VisitDate2;
constexpr Rule MemberNoTest = Rule::MemberNoTest;
constexpr Rule UpToD = Rule::UpToD;
constexpr PrintJob Write = PrintJob::Write;
constexpr PrintJob Erase = PrintJob::Erase;

// clang-format off
const Table kLayout[] = {
    {{{"A"}, {"B", "D"}, kDefaultLayout, {"Z"}}, {
        {"P0",  {{"06/4",    1},    {"06/4",    1},    {"06/4",    1},        {"06/4",   34}}},
        {"P1",  {{"06/34",   2},    {"06/34",  10},    {"06/34",   2},        {"06/34",  35}}},
        {"P2",  {{"06/64",   3},    {"06/64",   2},    {"06/64",   3},        {"06/64",  36}}},
        {"P3",  {{"16/118",  5},    {"06/94",   3},    {"16/118",  5},        {"06/94",  37}}},
        {"P4",  {{"16/172",  6},    {"16/148",  5},    {"16/172",  6},        {"06/124", 38}}},
        {"P5",  {{"184/172", 7, E}, {"16/202",  6},    {"184/172", 7, E},     {"06/154", 39}}},
        {"P6",  {{"16/226",  8},    {"184/202", 7, E}, {"16/226",  8},        {"06/184", 40}}},
        {"P7",  {{"16/256",  9},    {"16/256",  8},    {"16/253",  9},        {"06/214", 41}}},
        {"P8",  {{"16/286",  4},    {"16/286",  9},    {"02/286", 11},        {"06/244", 42}}},
        {"P9",  {{"06/292",  1},    {"06/292",  1},    {"06/292",  1, UpToD}, {"06/274", 43}}},
        {"P10", {Dash,              Dash,              Dash,                  Dash}},
        {"P11", {Dash,              Dash,              Dash,                  Dash}},
        {"P12", {Dash,              Dash,              Dash,                  Dash}},
    }},
    {{{"E"}, {"F"}, {"G"}, {"H"}, {"I"}}, {
        {"P0",  {{"06/4",    2},    {"06/4",    2},    {"06/4",    2},    {"06/4",    2},        {"06/4",    2}}},
        {"P1",  {{"06/34",   3},    {"06/34",   3},    {"06/34",   3},    {"06/34",   3},        {"06/34",   3}}},
        {"P2",  {{"06/70",   6},    {"06/70",   6},    {"06/70",   6},    {"06/64",  14},        {"06/64",  14}}},
        {"P3",  {{"06/100",  4},    {"06/100",  4},    {"06/100",  4},    {"06/100",  0, Space}, {"16/110", 10}}},
        {"P4",  {{"16/140", 10},    {"16/140", 10},    {"16/140", 10},    {"16/110", 10},        {"16/154", 11}}},
        {"P5",  {{"16/184", 11},    {"16/184", 11},    {"16/184", 11},    {"16/162", 11},        {"175/162", 9, E}}},
        {"P6",  {{"175/192", 9, E}, {"175/192", 9, E}, {"175/192", 9, E}, {"175/172", 9, E},     {"06/202", 12}}},
        {"P7",  {{"06/230",  7},    {"06/230",  8},    {"06/230", 12},    {"06/230",  7},        {"06/230", 13}}},
        {"P8",  {{"06/260",  5},    {"06/260",  5},    {"06/260", 13},    {"06/260", 15},        {"16/265", 15}}},
        {"P9",  {{"06/292",  1},    {"06/292",  1},    {"06/292",  1},    {"06/292",  1},        {"06/292",  1}}},
    }},
    {{{"J"}, {"K"}, {"L"}, {"M"}, {"N"}}, {
        {"P0",  {{"06/2",    2},    {"06/2",    2},    {"06/2",    2},               {"06/2",    2}, {"06/2",    2}}},
        {"P1",  {{"06/32",   3},    {"06/32",   3},    {"06/32",   3, MemberNoTest}, {"06/32",   3}, {"06/32",   3}}},
        {"P2",  {{"06/62",  14},    {"06/62",  14},    {"06/62",  14},               {"06/62",  14}, {"06/62",  14}}},
        {"P3",  {{"16/100", 10},    {"16/100", 10},    {"06/92",   5},               {"06/92",  17}, {"16/100", 10}}},
        {"P4",  {{"16/140", 11},    {"16/140", 11},    {"16/130", 10},               {"16/130", 10}, {"16/140", 11}}},
        {"P5",  {{"175/148", 9, E}, {"175/148", 9, E}, {"16/170", 11},               {"16/165", 11}, {"175/148", 9, E}}},
        // M prints its entry at x 175 without the emphasis.
        {"P6",  {{"06/175",  8},    {"06/175",  5},    {"175/182", 9, E},            {"175/165", 9}, {"06/175",  8}}},
        {"P7",  {{"06/205", 15},    {"06/205",  7},    {"06/206",  8},               {"06/206", 15}, {"06/205", 18}}},
        {"P8",  {{"06/240", 12},    {"06/234", 15},    {"06/234", 15, MemberNoTest}, {"06/240", 12}, {"06/234", 15}}},
        {"P9",  {{"06/265", 13},    {"10/265", 12},    {"10/265", 12},               {"10/265", 13}, {"10/265", 12}}, Write},
        {"P9",  {{"06/292",  1},    {"06/292",  1},    {"06/292",  1},               {"06/292",  1}, {"06/292",  1}}, Erase},
        {"P10", {{"06/290", 16},    {"10/290", 13},    {"10/290", 13},               {"06/290", 16}, {"10/290", 13}}},
    }},
    {{{"R"}, {"S"}, {"T"}, {"U"}}, {
        {"P0",  {{"06/2",    2},    {"06/2",    2},         {"0/0",    2},    {"06/2",    1}}},
        {"P1",  {{"06/32",   3},    {"06/32",   3},         {"0/30",   3},    {"06/32",   2}}},
        {"P2",  {{"06/62",  14},    {"06/62",  14, Visit1}, {"0/60",  14},    {"06/62",   3}}},
        {"P3",  {{"06/92",   5},    {"16/100", 10},         {"0/90",  15},    {"06/94",   4}}},
        {"P4",  {{"06/120", 19},    {"16/140", 11},         {"0/130", 10},    {"06/124",  5}}},
        {"P5",  {{"16/150", 10},    {"175/148", 9, E},      {"0/180", 11},    {"06/190",  6, TwoSlots}}},
        {"P6",  {{"16/190", 11},    {"06/180", 44},         {"0/180", 22, E}, {"06/240",  8}}},
        {"P7",  {{"175/200", 9, E}, {"06/210", 12},         {"0/180", 23},    {"06/270",  9}}},
        {"P8",  {{"06/225",  8},    {"06/240", 13},         {"0/220", 12},    {"06/300", 10}}},
        {"P9",  {{"06/255", 15},    {"06/270", 16},         {"0/247", 13},    {"06/330", 11}}, Write},
        {"P9",  {{"06/292",  1},    {"06/292",  1},         {"06/292", 1},    {"06/400",  1}}, Erase},
        {"P10", {{"06/280", 12},    {"06/300", 20},         {"0/274", 16},    {"06/370", 12}}},
        {"P11", {{"06/305", 13},    Dash,                   {"0/301", 20},    {"06/400", 13}}},
        {"P12", {Dash,              Dash,                   Dash,             {"06/430", 14}}},
    }},
    {{{"P"}, {"Q"}, {"V"}}, {
        {"P0",  {{"06/4",    2},         {"16/4",   26},         {"20/2",    2}}},
        {"P1",  {{"06/64",   3, Name},   {"16/31",  27},         {"20/25",   0, PositionOnly}}},
        {"P2",  {{"06/110", 14, Visit2}, {"16/54",  28, Visit2}, {"20/55",   3}}},
        {"P3",  {{"06/140", 18},         {"16/100", 29},         {"20/85",   0, PositionOnly}}},
        {"P4",  {{"06/170", 15},         {"16/127", 30},         {"20/115", 11}}},
        {"P5",  {{"16/202",  1},         {"16/154", 31},         {"20/145",  0, PositionOnly}}},
        {"P6",  {{"16/239", 12},         {"16/181", 32},         {"20/175", 14}}},
        {"P7",  {{"16/266", 13},         {"16/208", 33},         {"20/205",  0, PositionOnly}}},
        {"P8",  {{"16/350", 16},         {"16/250", 24},         {"20/235", 17}}, Write},
        {"P8",  {{"16/350", 16},         {"16/250", 24},         {"20/235",  1}}, Erase},
        {"P9",  {Dash,                   {"06/280", 25},         Dash}, Write},
        {"P9",  {{"06/292",  1},         {"06/292",  1},         Dash}, Erase},
    }},
};
// clang-format on

struct Column {
    const Table& table;
    size_t index;
};

std::optional<Column> ColumnNamed(const QString& pattern) {
    for (const Table& table : kLayout)
        for (size_t index = 0; index < kMostColumns; ++index)
            if (table.columns[index].contains(pattern))
                return Column{table, index};
    return std::nullopt;
}

const Cell* CellOf(const Column& column, const QString& mnemonic, PrintJob job) {
    for (const Row& row : column.table.rows)
        if (mnemonic == QLatin1StringView(row.command) && (!row.job || *row.job == job))
            return &row.cells[column.index];
    return nullptr;
}

// What the card shows of a text from the member, the store or the front system: its control
// bytes print as blanks. Left as they are they would act on the line inside the print
// command (ETX ends it, and what follows goes out as commands of its own) or on the printer
// (ESC). The layout's attributes and the encoding's shift codes are added around the text
// afterwards, so they are the only control bytes of a line.
QString Printable(QString text) {
    std::ranges::replace_if(text, IsControlByte, QChar(u' '));
    return text;
}

QString Enc(const QString& text) {
    return DeviceTextEncode(Printable(text), kPrintMode);
}

QString Emphasised(const QString& text) {
    return kEmphasisOn + Enc(text) + kEmphasisOff;
}

QString Content(const CardFace& card, const Cell& cell) {
    switch (cell.form) {
    case Form::Plain:
        return Enc(card.cardLine(cell.slot));
    case Form::EmphasisFrame:
        return Emphasised(card.cardLine(cell.slot));
    case Form::PositionOnly:
        return QString();
    case Form::SingleSpace:
        return kSingleSpace;
    case Form::TwoSlots:
        return Enc(card.cardLine(cell.slot)) + Emphasised(card.cardLine(cell.slot + 1));
    case Form::LabelledName:
        return Enc(kNameLabel) + kNameAttribute +
               Enc(card.cardLine(cell.slot).mid(kAssemblyNameLabelLength));
    case Form::VisitDate1:
        return Enc(kVisitLabelShort) + Enc(card.cardLine(cell.slot).mid(kAssemblyVisitLabelLength));
    case Form::VisitDate2:
        return Enc(kVisitLabelLong) + Enc(card.cardLine(cell.slot).mid(kAssemblyVisitLabelLength));
    }
    return QString();
}

} // namespace

bool IsLayoutPattern(const QString& pattern) {
    return ColumnNamed(pattern).has_value();
}

QString PrintLine(CardFace& card, const QString& mnemonic, PrintJob job) {
    const Column column =
        ColumnNamed(card.LayoutPattern).value_or(*ColumnNamed(kDefaultLayout.front()));
    const Cell* cell = CellOf(column, mnemonic, job);
    if (!cell || !cell->position)
        return QString();
    if (cell->rule == Rule::UpToD && card.LayoutPattern > kLastPatternUpToD)
        return QString();
    if (cell->rule == Rule::MemberNoTest && card.LocalMemberNo.startsWith(kBlankNameMemberNo))
        card.cardLine(cell->slot).clear();
    return QString(QChar(ctl::EOT)) + QChar(ctl::STX) + kPositionPrefix +
           QLatin1StringView(cell->position) + u'/' + Content(card, *cell) + QChar(ctl::ETX);
}
