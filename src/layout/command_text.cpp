#include "layout/command_text.h"

#include "layout/control_bytes.h"
#include "layout/print_layout.h"

#include <QStringList>
#include <optional>

namespace {

const QString kReadingStatus = QStringLiteral("読込み中");
const QString kWritingStatus = QStringLiteral("書込み中");
const QString kEjectingStatus = QStringLiteral("カード排出中");

// The device mode every operation starts with; its meaning lies with the reader/writer.
const QString kModeSettings = QStringLiteral("MS:H7C7Z0K1M0F1N0X0Y6");

struct Command {
    QString mnemonic;
    // The whole command text, or the prefix that the write record follows.
    QString text;
    // The magnetic write record sent after the prefix, for the write commands.
    QString CardFace::*record = nullptr;
    // What the status line shows while the command is built; nothing leaves it as it is.
    std::optional<QString> status = std::nullopt;
};

const Command kCommands[] = {
    {QStringLiteral("PA"), QStringLiteral("PA")},
    {QStringLiteral("MS"), kModeSettings},
    {QStringLiteral("CI"), QStringLiteral("CI")},
    {QStringLiteral("DT"), QStringLiteral("DT:2"), nullptr, kReadingStatus},
    {QStringLiteral("DT1"), QStringLiteral("DT:1"), nullptr, kReadingStatus},
    {QStringLiteral("DT3"), QStringLiteral("DT:3"), nullptr, kReadingStatus},
    {QStringLiteral("PC"), QStringLiteral("PC")},
    {QStringLiteral("RD"), QStringLiteral("RD")},
    {QStringLiteral("PR"), QStringLiteral("PR")},
    {QStringLiteral("WD"), QStringLiteral("WD:2/"), &CardFace::WriteData2},
    {QStringLiteral("WD1"), QStringLiteral("WD:1/"), &CardFace::WriteData1},
    {QStringLiteral("WD3"), QStringLiteral("WD:3/"), &CardFace::WriteData3},
    // The device calls the write command WR.
    {QStringLiteral("WN"), QStringLiteral("WR"), nullptr, kWritingStatus},
    {QStringLiteral("CO"), QStringLiteral("CO"), nullptr, kEjectingStatus},
    {QStringLiteral("CL"), QStringLiteral("CL"), nullptr, QString()},
};

// The print commands: their whole line, framing included, comes from the print layout.
const QStringList kPrintMnemonics = {
    QStringLiteral("P0"), QStringLiteral("P1"), QStringLiteral("P2"),  QStringLiteral("P3"),
    QStringLiteral("P4"), QStringLiteral("P5"), QStringLiteral("P6"),  QStringLiteral("P7"),
    QStringLiteral("P8"), QStringLiteral("P9"), QStringLiteral("P10"), QStringLiteral("P11"),
    QStringLiteral("P12")};

QString FrameBody(const QString& commandText) {
    return QString(QChar(ctl::EOT)) + QChar(ctl::STX) + commandText + QChar(ctl::ETX);
}

} // namespace

QString CommandText(CardFace& card, StatusView& view, const QString& mnemonic, PrintJob job) {
    if (kPrintMnemonics.contains(mnemonic))
        return PrintLine(card, mnemonic, job);
    for (const Command& command : kCommands) {
        if (command.mnemonic != mnemonic)
            continue;
        if (command.status)
            view.setStatus(*command.status);
        // A write record goes out as the front system prepared it: not encoded, not cut.
        const QString record = command.record ? card.*command.record : QString();
        return FrameBody(command.text + record);
    }
    return QString();
}
