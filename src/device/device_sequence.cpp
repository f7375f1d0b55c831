#include "device/device_link.h"

#include "device/internal/command_exchange.h"
#include "device/internal/frames.h"
#include "device/internal/link_state.h"
#include "device/internal/operation_list.h"
#include "device/internal/response_wait.h"

#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcDevice, "devodiv.device", QtWarningMsg)

const QString kErrorStatusPrefix = QStringLiteral("エラーが発生しました。CODE=");
const QString kErrorBoxText = QStringLiteral("ＭＣＲ　エラーが発生しました!!");
const QString kErrorBoxTitle = QStringLiteral("カードダンプ");
const QString kNoAnswerStatus = QStringLiteral("カードリーダが応答しません");
const QString kNoAnswerText = QStringLiteral("カードリーダーからの応答がありません。");
const QString kNoAnswerTitle = QStringLiteral("カード磁気ダンプ");
const QString kDeviceLostStatus = QStringLiteral("カードリーダとの接続が切れました");
const QString kDeviceLostText = QStringLiteral("カードリーダーとの接続が切れました。");

// The erase operation prints "No Data" on the layout's erase rows.
constexpr int16_t kEraseOperation = 9;
constexpr int16_t kEjectOperation = 0;

// Of the hand-back's one response time, the mode setting may take this much: an idle device
// answers it at once, one still at work may let it lie, and the eject needs the rest.
constexpr int kHandBackModeMs = 2000;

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

// The device did not answer the command, or went away: one box says so, and the link runs
// no more operations, each of which would wait out its own response time with a box of its
// own.
OperationResult LineFailed(LinkState& s, const QString& mnemonic, CommandOutcome outcome) {
    const bool lost = outcome == CommandOutcome::DeviceLost;
    s.view.messageBox(lost ? kDeviceLostText : kNoAnswerText, kNoAnswerTitle, BoxIcon::Error);
    s.view.setStatus(lost ? kDeviceLostStatus : kNoAnswerStatus);
    const OperationEnd end = lost ? OperationEnd::DeviceLost : OperationEnd::NoAnswer;
    s.Failure = LinkFailure{end, lost ? s.serial.lineFailure()
                                      : QStringLiteral("no answer to %1 within %2 s")
                                            .arg(mnemonic)
                                            .arg(kResponseTimeoutMs / 1000)};
    return Ended(s, end);
}

// The port open for the hand-back: opened once more where the line was lost, in case the
// device is back; no box, the run has told the user already.
bool PortForHandBack(LinkState& s) {
    if (s.serial.isOpen() && !s.DeviceGone)
        return true;
    s.serial.close();
    if (!s.serial.open())
        return false;
    s.DeviceGone = false;
    return true;
}

// Arms the response timer once for what follows; nothing extends it.
void ArmResponseTime(LinkState& s, int milliseconds) {
    s.responseTimer.setInterval(milliseconds);
    StartResponseTime(s);
}

// The eject of a card that must not stay in the device: its mode setting may be refused or
// ignored by a device still at work, so the eject goes out whatever the mode setting got.
void EjectWithinOneResponseTime(LinkState& s, CardFace& card) {
    const QStringList commands = CommandList(card.LayoutPattern, kEjectOperation);
    for (qsizetype index = 1; index < commands.size() && !s.DeviceGone; ++index) {
        if (index == 1)
            ArmResponseTime(s, kHandBackModeMs);
        else if (index == 2)
            ArmResponseTime(s, kResponseTimeoutMs - kHandBackModeMs);
        const QString& mnemonic = commands[index];
        const CommandOutcome outcome =
            RunCommand(s, card, PrintJob::Write, mnemonic, ResponseTime::Armed);
        if (mnemonic == kEjectCommand && outcome != CommandOutcome::Ok)
            break;
    }
    StopResponseTime(s);
    s.responseTimer.setInterval(kResponseTimeoutMs);
}

} // namespace

OperationResult DeviceLink::DeviceSequence(int16_t code, CardFace& card) {
    LinkState& s = *d_;
    if (s.Failure)
        return Ended(s, s.Failure->end);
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
        case CommandOutcome::DeviceLost:
            return LineFailed(s, mnemonic, outcome);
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

bool DeviceLink::HandBack(CardFace& card) {
    LinkState& s = *d_;
    FinishCommandInFlight(s);
    if (s.CardInside && PortForHandBack(s))
        EjectWithinOneResponseTime(s, card);
    return !s.CardInside;
}
