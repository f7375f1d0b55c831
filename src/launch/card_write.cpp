#include "card_jobs.h"

#include "card_lines.h"
#include "device_sequence.h"
#include "job_steps.h"
#include "serial_port.h"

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

int16_t PrintOperationOf(const QString& pattern) {
    if (pattern.size() == 1)
        for (const PrintOperation& entry : kPrintOperations)
            if (QStringView(entry.patterns).contains(pattern.front()))
                return entry.code;
    return op::PrintP8;
}

} // namespace

void CardWrite(ProcessState& s, Platform& p, const QString& memberText) {
    prompt(s, p);
    if (openPort(s, p)) {
        WriteSet(s, p, memberText);
        for (const int16_t code : {op::Intake, op::SendTrack2, op::SendTrack1, op::SendTrack3,
                                   op::WriteTracks, PrintOperationOf(s.LayoutPattern)})
            DeviceSequence(s, p, code);
        CardPortClose(p);
        s.CardHeld = QStringLiteral("0");
    }
    // Unlike the other jobs, a write whose port cannot be opened ends after its box.
    closeAndUnload(p);
}
