#include "launch/internal/card_jobs.h"

#include "content/card_lines.h"
#include "content/settings_store.h"
#include "launch/internal/failure_box.h"
#include "launch/internal/job_steps.h"
#include "layout/print_layout.h"

#include <optional>

namespace {

// The print operation of the write job by layout pattern; every other pattern prints P0
// to P8 with operation 2.
struct PrintOperation {
    const char16_t* patterns;
    int16_t code;
};
constexpr PrintOperation kPrintOperations[] = {
    {u"EFGHIQ", op::PrintP9},
    {u"JKLMNRSTU", op::PrintLong},
    {u"Z", op::PrintCoupon},
};

// Pattern Z prints the store's coupon messages once: they are cleared when a card carries them.
const QString kPatternCoupon = QStringLiteral("Z");

const QString kMagneticWriteTitle = QStringLiteral("カード磁気書込み");
const QString kControlByteInTrack =
    QStringLiteral("トラック%1の磁気データに制御文字が含まれているため、カードに書き込めません。");
const QString kNoSuchLayout = QStringLiteral("レイアウトパターン「%1」はありません。");

int16_t PrintOperationOf(const QString& pattern) {
    if (pattern.size() == 1)
        for (const PrintOperation& entry : kPrintOperations)
            if (QStringView(entry.patterns).contains(pattern.front()))
                return entry.code;
    return op::PrintP8;
}

void ClearPrintedCoupon(RunReport& report, Platform& p) {
    try {
        MessegeClear(p);
    } catch (const DbError& error) {
        ShowFailure(p, error);
        report.noteFailure(RunOutcome::StoreFailed);
    }
}

// Fills the card's content; why the card must not be written, if it must not. A box has
// told the clerk.
std::optional<RunOutcome> PrepareCard(ProcessState& s, Platform& p) {
    // Without its track records the card would be written blank, its points wiped.
    if (!WriteSet(s.card, s.store, s.request, p))
        return RunOutcome::StoreFailed;
    // A pattern that names no layout would put the member's card through the default
    // layout and lines built for no card: a card wiped of its print, and a job called done.
    if (!IsLayoutPattern(s.card.LayoutPattern)) {
        p.view.messageBox(kNoSuchLayout.arg(s.card.LayoutPattern), kMagneticWriteTitle,
                          BoxIcon::Error);
        return RunOutcome::Failed;
    }
    // A record goes onto the track as the front system prepared it; a control byte in it
    // would end its write command early and make commands of the rest.
    if (const std::optional<int> track = TrackWithControlByte(s.card)) {
        p.view.messageBox(kControlByteInTrack.arg(*track), kMagneticWriteTitle, BoxIcon::Error);
        return RunOutcome::Failed;
    }
    return std::nullopt;
}

void WriteCard(ProcessState& s, DeviceLink& link, Platform& p) {
    for (const int16_t code :
         {op::Intake, op::SendTrack2, op::SendTrack1, op::SendTrack3, op::WriteTracks})
        runOperation(s.report, link, s.card, code);
    const OperationResult printed =
        runOperation(s.report, link, s.card, PrintOperationOf(s.card.LayoutPattern));
    if (printed.end == OperationEnd::Completed && s.card.LayoutPattern == kPatternCoupon)
        ClearPrintedCoupon(s.report, p);
}

} // namespace

void CardWrite(ProcessState& s, DeviceLink& link, Platform& p) {
    prompt(s.launch, p);
    if (openPort(s.report, link, p)) {
        if (const std::optional<RunOutcome> refused = PrepareCard(s, p)) {
            // A card the device holds (kept there by a read) is handed back untouched.
            s.report.noteFailure(*refused);
            runOperation(s.report, link, s.card, op::Eject);
        } else {
            WriteCard(s, link, p);
        }
        link.CardPortClose();
    }
    // Unlike the other jobs, a write whose port cannot be opened ends after its box.
    closeAndUnload(link, p);
}
