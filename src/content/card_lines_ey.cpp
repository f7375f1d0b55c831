// Patterns E to Y (U apart): the front system prepared the member's tracks, and the card
// shows the issuing store, the member's figures, the visit history and the messages.

#include "content/internal/card_line_branches.h"

#include "content/internal/messages.h"
#include "content/internal/text_rules.h"
#include "content/internal/visits.h"
#include "content/internal/web_reservation.h"
#include "content/settings_store.h"
#include "layout/device_text.h"
#include "storedb/bootstrap.h"
#include "storedb/variables.h"

namespace {

// Patterns that differ from the common E..Y card.
const QString kPatternPadded = QStringLiteral("T");
const QString kPatternLocalMember = QStringLiteral("L");
const QString kPatternOther1 = QStringLiteral("R");
const QString kPatternVisitExpiry = QStringLiteral("S");
const QString kPatternWidePoints = QStringLiteral("V");
const QStringList kPatternsWithReservation = {QStringLiteral("M"), QStringLiteral("V")};
const QStringList kPatternsWithProposal = {QStringLiteral("J"), QStringLiteral("N")};
// The client whose J and N cards call the next date a proposal.
const QString kProposalClient = QStringLiteral("0009751");

const QString kMemberCodeLabel = QStringLiteral("会員ｺｰﾄﾞ ");
const QString kVisitCountLabel = QStringLiteral("回    数  ");
const QString kVisitCountUnit = QStringLiteral(" 回");
const QString kMemberClassLabel = QStringLiteral("会員区分  ");
const QString kJoinDateLabel = QStringLiteral("入 会 日  ");
const QString kExpiryLabel = QStringLiteral("有効期限  ");
const QString kNextDateLabel = QStringLiteral("次回予定  ");
const QString kProposalLabel = QStringLiteral("次回提案  ");
const QString kThisVisitPointsLabel = QStringLiteral("今回ﾎﾟｲﾝﾄ  ");
const QString kPointsNameGap = QStringLiteral("  ");
const QString kStaffLabel = QStringLiteral("担 当 者  ");
const QString kMembershipLabel = QStringLiteral("会員期限  ");
const QString kReservationLabel = QStringLiteral("次回予約 ");
const QString kOther1Tail = QStringLiteral("　　　　　");
const QString kVisitExpiryLabel = QStringLiteral("有効期限 ");
const QString kWidePointsUnit = QStringLiteral("P");
// A line the layout expects but the member has nothing for.
const QString kBlankLine = QStringLiteral(" ");

// Pattern T pads label and value apart to the card's width.
const QString kPaddedMemberCodeLabel = QStringLiteral("会員No");
const QString kPaddedNameLabel = QStringLiteral("氏　名");
const QString kPaddedThisVisitLabel = QStringLiteral("今回 P");
const QString kPaddedCumulativeLabel = QStringLiteral("累計 P");
const QString kPaddedLastVisitLabel = QStringLiteral("来店日");
const QString kPaddedStaffLabel = QStringLiteral("ｾﾗﾋﾟｽﾄ");
const QString kPaddedPointsUnit = QStringLiteral(" P");
const QString kPaddedUnit = QStringLiteral("P");
constexpr int16_t kPaddedWidth = 26;
constexpr int16_t kPaddedHalfWidth = 13;

// The label and date of a yyyymmdd field, or a blank line when the field is blank.
QString datedLine(const QString& label, const QString& dateText) {
    return IsBlank(dateText) ? kBlankLine : label + SlashDate(dateText);
}

// Step 19: the next reservation, from the web database when the store that issued the card
// says so, else from the local file. The store database is opened for the switch.
Reservation nextReservation(StoreSession& store, Platform& p, const QString& issuingStoreNo,
                            const QString& memberText) {
    InitTreat(store, p, issuingStoreNo);
    Reservation found;
    if (T_HensuGet(store, issuingStoreNo, kWebReservationSwitch) == u"1")
        jikai_yoyaku_get2(store, p, memberText, found);
    else
        jikai_yoyaku_get(p, memberText, found);
    return found;
}

QString reservationLine(const Reservation& found, const QString& pattern) {
    if (!found.date)
        return pattern == kPatternWidePoints ? kReservationLabel : QString();
    return kReservationLabel + MonthDayText(*found.date) + u' ' +
           (found.time ? TimeText(*found.time) : QString());
}

// Steps 10 to 13: the points, scaled by the store's factor.
void pointLines(CardContent& c, bool padded) {
    c.RuikeiPoints = c.CustomerRecord[8];
    c.KonkaiPoints = c.CustomerRecord[9];
    ScalePoints(c);
    c.cardLine(9) = NumberText(c.RuikeiPoints);
    if (c.KonkaiName.isEmpty())
        c.cardLine(10) = kThisVisitPointsLabel + NumberText(c.KonkaiPoints);
    else if (padded) // the track's own digits, zeros and all, when the store has no factor
        c.cardLine(10) =
            LabelValuePad(kPaddedThisVisitLabel, c.KonkaiPoints + kPaddedPointsUnit, kPaddedWidth);
    else
        c.cardLine(10) = c.KonkaiName + kPointsNameGap + NumberText(c.KonkaiPoints);
    if (c.RuikeiName.isEmpty()) {
        c.cardLine(11) = kCumulativePointsLabel;
    } else if (padded) {
        c.cardLine(11) = LabelValuePad(kPaddedCumulativeLabel, kBlankLine, kPaddedWidth);
        c.cardLine(22) = LabelValuePad(kBlankLine, c.cardLine(9) + kBlankLine, kPaddedHalfWidth);
        c.cardLine(23) = LabelValuePad(kBlankLine, kPaddedUnit, kPaddedWidth);
    } else {
        c.cardLine(11) = c.RuikeiName;
    }
}

// Steps 16 to 18: last visit, last staff member and membership term.
void visitLines(CardContent& c, Platform& p, const VisitHistory& visits, bool padded,
                bool ownTrack) {
    if (!visits.lastVisit)
        c.cardLine(14) = c.LayoutPattern == kPatternWidePoints ? kLastVisitLabel : kBlankLine;
    else if (padded)
        c.cardLine(14) =
            LabelValuePad(kPaddedLastVisitLabel, DateText(*visits.lastVisit), kPaddedWidth);
    else
        c.cardLine(14) = kLastVisitLabel + DateText(*visits.lastVisit);
    if (!visits.lastStaffCode)
        c.cardLine(15) = kBlankLine;
    else if (padded)
        c.cardLine(15) =
            LabelValuePad(kPaddedStaffLabel, StaffNameGet(p, *visits.lastStaffCode), kPaddedWidth);
    else
        c.cardLine(15) = kStaffLabel + StaffNameGet(p, *visits.lastStaffCode);
    // The membership term is only vouched for when the track belongs to this member.
    if (!visits.expiry)
        c.cardLine(18) = kBlankLine;
    else
        c.cardLine(18) = ownTrack ? kMembershipLabel + DateText(*visits.expiry) : QString();
}

} // namespace

// The steps run in the card's order: a failing lookup leaves every later slot unwritten.
void CardLinesFamilyEY(CardContent& c, StoreSession& store, Platform& p,
                       const QString& memberText) {
    const QString& pattern = c.LayoutPattern;
    const bool padded = pattern == kPatternPadded;
    const auto& element = c.CustomerRecord;
    const QString storeMemberNo = element[0];
    const QString customerCode = element[1];
    const QString name = element[2] + kHonorific;
    const bool ownTrack = customerCode == memberText;

    c.cardLine(1) = StoreNameGet(p, storeMemberNo);
    c.LocalMemberNo.clear();
    if (pattern == kPatternLocalMember)
        c.LocalMemberNo = LocalMemberNoGet(p);
    c.cardLine(1) = CenterLine(c.cardLine(1));

    if (padded) {
        c.cardLine(2) = LabelValuePad(kPaddedMemberCodeLabel, customerCode, kPaddedWidth);
        c.cardLine(3) = LabelValuePad(kPaddedNameLabel, name, kPaddedWidth);
    } else {
        c.cardLine(2) = kMemberCodeLabel + customerCode;
        c.cardLine(3) = kNameLabel + name;
    }
    c.cardLine(4) = kVisitCountLabel + NumberText(element[3]) + kVisitCountUnit;
    c.cardLine(5) =
        IsBlank(element[4]) ? kBlankLine : kMemberClassLabel + MemberClassNameGet(p, element[4]);
    c.cardLine(6) = datedLine(kJoinDateLabel, element[5]);
    c.cardLine(7) = datedLine(kExpiryLabel, element[6]);
    const bool proposal = kPatternsWithProposal.contains(pattern) &&
                          storeMemberNo.left(kProposalClient.size()) == kProposalClient;
    c.cardLine(8) = datedLine(proposal ? kProposalLabel : kNextDateLabel, element[7]);

    pointLines(c, padded);

    // Without a settings row the messages come back empty, and so do their lines.
    CardMessages messages;
    MessegeGet(pattern, p, messages);
    const CardMessages cut = CutMessages(messages);
    c.cardLine(12) = cut.text[0];
    c.cardLine(13) = cut.text[1];
    c.cardLine(16) = cut.text[2];
    c.cardLine(20) = cut.text[3];
    c.cardLine(21) = cut.text[4];

    VisitHistory visits;
    kokyaku_mst_name(p, memberText, visits);
    visitLines(c, p, visits, padded, ownTrack);
    // Another member's track asks for no reservation, and the slot stays empty; only a
    // lookup that found none labels an empty reservation (pattern V).
    if (kPatternsWithReservation.contains(pattern))
        c.cardLine(17) =
            ownTrack
                ? reservationLine(nextReservation(store, p, storeMemberNo, memberText), pattern)
                : QString();

    c.cardLine(24) = c.cardLine(1);
    c.cardLine(25) = TelephoneLine(StorePhoneGet(p, storeMemberNo));
    c.cardLine(26) = kMemberCodeLabel + customerCode;
    c.cardLine(27) = kNameLabel + name;
    c.cardLine(28) = c.cardLine(14);
    c.cardLine(29) = cut.text[0];
    c.cardLine(30) = cut.text[1];
    c.cardLine(31) = cut.text[2];
    c.cardLine(32) = cut.text[3];
    c.cardLine(33) = cut.text[4];

    if (pattern == kPatternOther1) {
        const QString other1 = Other1Get(p, TrimBlanks(customerCode));
        c.cardLine(19) = IsBlank(other1) ? QString() : other1 + kOther1Tail;
    }
    if (pattern == kPatternVisitExpiry)
        c.cardLine(44) =
            visits.lastVisit ? kVisitExpiryLabel + ExpiryShortDate(*visits.lastVisit) : kBlankLine;
    if (pattern == kPatternWidePoints)
        c.cardLine(11) =
            c.RuikeiName + u' ' + WideText(NumberText(c.cardLine(9))) + kWidePointsUnit;
}
