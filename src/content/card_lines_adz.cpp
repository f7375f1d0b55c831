// Patterns A to D and Z: the tracks carry only the customer code, and the card shows the
// member from the customer master. Pattern Z adds a coupon with the issuing store and the
// store's messages, which the write job clears once the card is printed.

#include "content/internal/card_line_branches.h"

#include "content/internal/messages.h"
#include "content/internal/text_rules.h"
#include "content/settings_store.h"
#include "layout/device_text.h"

namespace {

const QString kPatternNextDate = QStringLiteral("D");
const QString kPatternCoupon = QStringLiteral("Z");

const QString kMemberNoLabel = QStringLiteral("会員No ");
const QString kNextDateLabel = QStringLiteral("次　回 ");
const QString kNoNextDate = QStringLiteral("　　　 ");
const QString kThisVisitPointsLabel = QStringLiteral("今回ﾎﾟｲﾝﾄ   ");
const QString kPointsNameGap = QStringLiteral("   ");
const QString kKanaLabel = QStringLiteral("カ　ナ ");
const QString kStaffLabel = QStringLiteral(" 担当　");
const QString kStaffCaption = QStringLiteral("担当者");

const QString kCouponCodeLabel = QStringLiteral("顧客コード：");
const QString kCouponNameLabel = QStringLiteral("顧客名：");
const QString kCouponHonorific = QStringLiteral("様");
const QString kCouponVisitLabel = QStringLiteral("今回来店日：");
const QString kCouponHeader = QStringLiteral("★★★次回特典★★★");
const QString kCouponTitle = QStringLiteral("技術料金クーポン期限");
const QString kCouponStoreLabel = QStringLiteral("店舗名：");
const QString kCouponPhoneLabel = QStringLiteral("TEL：");
constexpr int16_t kCouponStoreWidth = 26;

// The member's fields the lines are built from.
struct Member {
    QString code, name, date, kana, staff;
};

QString dateLine(const QString& pattern, const QString& date) {
    if (pattern == kPatternNextDate)
        return date.isEmpty() ? kNoNextDate : kNextDateLabel + KanjiDate(date);
    return kLastVisitLabel + (date.isEmpty() ? QString() : KanjiDate(date));
}

// The coupon of pattern Z: the store whose member number the front system left in
// read_data1, and the messages as they stand, however long.
void couponLines(CardContent& c, Platform& p, const Member& member, const CardMessages& messages) {
    c.CustomerRecord[8] = ReadData1Get(p);
    const QString storeMemberNo = c.CustomerRecord[8];
    c.cardLine(42) =
        ByteWidthCut(kCouponStoreLabel + StoreNameGet(p, storeMemberNo), kCouponStoreWidth);
    c.cardLine(43) = kCouponPhoneLabel + StorePhoneGet(p, storeMemberNo);
    c.cardLine(34) = kCouponCodeLabel + member.code;
    c.cardLine(35) = kCouponNameLabel + member.name + kCouponHonorific;
    c.cardLine(36) = kCouponVisitLabel + messages.text[3];
    c.cardLine(37) = kCouponHeader;
    c.cardLine(38) = kCouponTitle;
    c.cardLine(39) = messages.text[0];
    c.cardLine(40) = messages.text[1];
    c.cardLine(41) = messages.text[2];
}

} // namespace

void CardLinesFamilyAtoDZ(CardContent& c, Platform& p, const QString& memberText) {
    const QString& pattern = c.LayoutPattern;
    const auto& element = c.CustomerRecord;
    const Member member{memberText, element[0], element[2], element[5], element[6]};
    c.RuikeiPoints = element[3];
    c.KonkaiPoints = element[4];

    // Without a settings row the messages come back empty, and so do their lines.
    CardMessages messages;
    MessegeGet(pattern, p, messages);
    const CardMessages cut = CutMessages(messages);

    c.cardLine(1) = kMemberNoLabel + member.code;
    c.cardLine(2) = kNameLabel + member.name + kHonorific;
    c.cardLine(3) = dateLine(pattern, member.date);
    ScalePoints(c);
    c.cardLine(5) =
        (c.KonkaiName.isEmpty() ? kThisVisitPointsLabel : c.KonkaiName + kPointsNameGap) +
        NumberText(c.KonkaiPoints);
    c.cardLine(6) = c.RuikeiName.isEmpty() ? kCumulativePointsLabel : c.RuikeiName;
    c.cardLine(7) = NumberText(c.RuikeiPoints);
    c.cardLine(8) = cut.text[0];
    c.cardLine(9) = cut.text[1];
    c.cardLine(4) = cut.text[2];
    c.cardLine(10) = kKanaLabel + member.kana;
    c.cardLine(11) = c.CustomerRecord[8] + kStaffLabel + member.staff;
    c.cardLine(12) = kStaffCaption;

    if (pattern == kPatternCoupon)
        couponLines(c, p, member, messages);
}
