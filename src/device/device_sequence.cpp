#include "device_sequence.h"

#include "command_exchange.h"
#include "frames.h"
#include "operation_list.h"

#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcDevice, "devodiv.device", QtWarningMsg)

const QString kErrorStatusPrefix = QStringLiteral("エラーが発生しました。CODE=");
const QString kErrorBoxText = QStringLiteral("ＭＣＲ　エラーが発生しました!!");
const QString kErrorBoxTitle = QStringLiteral("カードダンプ");

constexpr int16_t kEraseOperation = 9;
constexpr qsizetype kEraseRecordLength = 69;

void BlankForErase(ProcessState& s) {
    const QString blanks(kEraseRecordLength, u' ');
    s.WriteData1 = blanks;
    s.WriteData2 = blanks.left(kEraseRecordLength - 1) + u'N';
    s.WriteData3 = blanks;
    s.cardLine(1) = QStringLiteral("No Data");
}

void ShowErrorStatus(ProcessState& s, Platform& p) {
    p.view.setStatus(kErrorStatusPrefix + s.StatusCode);
}

// Whether the next command follows (or the same one again): a refused intake is offered
// again for as long as the device refuses the card; any other failure, and status 46,
// go to the error rule.
bool GoesOn(const ProcessState& s, const QString& mnemonic, CommandOutcome outcome) {
    if (s.StatusCode == kStopStatus)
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

} // namespace

OperationResult DeviceSequence(ProcessState& s, Platform& p, int16_t code) {
    if (code == kEraseOperation)
        BlankForErase(s);
    const QStringList commands = CommandList(s.LayoutPattern, code);
    if (commands.isEmpty())
        return {OperationEnd::Stopped, s.StatusCode};
    const qsizetype last = commands.size() - 1;
    qCDebug(lcDevice) << "operation" << code;

    s.AbortFlag = 0;
    InputReset(p.serial);
    qsizetype index = 1;
    // A failure among the print or write commands went on to the eject: the card comes
    // back, but the operation did not do its work.
    bool skippedToEject = false;
    for (;;) {
        const QString& mnemonic = commands[index];
        const CommandOutcome outcome = RunCommand(s, p, mnemonic);
        switch (outcome) {
        case CommandOutcome::NoAnswer:
            return {OperationEnd::NoAnswer, s.StatusCode};
        case CommandOutcome::Cancelled:
            return {OperationEnd::Cancelled, s.StatusCode};
        case CommandOutcome::Ok:
            if (index == last) {
                // Opening the port empties track 2, so only a read since then makes the
                // device hold the card for the caller.
                s.CardHeld = s.ReadTrack2.isEmpty() ? QStringLiteral("0") : QStringLiteral("1");
                return {skippedToEject ? OperationEnd::Stopped : OperationEnd::Completed,
                        s.StatusCode};
            }
            ++index;
            break;
        case CommandOutcome::Restart:
            index = 0;
            skippedToEject = false;
            break;
        case CommandOutcome::Error:
            ShowErrorStatus(s, p);
            p.view.messageBox(kErrorBoxText, kErrorBoxTitle, BoxIcon::Error, BoxModality::System);
            break;
        case CommandOutcome::Refused:
        case CommandOutcome::FailedRead:
        case CommandOutcome::Stopped:
            break;
        }
        if (GoesOn(s, mnemonic, outcome))
            continue;
        // A failure among the print or write commands still ejects the card; a failure at
        // the start or at the eject itself ends the operation.
        const qsizetype eject = commands.indexOf(kEjectCommand, index);
        if (index <= 2 || index >= last - 1 || eject < 0) {
            s.CardHeld = QStringLiteral("0");
            ShowErrorStatus(s, p);
            return {OperationEnd::Stopped, s.StatusCode};
        }
        index = eject;
        skippedToEject = true;
    }
}
