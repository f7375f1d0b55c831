#include "card_jobs.h"

#include "job_steps.h"
#include "read_result_store.h"
#include "serial_port.h"
#include "settings_store.h"

namespace {

enum class AfterRead { Keep, Eject };

void CardRead(ProcessState& s, Platform& p, AfterRead after) {
    prompt(s, p);
    if (!openPort(s, p))
        return;
    SettingsLoad(s, p);
    runOperation(s, p, op::Intake);
    runOperation(s, p, op::Read);
    const TrackCopies tracks{s.ReadTrack1, s.ReadTrack2, s.ReadTrack3};
    CardPortClose(p);
    if (s.CardHeld != u"1") {
        // A read that ran to its end without track 2 read no card either.
        noteFailure(s, RunOutcome::Failed);
        CardEject(s, p);
    } else if (ReadDataSet(p, tracks)) {
        s.ResultStored = true;
    } else {
        noteFailure(s, RunOutcome::StoreFailed);
        // The front system cannot learn what the card holds: it gets the card back instead
        // of a card kept for a result that is not there.
        if (after == AfterRead::Keep)
            CardEject(s, p);
    }
    // Read-and-eject hands the card back in every case; after a failed read this is the
    // second eject.
    if (after == AfterRead::Eject)
        CardEject(s, p);
    closeAndUnload(p);
}

} // namespace

void CardReadKeep(ProcessState& s, Platform& p) {
    CardRead(s, p, AfterRead::Keep);
}

void CardReadEject(ProcessState& s, Platform& p) {
    CardRead(s, p, AfterRead::Eject);
}

void CardEjectJob(ProcessState& s, Platform& p) {
    if (!openPort(s, p))
        return;
    SettingsLoad(s, p);
    runOperation(s, p, op::Eject);
    closeAndUnload(p);
}

void CardErase(ProcessState& s, Platform& p) {
    p.view.show();
    prompt(s, p);
    if (!openPort(s, p))
        return;
    // The erase operation prints with the pattern's layout.
    SettingsLoad(s, p);
    runOperation(s, p, op::Erase);
    closeAndUnload(p);
}

void CardEject(ProcessState& s, Platform& p) {
    if (!openPort(s, p))
        return;
    runOperation(s, p, op::Eject);
    CardPortClose(p);
}
