// The read and erase jobs against the simulated device, with a real local store: what is
// stored, what goes on the line, and where the card ends up.

#include "cardsim_run.h"
#include "harness.h"
#include "local_store.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace {

// The opening every job sends on the line: the MS mode string, then CI. Each hostCommands
// comparison below starts with it.
const QStringList kIntake{"MS:H7C7Z0K1M0F1N0X0Y6", "CI"};
// MS is sent again, then the three DT commands in the order 2, 1, 3. The failed-read test keeps
// only the first two entries, so a failing DT ends the reads there.
const QStringList kRead{"MS:H7C7Z0K1M0F1N0X0Y6", "DT:2", "DT:1", "DT:3"};
// The hand-back sequence. A case that keeps the card sends none of it.
const QStringList kEject{"MS:H7C7Z0K1M0F1N0X0Y6", "CO", "CL"};

// A card whose track 1 holds 亜あ as JIS codes, as the write job puts a name there.
const QString kGoodCard = QStringLiteral("card in\n"
                                         "track 1 text 0!$\"\n"
                                         "track 2 text ;0000012345=N?\n"
                                         "track 3 text 00001234000120\n");

// Fixture for the read and erase cases: a local store, an empty temporary program folder, and a
// run wired to both. run must stay declared after store and programFolder, because its initializer
// reads them.
class Jobs : public testing::Test {
protected:
    void prepare(const CardSimRun& sim, const QString& pattern) {
        // Seeds the one row the job reads: the simulator's port link and the pattern. read_data1
        // starts as 'old' so that a run which stores nothing can be told from one that stores.
        // read_data2 and read_data3 start NULL.
        store.exec("INSERT INTO devodiv_kanri_TBL (com_port, patern, read_data1) "
                   "VALUES (?, ?, 'old')",
                   {sim.link(), pattern});
    }
    // The three stored tracks in order 1, 2, 3. A column that is never written compares equal to
    // QVariant() in the failed-read test.
    QVariantList readData() const {
        return {store.value("SELECT read_data1 FROM devodiv_kanri_TBL"),
                store.value("SELECT read_data2 FROM devodiv_kanri_TBL"),
                store.value("SELECT read_data3 FROM devodiv_kanri_TBL")};
    }
    // Counts the simulator events whose "event" field equals name. It is used to check for exactly
    // one eject, or for none.
    static int count(const QList<QJsonObject>& events, const char* name) {
        return static_cast<int>(
            std::count_if(events.begin(), events.end(), [&](const QJsonObject& e) {
                return e.value("event").toString() == QLatin1String(name);
            }));
    }

    LocalStore store;
    QTemporaryDir programFolder;
    DevodivRun run{store.frontRoot(), programFolder.path()};
};

// One read run: the job letter, the pattern, the text read_data1 must hold afterwards, and whether
// the card comes back out.
struct ReadCase {
    const char* job;
    const char* pattern;
    const char* storedTrack1;
    bool ejected;
};

class ReadJobs : public Jobs, public testing::WithParamInterface<ReadCase> {};

// The same card runs through each case. Tracks 2 and 3 are always stored as read; only track 1
// depends on the case.
TEST_P(ReadJobs, StoreTheTracksAndKeepOrHandBackTheCard) {
    const ReadCase& c = GetParam();
    CardSimRun sim(kGoodCard);
    ASSERT_TRUE(sim.ready());
    prepare(sim, QString::fromLatin1(c.pattern));

    run.start({QString::fromLatin1(c.job)});
    EXPECT_EQ(run.finish(), 0);
    sim.stop();

    EXPECT_EQ(readData(),
              (QVariantList{QString::fromUtf8(c.storedTrack1), QStringLiteral(";0000012345=N?"),
                            QStringLiteral("00001234000120")}));
    // Intake, all three reads, then the eject sequence only when the case hands the card back.
    EXPECT_EQ(sim.hostCommands(), kIntake + kRead + (c.ejected ? kEject : QStringList{}));
    EXPECT_EQ(count(sim.cardEvents(), "ejected"), c.ejected ? 1 : 0);
}

// Pattern E stores track 1 converted to 亜あ, and pattern A stores the raw JIS codes. Only job r
// with pattern E keeps the card; job x always ejects, and so does job r under pattern A.
INSTANTIATE_TEST_SUITE_P(Cases, ReadJobs,
                         testing::Values(ReadCase{"r", "E", "亜あ", false},
                                         ReadCase{"x", "E", "亜あ", true},
                                         ReadCase{"x", "A", "0!$\"", true},
                                         ReadCase{"r", "A", "0!$\"", true}));

TEST_F(Jobs, AFailedReadStoresNothingAndEjectsTwice) {
    // The DT status 30 line makes the first DT fail. The run still exits 0, stores nothing, and
    // sends the eject sequence twice.
    CardSimRun sim(kGoodCard + QStringLiteral("DT status 30\n"));
    ASSERT_TRUE(sim.ready());
    prepare(sim, QStringLiteral("A"));

    run.start({QStringLiteral("x")});
    EXPECT_EQ(run.finish(), 0);
    sim.stop();

    // read_data1 keeps its seeded 'old' and the other two stay NULL, so a failed read writes no
    // column at all.
    EXPECT_EQ(readData(), (QVariantList{QStringLiteral("old"), QVariant(), QVariant()}));
    EXPECT_EQ(sim.hostCommands(), (kIntake + QStringList{kRead[0], kRead[1]} + kEject + kEject));
    EXPECT_TRUE(run.reports().contains(
        QStringLiteral("box: カードダンプ: ＭＣＲ　エラーが発生しました!!")));
}

// The button's own eject finds the port in the eject's hands: it ejects nothing and says so,
// and the eject under way hands the card back.
TEST_F(Jobs, CancelDuringTheEjectOfAHeldCardLeavesItToThatEject) {
    // The delay on the first CO keeps the job's own eject under way while the interrupt arrives.
    CardSimRun sim(kGoodCard + QStringLiteral("CO#1 delay 1500\n"));
    ASSERT_TRUE(sim.ready());
    prepare(sim, QStringLiteral("A"));

    run.start({QStringLiteral("x")});
    // Both waits must succeed before the interrupt, so the cancel lands during the eject and not
    // before the job reaches it.
    ASSERT_TRUE(run.waitForReport(QStringLiteral("status: カード排出中")));
    ASSERT_TRUE(run.waitUntilCancelReady());
    run.interrupt();
    EXPECT_EQ(run.finish(), 0);
    sim.stop();

    EXPECT_EQ(count(sim.cardEvents(), "ejected"), 1);
    const QStringList reports = run.reports();
    // The port-in-use box must appear. From it onward the reports must be exactly these three
    // lines, ending with the status cleared to empty.
    const qsizetype inUse =
        reports.indexOf(QStringLiteral("box: 通信ポートオープン: 通信ポートが使用中です。"));
    ASSERT_GE(inUse, 0) << reports.join(u'\n').toStdString();
    EXPECT_EQ(reports.mid(inUse),
              (QStringList{"box: 通信ポートオープン: 通信ポートが使用中です。",
                           "status: 通信ポートがオープン出来ませんでした。", "status: "}));
}

// Without a card the erase job waits for one. An interrupt then ends the run within two seconds
// with exit status 1, while the held-card cancel above exits 0.
TEST_F(Jobs, CancelWhileWaitingWithoutACardEndsAtOnce) {
    CardSimRun sim(QStringLiteral("card none\n"));
    ASSERT_TRUE(sim.ready());
    prepare(sim, QStringLiteral("A"));

    run.start({QStringLiteral("e")});
    ASSERT_TRUE(run.waitForReport(QStringLiteral("status: メンバーズカードを入れてください")));
    ASSERT_TRUE(run.waitUntilCancelReady());
    run.interrupt();
    EXPECT_EQ(run.finish(std::chrono::seconds(2)), 1);
}

// An erase run's pattern and the PD line it must print.
struct EraseCase {
    const char* pattern;
    const char* printLine;
};

class EraseJob : public Jobs, public testing::WithParamInterface<EraseCase> {};

TEST_P(EraseJob, WritesBlankTracksAndPrintsNoDataAtThePatternsPlace) {
    CardSimRun sim(QStringLiteral("card in\n"));
    ASSERT_TRUE(sim.ready());
    prepare(sim, QString::fromLatin1(GetParam().pattern));

    run.start({QStringLiteral("e")});
    EXPECT_EQ(run.finish(), 0);
    sim.stop();

    // Track 2 is blanked as 68 spaces plus N, and tracks 1 and 3 as 69 spaces each. WR, PC, the
    // pattern's PD line and PR follow, then the eject. Only the PD line varies with the pattern.
    EXPECT_EQ(sim.hostCommands(),
              (QStringList{"MS:H7C7Z0K1M0F1N0X0Y6", "CI",
                           QStringLiteral("WD:2/") + QString(68, u' ') + u'N',
                           QStringLiteral("WD:1/") + QString(69, u' '),
                           QStringLiteral("WD:3/") + QString(69, u' '), "WR", "PC",
                           QString::fromLatin1(GetParam().printLine), "PR", "CO", "CL"}));
    const auto events = sim.cardEvents();
    EXPECT_EQ(count(events, "ejected"), 1);
}

// The same "No Data" text goes to a different print place per pattern: A at 06/292, U at 06/400, V
// at 20/235.
INSTANTIATE_TEST_SUITE_P(Patterns, EraseJob,
                         testing::Values(EraseCase{"A", "PD:0/06/292/No Data"},
                                         EraseCase{"U", "PD:0/06/400/No Data"},
                                         EraseCase{"V", "PD:0/20/235/No Data"}));

} // namespace
