#include "content/internal/messages.h"

#include "content/internal/store_values.h"
#include "content/settings_store.h"
#include "layout/device_text.h"
#include "platform/cp932.h"

#include <stdexcept>

namespace {

// Messages 4 and 5 belong to the layouts with room for them; the others print 1 to 3.
struct MessageColumn {
    QString column;
    QStringList onlyForPatterns; // empty: every pattern
};

const std::array<MessageColumn, 5> kMessageColumns = {{
    {QStringLiteral("messege_1"), {}},
    {QStringLiteral("messege_2"), {}},
    {QStringLiteral("messege_3"), {}},
    {QStringLiteral("messege_4"),
     {QStringLiteral("Q"), QStringLiteral("S"), QStringLiteral("T"), QStringLiteral("Z")}},
    {QStringLiteral("messege_5"), {QStringLiteral("Q"), QStringLiteral("T")}},
}};

// Bytes of one message line on the card.
constexpr int16_t kMessageWidth = 24;

// Pattern U: the labels of the lines the front system fills in.
const QString kMemberNoLabel = QStringLiteral("会 員 No ");
const QString kCustomerCodeLabel = QStringLiteral("顧客ｺｰﾄﾞ ");
const QString kNameLabel = QStringLiteral("名　　前 ");
const QString kHonorific = QStringLiteral("様");
const QString kIssueDateLabel = QStringLiteral("発 行 日 ");
const QString kStatusLabel = QStringLiteral("ｽﾃｰﾀｽ ");
const QString kPointsLabel = QStringLiteral("累計pt　　");
const QString kFirstVisitLabel = QStringLiteral("来店日１　");
const QString kSecondVisitLabel = QStringLiteral("来店日２　");
const QString kValueIndent = QStringLiteral("     ");

// A name longer than this leaves no room for the honorific...
constexpr qsizetype kNameWithHonorific = 15;
// ...and is cut to this many characters.
constexpr qsizetype kNameCut = 17;

// The slots pattern U owns; it empties them all before it writes any.
constexpr std::array kPatternUSlots = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                       11, 12, 13, 14, 15, 16, 17, 18, 20, 21};

const QString kPatternUFailure = QStringLiteral("WriteSet_Patern_U");
const QString kPatternUFailureTitle = QStringLiteral("エラー");

// The message's text; empty when it cannot be had.
QString readableText(const Row& row, const QString& column) {
    try {
        return NullableText(row, column).value_or(QString());
    } catch (const DbError&) {
        return {};
    }
}

} // namespace

bool MessegeGet(const QString& layoutPattern, Platform& p, CardMessages& out) {
    out = {};
    std::optional<Row> row;
    try {
        row = openLocalStore(p)->firstRow(kSettingsQuery, {});
    } catch (const DbError&) {
        return false;
    }
    if (!row)
        return false;
    for (size_t i = 0; i < kMessageColumns.size(); ++i) {
        const MessageColumn& m = kMessageColumns[i];
        if (m.onlyForPatterns.isEmpty() || m.onlyForPatterns.contains(layoutPattern))
            out.text[i] = readableText(*row, m.column);
    }
    return true;
}

QString MessegeCut(const QString& message) {
    // Whole characters only: a double-byte character that would straddle the end is
    // dropped rather than printed as half a code. The round trip through the code page
    // shows a character the card cannot print as "?" here already.
    return cp932::decode(cp932::encode(ByteWidthCut(message, kMessageWidth)));
}

void WriteSet_Patern_U(CardContent& c, const WriteRequest& request, Platform& p) {
    for (const int slot : kPatternUSlots)
        c.cardLine(slot).clear();
    const QStringList& fields = request.CommandFields;
    const auto field = [&fields](qsizetype i) {
        if (i >= fields.size())
            throw std::out_of_range("pattern U field");
        return fields[i];
    };
    try {
        c.cardLine(1) = kMemberNoLabel + field(0);
        c.cardLine(2) = kCustomerCodeLabel + field(1);
        const QString name = field(2);
        c.cardLine(3) = name.size() > kNameWithHonorific ? kNameLabel + name.left(kNameCut)
                                                         : kNameLabel + name + kHonorific;
        c.cardLine(4) = kIssueDateLabel + field(3);
        const QString status = field(4);
        c.cardLine(5) = status.isEmpty() ? QString() : kStatusLabel + status;
        c.cardLine(6) = kPointsLabel;
        c.cardLine(7) = field(5);
        c.cardLine(8) = kFirstVisitLabel + field(6);
        c.cardLine(9) = kValueIndent + field(7);
        c.cardLine(10) = kSecondVisitLabel + field(8);
        c.cardLine(11) = kValueIndent + field(9);
    } catch (const std::out_of_range&) {
        p.view.messageBox(kPatternUFailure, kPatternUFailureTitle, BoxIcon::Error);
        return;
    }
    CardMessages messages;
    if (MessegeGet(c.LayoutPattern, p, messages)) {
        c.cardLine(12) = MessegeCut(messages.text[0]);
        c.cardLine(13) = MessegeCut(messages.text[1]);
        c.cardLine(14) = MessegeCut(messages.text[2]);
    }
}
