// The jobs when something goes wrong around the card: track records that cannot be read, a
// coupon whose card was never printed, another member's track, the front system or the
// clerk ending the run while a card is in the device, and a pattern that names no layout.

#include "job_fixture.h"

#include <gtest/gtest.h>

namespace {

using Line = std::pair<QString, QString>;

const QString kWriteJob = QStringLiteral("w00012345");

// The commands of the eject operation, which hands a card back.
const QStringList kEject{"MS", "CO", "CL"};

struct UnreadableRecords {
    const char* name;
    const char* pattern;
    const char* arguments;
    const char* damage; // a statement on the local store, if any
};

const QString kLookupFailureBox = QStringLiteral("box: devodiv: write_date_getエラー　");

void PrintTo(const UnreadableRecords& c, std::ostream* os) {
    *os << c.name;
}

class TrackRecordsNotPrepared : public JobFixture,
                                public testing::WithParamInterface<UnreadableRecords> {};

// A card kept in the device by a read is to be written; its records cannot be read. Blank
// tracks would wipe the member's points: nothing is written or printed, the card comes back.
TEST_P(TrackRecordsNotPrepared, WritesNothingAndHandsTheCardBack) {
    const UnreadableRecords& c = GetParam();
    CardSimRun sim(kGoodCard);
    ASSERT_TRUE(sim.ready());
    useDevice(sim, QString::fromLatin1(c.pattern));
    if (c.damage)
        store.exec(QString::fromUtf8(c.damage));

    run.start({QString::fromLatin1(c.arguments)});
    EXPECT_EQ(run.finish(), 0);
    sim.stop();

    const QStringList reports = run.reports();
    EXPECT_TRUE(std::any_of(reports.begin(), reports.end(), [](const QString& r) {
        return r.startsWith(kLookupFailureBox);
    })) << reports.join(u'\n').toStdString();
    EXPECT_EQ(sim.hostEchoes(), kEject);
    EXPECT_EQ(countEvents(sim, "tracks written"), 0);
    EXPECT_EQ(countEvents(sim, "printed"), 0);
    EXPECT_EQ(countEvents(sim, "ejected"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrackRecordsNotPrepared,
    testing::Values(UnreadableRecords{"EY_track3_column_missing", "E", "w00012345",
                                      "ALTER TABLE devodiv_kanri_TBL DROP COLUMN write_data3"},
                    UnreadableRecords{"AZ_customer_without_a_row", "A", "w00099999", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

using CouponMessages = JobFixture;

QVariant FirstMessage(const LocalStore& store) {
    return store.value("SELECT messege_1 FROM devodiv_kanri_TBL");
}

// The coupon texts are the front system's; they are gone only once a card carries them.
TEST_F(CouponMessages, StayWhenTheClerkCancelsBeforeTheCardComes) {
    CardSimRun sim(QStringLiteral("card none\n"));
    ASSERT_TRUE(sim.ready());
    useDevice(sim, QStringLiteral("Z"));
    const QVariant message = FirstMessage(store);
    ASSERT_FALSE(message.isNull());

    run.start({kWriteJob});
    ASSERT_TRUE(sim.waitForHostCommands(3));
    ASSERT_TRUE(run.waitUntilCancelReady());
    run.interrupt();
    EXPECT_EQ(run.finish(), 1);

    EXPECT_EQ(FirstMessage(store), message);
}

TEST_F(CouponMessages, StayWhenThePrintFails) {
    CardSimRun sim(QStringLiteral("card in\nPD#3 status 50\n"));
    ASSERT_TRUE(sim.ready());
    useDevice(sim, QStringLiteral("Z"));
    const QVariant message = FirstMessage(store);

    run.start({kWriteJob});
    EXPECT_EQ(run.finish(), 0);
    sim.stop();

    EXPECT_EQ(countEvents(sim, "printed"), 0);
    EXPECT_EQ(countEvents(sim, "ejected"), 1);
    EXPECT_EQ(FirstMessage(store), message);
}

using ReservationSlot = JobFixture;

// Pattern V asks for a reservation only for the member the track belongs to; for another
// member's track the slot stays empty instead of a bare label.
TEST_F(ReservationSlot, PatternVStaysEmptyForAnotherMembersTrack) {
    CardSimRun sim(QStringLiteral("card in\n"));
    ASSERT_TRUE(sim.ready());
    useDevice(sim, QStringLiteral("V"));
    store.exec("UPDATE devodiv_kanri_TBL SET write_data2 = replace(write_data2, '00012345', "
               "'00005678')");

    run.start({kWriteJob});
    EXPECT_EQ(run.finish(), 0);
    sim.stop();

    const QList<Line> printed = sim.printedLines();
    ASSERT_FALSE(printed.isEmpty());
    EXPECT_TRUE(printed.contains(Line{"PD:0/20/235/", ""}))
        << run.reports().join(u'\n').toStdString();
}

struct Ending {
    const char* name;
    const char* pattern;
    const char* arguments;
    const char* scenario; // holds the reply to `echo` back while the run is ended
    const char* echo;
    int count; // ... at its count-th frame
    bool terminate;
};

void PrintTo(const Ending& e, std::ostream* os) {
    *os << e.name;
}

class EndedWithTheCardInside : public JobFixture, public testing::WithParamInterface<Ending> {};

// The clerk's cancel, or the front system's terminate request, while a card taken in is in
// the device: the card is handed back first, then the run ends as cancelled. The hidden
// button of pattern U stops the clerk, not the front system.
TEST_P(EndedWithTheCardInside, HandsTheCardBackThenEnds) {
    const Ending& e = GetParam();
    CardSimRun sim(kGoodCard + QString::fromLatin1(e.scenario));
    ASSERT_TRUE(sim.ready());
    useDevice(sim, QString::fromLatin1(e.pattern));

    run.start({QString::fromUtf8(e.arguments)});
    ASSERT_TRUE(sim.waitForTranscript([&e](const QList<QJsonObject>& lines) {
        return std::count_if(lines.begin(), lines.end(), [&e](const QJsonObject& line) {
                   return line.value(QStringLiteral("kind")) == QStringLiteral("frame") &&
                          line.value(QStringLiteral("text"))
                              .toString()
                              .startsWith(QLatin1String(e.echo));
               }) >= e.count;
    }));
    ASSERT_TRUE(run.waitUntilCancelReady());
    const qsizetype sent = sim.hostEchoes().size();
    if (e.terminate)
        run.terminate();
    else
        run.interrupt();
    EXPECT_EQ(run.finish(), 1);
    sim.stop();

    EXPECT_EQ(sim.hostEchoes().mid(sent), kEject);
    EXPECT_EQ(countEvents(sim, "ejected"), 1);
    EXPECT_EQ(countEvents(sim, "printed"), 0);
    EXPECT_EQ(readData(), kEarlierTracks);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EndedWithTheCardInside,
    testing::Values(Ending{"cancel_between_track_write_and_print", "A", "w00012345", "PC silent\n",
                           "PC", 1, false},
                    Ending{"terminate_during_the_track_write", "A", "w00012345", "WR silent\n",
                           "WR", 1, true},
                    Ending{"terminate_with_the_button_hidden", "U",
                           "w000123456"
                           "0000123456,00012345,山田花子,2026/12/13,ゴールド,12345,"
                           "2026/12/01,佐藤,2026/11/02,鈴木",
                           "PC silent\n", "PC", 1, true},
                    Ending{"terminate_during_the_read", "E", "r", "DT#2 silent\n", "DT", 2, true}),
    [](const auto& info) { return std::string(info.param.name); });

using Terminated = JobFixture;

// Without a card inside, the terminate request ends the run at once, as the cancel does.
TEST_F(Terminated, WithoutACardEndsAtOnce) {
    CardSimRun sim(QStringLiteral("card in\nMS silent\n"));
    ASSERT_TRUE(sim.ready());
    useDevice(sim, QStringLiteral("A"));

    run.start({QStringLiteral("o")});
    ASSERT_TRUE(sim.waitForHostCommands(1));
    ASSERT_TRUE(run.waitUntilCancelReady());
    run.terminate();
    EXPECT_EQ(run.finish(std::chrono::seconds(2)), 1);
    sim.stop();
    EXPECT_EQ(sim.hostEchoes(), QStringList{"MS"});
}

using UnknownPattern = JobFixture;

// A pattern that names no layout used to write the card and print it blank, and call it
// done: the write is refused with a box, and the card the device holds is handed back.
TEST_F(UnknownPattern, AWriteIsRefusedWithNothingWrittenOrPrinted) {
    CardSimRun sim(kGoodCard);
    ASSERT_TRUE(sim.ready());
    useDevice(sim, QStringLiteral("Q9"));

    run.start({kWriteJob});
    EXPECT_EQ(run.finish(), 0);
    sim.stop();

    EXPECT_TRUE(run.reports().contains(
        QStringLiteral("box: カード磁気書込み: レイアウトパターン「Q9」はありません。")))
        << run.reports().join(u'\n').toStdString();
    EXPECT_EQ(sim.hostEchoes(), kEject);
    EXPECT_EQ(countEvents(sim, "tracks written"), 0);
    EXPECT_EQ(countEvents(sim, "printed"), 0);
    EXPECT_EQ(countEvents(sim, "ejected"), 1);
    const QList<QJsonObject> lines = records();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].value(QStringLiteral("outcome")).toString(), QStringLiteral("failed"));
    EXPECT_EQ(lines[0].value(QStringLiteral("pattern")).toString(), QStringLiteral("Q9"));
}

} // namespace
