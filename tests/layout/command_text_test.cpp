/*
 * Tests CommandText, which turns a command mnemonic into a device text framed as EOT STX, the
 * command, then ETX. Fixed mnemonics map through a table, and some of them also set the status
 * line. P0 to P12 take their line from the print layout, and WD, WD1 and WD3 carry the card's
 * track records unchanged. A mnemonic the function does not know gives an empty text and leaves
 * the status line untouched.
 */
#include "layout/command_text.h"

#include "fakes.h"

#include <optional>

namespace {

// Wraps a command text in the same frame that CommandText produces: EOT STX before it and ETX
// after it.
QString Framed(const QString& commandText) {
    return QStringLiteral("\x04\x02") + commandText + QStringLiteral("\x03");
}

struct FixedCase {
    const char* mnemonic;
    const char* commandText;
    std::optional<QString> status; // none: the status line is left alone
};

class FixedCommands : public testing::TestWithParam<FixedCase> {};

TEST_P(FixedCommands, FrameTheDeviceTextAndTellTheUser) {
    const FixedCase& c = GetParam();
    CardFace card;
    card.LayoutPattern = QStringLiteral("E");
    FakeStatusView view;
    EXPECT_EQ(CommandText(card, view, QString::fromLatin1(c.mnemonic), PrintJob::Write),
              Framed(QString::fromLatin1(c.commandText)));
    // A given status means exactly one status line with that text. CL's empty QString therefore
    // means the line is set to empty text, which differs from leaving it alone.
    if (c.status)
        EXPECT_EQ(view.statuses, QStringList{*c.status});
    else
        EXPECT_TRUE(view.statuses.isEmpty());
}

// The mnemonic is not always the command that is sent: DT becomes DT:2, WN is sent as WR, and MS
// carries a fixed parameter string.
INSTANTIATE_TEST_SUITE_P(Table, FixedCommands,
                         testing::Values(FixedCase{"PA", "PA", std::nullopt},
                                         FixedCase{"MS", "MS:H7C7Z0K1M0F1N0X0Y6", std::nullopt},
                                         FixedCase{"CI", "CI", std::nullopt},
                                         FixedCase{"DT", "DT:2", QStringLiteral("読込み中")},
                                         FixedCase{"DT1", "DT:1", QStringLiteral("読込み中")},
                                         FixedCase{"DT3", "DT:3", QStringLiteral("読込み中")},
                                         FixedCase{"PC", "PC", std::nullopt},
                                         FixedCase{"RD", "RD", std::nullopt},
                                         FixedCase{"PR", "PR", std::nullopt},
                                         FixedCase{"WN", "WR", QStringLiteral("書込み中")},
                                         FixedCase{"CO", "CO", QStringLiteral("カード排出中")},
                                         FixedCase{"CL", "CL", QString()}));

TEST(PrintCommands, TakeTheirLineFromThePrintLayout) {
    CardFace card;
    card.LayoutPattern = QStringLiteral("A");
    // Under pattern A, P0 prints slot 1 at position 06/4.
    card.cardLine(1) = QStringLiteral("No Data");
    FakeStatusView view;
    EXPECT_EQ(CommandText(card, view, QStringLiteral("P0"), PrintJob::Write),
              Framed(QStringLiteral("PD:0/06/4/No Data")));
    // P10 has no line in pattern A; a lower-case or out-of-range mnemonic also gives no text.
    EXPECT_EQ(CommandText(card, view, QStringLiteral("P10"), PrintJob::Write), QString());
    EXPECT_EQ(CommandText(card, view, QStringLiteral("p0"), PrintJob::Write), QString());
    EXPECT_EQ(CommandText(card, view, QStringLiteral("P13"), PrintJob::Write), QString());
    EXPECT_TRUE(view.statuses.isEmpty());
}

TEST(WriteCommands, CarryTheirOwnTrackRecordUnchanged) {
    CardFace card;
    card.WriteData1 = QString(69, u' ');
    card.WriteData2 = QStringLiteral("会員1234N");
    FakeStatusView view;
    const QString track1 = CommandText(card, view, QStringLiteral("WD1"), PrintJob::Write);
    // Track 1's 69 blanks, plus the five-character prefix and the three frame characters, make 77.
    EXPECT_EQ(track1, Framed(QStringLiteral("WD:1/") + QString(69, u' ')));
    EXPECT_EQ(track1.size(), 77);
    EXPECT_EQ(CommandText(card, view, QStringLiteral("WD"), PrintJob::Write),
              Framed(QStringLiteral("WD:2/会員1234N")));
    // An empty record leaves the bare prefix.
    EXPECT_EQ(CommandText(card, view, QStringLiteral("WD3"), PrintJob::Write),
              Framed(QStringLiteral("WD:3/")));
    EXPECT_TRUE(view.statuses.isEmpty());
}

TEST(UnknownMnemonics, GiveNoTextAndLeaveTheStatusLine) {
    CardFace card;
    FakeStatusView view;
    // Unknown mnemonics include lower-case forms, a trailing blank, WR (the command WN sends), DT2
    // and P13.
    for (const char* mnemonic : {"", "wd", "co", "DT2", "CL ", "WR", "P13"})
        EXPECT_EQ(CommandText(card, view, QString::fromLatin1(mnemonic), PrintJob::Write),
                  QString())
            << mnemonic;
    EXPECT_TRUE(view.statuses.isEmpty());
}

} // namespace
