// Texts from the member, the store or the front system never act as framing on the line: in a
// print line their control bytes print as blanks, and a track record holding one is not
// written at all.

#include "job_fixture.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace {

using Line = std::pair<QString, QString>;

// EOT STX text ETX and the check byte, the XOR of the text and the ETX.
QByteArray Framed(const QByteArray& text) {
    char check = 0x03;
    for (const char byte : text)
        check = char(check ^ byte);
    return "\x04\x02" + text + "\x03" + check;
}

const QString kPlantedTrack = QStringLiteral(";9999999999?");

// Ends the print command it stands in (ETX and a byte for its check byte), then sends a
// track-2 record and the write command of its own. Every byte is ASCII, so the text reaches
// the line as it stands.
const QString kPlanted =
    QString::fromLatin1("\x03?" + Framed("WD:2/" + kPlantedTrack.toLatin1()) + Framed("WR"));
// The same as printed: each control byte a blank.
const QString kPlantedPrinted = " ?  WD:2/" + kPlantedTrack + " 3  WR  ";

struct PlantCase {
    const char* name;
    const char* pattern;
    QString customerName; // the customer table's name; empty: the demo member's
    QString arguments;
    Line printed; // where the planted text shows, and how
};

void PrintTo(const PlantCase& c, std::ostream* os) {
    *os << c.name;
}

class DataFraming : public JobFixture {
protected:
    // The run's line in jobs.jsonl.
    QJsonObject lastRecord() const {
        QFile file(programFolder.filePath(QStringLiteral("jobs.jsonl")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
        return QJsonDocument::fromJson(lines.last()).object();
    }
};

class PlantedCommand : public DataFraming, public testing::WithParamInterface<PlantCase> {};

// The card gets the member's own tracks and the text printed with blanks; nothing the
// text carried reaches the device as a command.
TEST_P(PlantedCommand, PrintsAsTextAndLeavesTheTracksAlone) {
    const PlantCase& c = GetParam();
    CardSimRun sim(QStringLiteral("card in\n"));
    ASSERT_TRUE(sim.ready());
    useDevice(sim, QString::fromLatin1(c.pattern));
    if (!c.customerName.isEmpty())
        store.exec("UPDATE 顧客マスタ SET 顧客名 = ?", {c.customerName});

    run.start({c.arguments});
    EXPECT_EQ(run.finish(), 0);
    sim.stop();

    EXPECT_TRUE(sim.printedLines().contains(c.printed)) << run.reports().join(u'\n').toStdString();
    const QStringList echoes = sim.hostEchoes();
    EXPECT_EQ(echoes.count(QStringLiteral("WD")), 3);
    EXPECT_EQ(echoes.count(QStringLiteral("WR")), 1);
    EXPECT_EQ(countEvents(sim, "tracks written"), 1);
    for (const QJsonObject& event : sim.cardEvents())
        for (const QJsonValue& track : event.value(QStringLiteral("tracks")).toArray())
            EXPECT_FALSE(track[QStringLiteral("text")].toString().contains(kPlantedTrack));
    EXPECT_EQ(lastRecord().value(QStringLiteral("outcome")).toString(), QStringLiteral("done"));
}

INSTANTIATE_TEST_SUITE_P(
    Sources, PlantedCommand,
    testing::Values(PlantCase{"customer_name",
                              "A",
                              QStringLiteral("山田　花子") + kPlanted,
                              QStringLiteral("w00012345"),
                              {"PD:0/06/34/", "氏  名 山田　花子" + kPlantedPrinted + " 様"}},
                    PlantCase{"pattern_u_field",
                              "U",
                              QString(),
                              "w000123456" + ("0000123456" + kPlanted) +
                                  ",00012345,山田花子,2026/12/13,ゴールド,12345,"
                                  "2026/12/01,佐藤,2026/11/02,鈴木",
                              {"PD:0/06/2/", "会 員 No 0000123456" + kPlantedPrinted}}),
    [](const auto& info) { return std::string(info.param.name); });

using TrackRecord = DataFraming;

// A track record goes onto the card as it stands, so one holding a control byte cannot be
// written: the box names the first such track, nothing is written or printed, a card in the
// device is handed back, and the front system learns that the job failed.
TEST_F(TrackRecord, HoldingAControlByteIsRefusedAndTheCardHandedBack) {
    CardSimRun sim(QStringLiteral("card in\n"));
    ASSERT_TRUE(sim.ready());
    useDevice(sim, QStringLiteral("E"));
    store.exec("UPDATE devodiv_kanri_TBL SET write_data2 = ?, write_data3 = ?",
               {";0000123456000123450012" + kPlanted, QStringLiteral("00012345\x1B")});

    run.start({QStringLiteral("w00012345")});
    EXPECT_EQ(run.finish(), 0);
    sim.stop();

    EXPECT_TRUE(run.reports().contains(QStringLiteral(
        "box: カード磁気書込み: "
        "トラック2の磁気データに制御文字が含まれているため、カードに書き込めません。")))
        << run.reports().join(u'\n').toStdString();
    const QStringList echoes = sim.hostEchoes();
    EXPECT_FALSE(echoes.contains(QStringLiteral("WD")) || echoes.contains(QStringLiteral("WR")) ||
                 echoes.contains(QStringLiteral("PD")))
        << echoes.join(u' ').toStdString();
    EXPECT_EQ(countEvents(sim, "tracks written"), 0);
    EXPECT_EQ(countEvents(sim, "printed"), 0);
    EXPECT_EQ(countEvents(sim, "ejected"), 1);
    EXPECT_EQ(lastRecord().value(QStringLiteral("outcome")).toString(), QStringLiteral("failed"));
}

} // namespace
