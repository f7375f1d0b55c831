#include "card_jobs.h"

#include "card_lines.h"
#include "failure_box.h"
#include "job_steps.h"
#include "settings_store.h"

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

void ClearPrintedCoupon(ProcessState& s, Platform& p) {
    try {
        MessegeClear(p);
    } catch (const DbError& error) {
        ShowFailure(p, error);
        noteFailure(s, RunOutcome::StoreFailed);
    }
}

void WriteCard(ProcessState& s, DeviceLink& link, Platform& p) {
    for (const int16_t code :
         {op::Intake, op::SendTrack2, op::SendTrack1, op::SendTrack3, op::WriteTracks})
        runOperation(s, link, code);
    const OperationResult printed = runOperation(s, link, PrintOperationOf(s.LayoutPattern));
    if (printed.end == OperationEnd::Completed && s.LayoutPattern == kPatternCoupon)
        ClearPrintedCoupon(s, p);
}

} // namespace

void CardWrite(ProcessState& s, DeviceLink& link, Platform& p, const QString& memberText) {
    prompt(s, p);
    if (openPort(s, link, p)) {
        if (WriteSet(s, s, WriteRequest{memberText, s.CustomerCodeShift, s.CommandFields}, p)) {
            WriteCard(s, link, p);
        } else {
            // Without its track records the card would be written blank, its points wiped:
            // the box has told the clerk; a card the device holds (kept there by a read) is
            // handed back untouched.
            noteFailure(s, RunOutcome::StoreFailed);
            runOperation(s, link, op::Eject);
        }
        link.CardPortClose();
    }
    // Unlike the other jobs, a write whose port cannot be opened ends after its box.
    closeAndUnload(link, p);
}
