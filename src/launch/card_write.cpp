#include "launch/internal/card_jobs.h"

#include "content/card_lines.h"
#include "content/settings_store.h"
#include "launch/internal/failure_box.h"
#include "launch/internal/job_steps.h"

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
        if (WriteSet(s.card, s.store, s.request, p)) {
            WriteCard(s, link, p);
        } else {
            // Without its track records the card would be written blank, its points wiped:
            // the box has told the clerk; a card the device holds (kept there by a read) is
            // handed back untouched.
            s.report.noteFailure(RunOutcome::StoreFailed);
            runOperation(s.report, link, s.card, op::Eject);
        }
        link.CardPortClose();
    }
    // Unlike the other jobs, a write whose port cannot be opened ends after its box.
    closeAndUnload(link, p);
}
