#include "device_sequence.h"

#include "command_text.h"
#include "cp932.h"
#include "frames.h"
#include "operation_list.h"
#include "response_check.h"
#include "response_wait.h"

#include <QLoggingCategory>
#include <optional>

namespace {

Q_LOGGING_CATEGORY(lcDevice, "devodiv.device", QtWarningMsg)

const QString kErrorStatusPrefix = QStringLiteral("エラーが発生しました。CODE=");
const QString kErrorBoxText = QStringLiteral("ＭＣＲ　エラーが発生しました!!");
const QString kErrorBoxTitle = QStringLiteral("カードダンプ");

// After this status the device takes no more polls: whatever the command, the error rule
// decides (for the erase operation a card taken in with it goes straight to the eject).
const QString kStopStatus = QStringLiteral("46");

const QString kIntakeCommand = QStringLiteral("CI");
const QString kEjectCommand = QStringLiteral("CO");

constexpr int16_t kEraseOperation = 9;
constexpr qsizetype kEraseRecordLength = 69;

struct TrackRead {
    QString mnemonic;
    QString ProcessState::*track;
};

const TrackRead kTrackReads[] = {
    {QStringLiteral("DT"), &ProcessState::ReadTrack2},
    {QStringLiteral("DT1"), &ProcessState::ReadTrack1},
    {QStringLiteral("DT3"), &ProcessState::ReadTrack3},
};

// A read answer carries the track from byte 7, at most 69 bytes of it.
constexpr qsizetype kTrackDataStart = 6;
constexpr qsizetype kTrackDataLength = 69;

enum class Outcome { None, Ok, Restart, Refused, Error };

void BlankForErase(ProcessState& s) {
    const QString blanks(kEraseRecordLength, u' ');
    s.WriteData1 = blanks;
    s.WriteData2 = blanks.left(kEraseRecordLength - 1) + u'N';
    s.WriteData3 = blanks;
    s.CardLine01 = QStringLiteral("No Data");
}

void SendCommand(ProcessState& s, Platform& p, const QString& mnemonic) {
    s.TxFrame = CommandFrame(CommandText(s, p.view, mnemonic));
    qCDebug(lcDevice).noquote() << mnemonic << "sent";
    InputReset(p.serial);
    FrameSend(s, p.serial);
}

void StoreTrack(ProcessState& s, const QString& mnemonic) {
    for (const TrackRead& read : kTrackReads) {
        if (read.mnemonic == mnemonic)
            s.*read.track = cp932::decode(s.RxFrame.mid(kTrackDataStart, kTrackDataLength));
    }
}

// Polls until an answer to the command just sent decides; none when the wait ended the
// operation.
std::optional<Outcome> AwaitOutcome(ProcessState& s, Platform& p, const QString& mnemonic) {
    for (;;) {
        s.RxFrame.clear();
        if (WaitForResponse(s, p) == WaitEnd::OperationOver)
            return std::nullopt;
        if (!s.RxFrame.isEmpty()) {
            s.ResponseClass = ResponseCheck(s, s.RxFrame);
            qCDebug(lcDevice).noquote()
                << "answer" << s.RxFrame.toHex(' ') << "class" << s.ResponseClass;
            switch (s.ResponseClass) {
            case responseclass::Done:
                StoreTrack(s, mnemonic);
                return Outcome::Ok;
            case responseclass::Restart:
                return Outcome::Restart;
            case responseclass::Refused:
                return Outcome::Refused;
            case responseclass::Error:
                return Outcome::Error;
            }
        }
        // An acknowledgement, a busy answer or nothing usable: ask again.
        if (s.StatusCode == kStopStatus)
            return Outcome::None;
        EnqSend(s, p.serial);
    }
}

void ShowErrorStatus(ProcessState& s, Platform& p) {
    p.view.setStatus(kErrorStatusPrefix + s.StatusCode);
}

} // namespace

void DeviceSequence(ProcessState& s, Platform& p, int16_t code) {
    if (code == kEraseOperation)
        BlankForErase(s);
    const QStringList commands = CommandList(s.LayoutPattern, code);
    if (commands.isEmpty())
        return;
    const qsizetype last = commands.size() - 1;
    qCDebug(lcDevice) << "operation" << code;

    s.AbortFlag = 0;
    InputReset(p.serial);
    qsizetype index = 1;
    for (;;) {
        const QString& mnemonic = commands[index];
        SendCommand(s, p, mnemonic);
        const std::optional<Outcome> outcome = AwaitOutcome(s, p, mnemonic);
        if (!outcome)
            return;
        switch (*outcome) {
        case Outcome::Ok:
            if (index == last) {
                // Opening the port empties track 2, so only a read since then makes the
                // device hold the card for the caller.
                s.CardHeld = s.ReadTrack2.isEmpty() ? QStringLiteral("0") : QStringLiteral("1");
                return;
            }
            ++index;
            break;
        case Outcome::Restart:
            index = 0;
            break;
        case Outcome::Error:
            ShowErrorStatus(s, p);
            p.view.messageBox(kErrorBoxText, kErrorBoxTitle, BoxIcon::Error, BoxModality::System);
            break;
        case Outcome::Refused:
        case Outcome::None:
            break;
        }
        // A refused intake is offered again for as long as the device refuses the card.
        const bool goOn = s.StatusCode != kStopStatus && *outcome != Outcome::Error &&
                          (mnemonic == kIntakeCommand || *outcome != Outcome::Refused);
        if (goOn)
            continue;
        // A failure among the print or write commands still ejects the card; a failure at
        // the start or at the eject itself ends the operation.
        const qsizetype eject = commands.indexOf(kEjectCommand, index);
        if (index <= 2 || index >= last - 1 || eject < 0) {
            s.CardHeld = QStringLiteral("0");
            ShowErrorStatus(s, p);
            return;
        }
        index = eject;
    }
}
