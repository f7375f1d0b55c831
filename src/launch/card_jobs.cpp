#include "launch/internal/card_jobs.h"

#include "content/settings_store.h"
#include "launch/internal/failure_box.h"
#include "launch/internal/job_steps.h"
#include "launch/internal/read_result_store.h"

namespace {

enum class AfterRead { Keep, Eject };

// The erase writes these blank track records and prints this in place of the member's lines.
constexpr qsizetype kEraseRecordLength = 69;
const QString kErasedCardLine = QStringLiteral("No Data");

void BlankForErase(CardFace& card) {
    const QString blanks(kEraseRecordLength, u' ');
    card.WriteData1 = blanks;
    card.WriteData2 = blanks.left(kEraseRecordLength - 1) + u'N';
    card.WriteData3 = blanks;
    card.cardLine(1) = kErasedCardLine;
}

void CardRead(ProcessState& s, DeviceLink& link, Platform& p, AfterRead after) {
    prompt(s.launch, p);
    if (!openPort(s.report, link, p))
        return;
    // What the read stores does not depend on these settings (the store step reads the
    // pattern itself): without them the card is read all the same.
    SettingsLoad(s.card, p);
    runOperation(s.report, link, s.card, op::Intake);
    const OperationResult read = runOperation(s.report, link, s.card, op::Read);
    const TrackCopies tracks{read.tracks.ReadTrack1, read.tracks.ReadTrack2,
                             read.tracks.ReadTrack3};
    link.CardPortClose();
    if (read.cardHeld != CardHold::Yes) {
        // A read that ran to its end without track 2 read no card either.
        s.report.noteFailure(RunOutcome::Failed);
        CardEject(s, link, p);
    } else if (ReadDataSet(p, tracks)) {
        s.report.ResultStored = true;
    } else {
        s.report.noteFailure(RunOutcome::StoreFailed);
        // The front system cannot learn what the card holds: it gets the card back instead
        // of a card kept for a result that is not there.
        if (after == AfterRead::Keep)
            CardEject(s, link, p);
    }
    // Read-and-eject hands the card back in every case; after a failed read this is the
    // second eject.
    if (after == AfterRead::Eject)
        CardEject(s, link, p);
    closeAndUnload(link, p);
}

} // namespace

void CardReadKeep(ProcessState& s, DeviceLink& link, Platform& p) {
    CardRead(s, link, p, AfterRead::Keep);
}

void CardReadEject(ProcessState& s, DeviceLink& link, Platform& p) {
    CardRead(s, link, p, AfterRead::Eject);
}

void CardEjectJob(ProcessState& s, DeviceLink& link, Platform& p) {
    if (!openPort(s.report, link, p))
        return;
    // An eject hands the card back whatever the settings say.
    SettingsLoad(s.card, p);
    runOperation(s.report, link, s.card, op::Eject);
    closeAndUnload(link, p);
}

void CardErase(ProcessState& s, DeviceLink& link, Platform& p) {
    p.view.show();
    prompt(s.launch, p);
    if (!openPort(s.report, link, p))
        return;
    // The erase operation prints with the pattern's layout: not with one the store did not
    // choose. A card the device holds is handed back as it is.
    if (const std::optional<DbError> failure = SettingsLoad(s.card, p)) {
        ShowFailure(p, *failure);
        s.report.noteFailure(RunOutcome::StoreFailed);
        runOperation(s.report, link, s.card, op::Eject);
    } else {
        BlankForErase(s.card);
        runOperation(s.report, link, s.card, op::Erase);
    }
    closeAndUnload(link, p);
}

void CardEject(ProcessState& s, DeviceLink& link, Platform& p) {
    if (!openPort(s.report, link, p))
        return;
    runOperation(s.report, link, s.card, op::Eject);
    link.CardPortClose();
}
