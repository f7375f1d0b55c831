#include "device/device_link.h"

#include "device/internal/command_exchange.h"
#include "device/internal/frames.h"
#include "device/internal/link_state.h"
#include "device/internal/operation_list.h"

#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcDevice, "devodiv.device", QtWarningMsg)

const QString kErrorStatusPrefix = QStringLiteral("エラーが発生しました。CODE=");
const QString kErrorBoxText = QStringLiteral("ＭＣＲ　エラーが発生しました!!");
const QString kErrorBoxTitle = QStringLiteral("カードダンプ");

// The erase operation prints "No Data" on the layout's erase rows.
constexpr int16_t kEraseOperation = 9;

void ShowErrorStatus(LinkState& s) {
    s.view.setStatus(kErrorStatusPrefix + s.StatusCode);
}

// Whether the next command follows (or the same one again): a refused intake is offered
// again for as long as the device refuses the card; any other failure, and status 46,
// go to the error rule.
bool GoesOn(const QString& statusCode, const QString& mnemonic, CommandOutcome outcome) {
    if (statusCode == kStopStatus)
        return false;
    switch (outcome) {
    case CommandOutcome::Ok:
    case CommandOutcome::Restart:
        return true;
    case CommandOutcome::Refused:
        return mnemonic == kIntakeCommand;
    default:
        return false;
    }
}

OperationResult Ended(const LinkState& s, OperationEnd end) {
    return {end, s.StatusCode, s.CardHeld, {s.ReadTrack1, s.ReadTrack2, s.ReadTrack3}};
}

} // namespace

OperationResult DeviceLink::DeviceSequence(int16_t code, CardFace& card) {
    LinkState& s = *d_;
    const QStringList commands = CommandList(card.LayoutPattern, code);
    if (commands.isEmpty())
        return Ended(s, OperationEnd::Stopped);
    const PrintJob job = code == kEraseOperation ? PrintJob::Erase : PrintJob::Write;
    const qsizetype last = commands.size() - 1;
    qCDebug(lcDevice) << "operation" << code;

    s.AbortFlag = false;
    InputReset(s.serial);
    qsizetype index = 1;
    // A failure among the print or write commands went on to the eject: the card comes
    // back, but the operation did not do its work.
    bool skippedToEject = false;
    for (;;) {
        const QString& mnemonic = commands[index];
        const CommandOutcome outcome = RunCommand(s, card, job, mnemonic);
        switch (outcome) {
        case CommandOutcome::NoAnswer:
            return Ended(s, OperationEnd::NoAnswer);
        case CommandOutcome::Cancelled:
            return Ended(s, OperationEnd::Cancelled);
        case CommandOutcome::Ok:
            if (index == last) {
                // Opening the port empties track 2, so only a read since then makes the
                // device hold the card for the caller.
                s.CardHeld = s.ReadTrack2.isEmpty() ? CardHold::No : CardHold::Yes;
                return Ended(s, skippedToEject ? OperationEnd::Stopped : OperationEnd::Completed);
            }
            ++index;
            break;
        case CommandOutcome::Restart:
            index = 0;
            skippedToEject = false;
            break;
        case CommandOutcome::Error:
            ShowErrorStatus(s);
            s.view.messageBox(kErrorBoxText, kErrorBoxTitle, BoxIcon::Error, BoxModality::System);
            break;
        case CommandOutcome::Refused:
        case CommandOutcome::FailedRead:
        case CommandOutcome::Stopped:
            break;
        }
        if (GoesOn(s.StatusCode, mnemonic, outcome))
            continue;
        // A failure among the print or write commands still ejects the card; a failure at
        // the start or at the eject itself ends the operation.
        const qsizetype eject = commands.indexOf(kEjectCommand, index);
        if (index <= 2 || index >= last - 1 || eject < 0) {
            s.CardHeld = CardHold::No;
            ShowErrorStatus(s);
            return Ended(s, OperationEnd::Stopped);
        }
        index = eject;
        skippedToEject = true;
    }
}
