// A member whose name the front system typed with characters that have no code page 932
// code of their own: the card carries the codes the store's Windows PCs give them (and the
// JIS look-alikes for the forms web pages and Macs send), never "?".

#include "job_fixture.h"

#include <QJsonArray>

namespace {

// é and ¥ take single-byte codes (e, 5C); U+2212 and U+301C the codes of － and ～.
const QString kTypedName = QStringLiteral("Chloé ¥−〜");

class BestFitWrite : public JobFixture {};

TEST_F(BestFitWrite, PrintsAndWritesTheBestFitCodes) {
    CardSimRun sim(QStringLiteral("card in\n"));
    ASSERT_TRUE(sim.ready());
    useDevice(sim, QStringLiteral("E"));
    store.exec("UPDATE devodiv_kanri_TBL SET write_data1 = ?", {kTypedName});
    run.start({QStringLiteral("w00012345")});
    EXPECT_EQ(run.finish(), 0);
    sim.stop();

    const QList<std::pair<QString, QString>> printed = sim.printedLines();
    const auto nameLine = std::find_if(printed.begin(), printed.end(), [](const auto& line) {
        return line.first == QStringLiteral("PD:0/06/34/");
    });
    ASSERT_NE(nameLine, printed.end()) << run.reports().join(u'\n').toStdString();
    EXPECT_EQ(nameLine->second, QStringLiteral("氏  名 Chloe \\－～ 様"));

    // Track 1 holds the name as the device's JIS codes: － is 21 5D, ～ is 21 41.
    QStringList trackOne;
    for (const QJsonObject& event : sim.cardEvents())
        for (const QJsonValue& track : event.value(QStringLiteral("tracks")).toArray())
            if (track[QStringLiteral("track")].toInt() == 1)
                trackOne << track[QStringLiteral("hex")].toString();
    EXPECT_EQ(trackOne, QStringList{QStringLiteral("43 68 6C 6F 65 20 5C 21 5D 21 41")});
}

} // namespace
