// What a run tells the front system besides the local store: its line in jobs.jsonl and,
// with [Result] ExitStatus=detailed, an exit status for each outcome.

#include "job_fixture.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Whether the run ends by itself, or runCase interrupts it once cancelling is possible.
enum class EndedBy { Itself, Cancel };

// One outcome. plainStatus is the exit status without [Result] ExitStatus=detailed, and
// detailedStatus is the status with it. statuses and boxes are the texts the record must list.
// stored is what its stored field must say.
struct RunCase {
    const char* name;
    const char* arguments;
    const char* pattern;
    const char* scenario;
    const char* damage; // a statement on the local store, if any
    EndedBy endedBy;
    const char* outcome;
    int plainStatus;
    int detailedStatus;
    QStringList statuses;
    QStringList boxes;
    bool stored;
};

// Names each case in test output by its name field.
void PrintTo(const RunCase& c, std::ostream* os) {
    *os << c.name;
}

// A port path that does not exist. The port_unavailable record must name it as its port.
const QString kMissingPort = QStringLiteral("/nonexistent/tty-devodiv");

class ResultRecord : public JobFixture, public testing::WithParamInterface<RunCase> {
protected:
    // Runs the case; its exit status.
    int runCase(const RunCase& c) {
        CardSimRun sim(QString::fromLatin1(c.scenario));
        EXPECT_TRUE(sim.ready());
        useDevice(sim, QString::fromLatin1(c.pattern));
        // damage runs after useDevice, so it overrides the port the fixture set, for example to
        // the missing path or to NULL.
        if (c.damage)
            store.exec(QString::fromUtf8(c.damage));
        run.start({QString::fromUtf8(c.arguments)});
        if (c.endedBy == EndedBy::Cancel) {
            EXPECT_TRUE(run.waitUntilCancelReady());
            // The run has got as far as it gets: no job, or a silent device.
            QThread::msleep(300);
            run.interrupt();
        }
        // The 30 s bound leaves room for a silent device's response time.
        return run.finish(30s);
    }
};

TEST_P(ResultRecord, TellsTheOutcomeInTheRecordAndTheDetailedStatus) {
    const RunCase& c = GetParam();
    // The setting is written before runCase starts the run.
    writeSettings("[Result]\nExitStatus=detailed\n");
    EXPECT_EQ(runCase(c), c.detailedStatus) << run.reports().join(u'\n').toStdString();

    const QList<QJsonObject> lines = records();
    // Each run adds exactly one line to jobs.jsonl.
    ASSERT_EQ(lines.size(), 1);
    const QJsonObject& record = lines.front();
    // time must be ISO 8601 to the second, with a numeric UTC offset rather than Z or a fraction.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d$)"))
            .match(record[QStringLiteral("time")].toString())
            .hasMatch())
        << record[QStringLiteral("time")].toString().toStdString();
    // job is the first letter of the arguments, so w00099999 gives w.
    EXPECT_EQ(record[QStringLiteral("job")].toString(), QString::fromUtf8(c.arguments).left(1));
    EXPECT_EQ(record[QStringLiteral("outcome")].toString(), QLatin1String(c.outcome));
    EXPECT_EQ(textsOf(record[QStringLiteral("statuses")]), c.statuses);
    EXPECT_EQ(textsOf(record[QStringLiteral("boxes")]), c.boxes);
    EXPECT_EQ(record[QStringLiteral("stored")].toBool(), c.stored);
    // No case leaves a card it took in inside the device.
    EXPECT_EQ(cardInsideOf(record), QStringLiteral("false"));
    // Only a port-unavailable record carries port, and it must also give a non-empty reason.
    if (c.outcome == QLatin1String("port-unavailable")) {
        EXPECT_EQ(record[QStringLiteral("port")].toString(), kMissingPort);
        EXPECT_FALSE(record[QStringLiteral("reason")].toString().isEmpty());
    } else {
        EXPECT_FALSE(record.contains(QStringLiteral("port")));
    }
}

// Without the setting the statuses stay those the front system has always seen.
TEST_P(ResultRecord, KeepsThePlainStatusWithoutTheSetting) {
    const RunCase& c = GetParam();
    // Plain statuses are 0 for every case that ends by itself except start-up failure, which gives
    // 2. Cancelled and no-job give 1.
    EXPECT_EQ(runCase(c), c.plainStatus) << run.reports().join(u'\n').toStdString();
    ASSERT_EQ(records().size(), 1);
    EXPECT_EQ(records().front()[QStringLiteral("outcome")].toString(), QLatin1String(c.outcome));
}

const QString kDeviceError = QStringLiteral("ＭＣＲ　エラーが発生しました!!");
const QString kCannotOpen = QStringLiteral("通信ポートがオープン出来ません。");

// Detailed statuses: done 0, failed 3, port-unavailable 4, store-failed 5, cancelled and no-job 1,
// start-up-failed 2. refused_until_the_card_came lists status 21 yet still ends done and stored.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, ResultRecord,
    testing::Values(
        RunCase{
            "done", "o", "A", "card in\n", nullptr, EndedBy::Itself, "done", 0, 0, {}, {}, false},
        RunCase{"read_and_stored",
                "x",
                "A",
                "card in\ntrack 2 text ;0000012345=N?\n",
                nullptr,
                EndedBy::Itself,
                "done",
                0,
                0,
                {},
                {},
                true},
        RunCase{"error_status",
                "o",
                "A",
                "card in\nCO status 50\n",
                nullptr,
                EndedBy::Itself,
                "failed",
                0,
                3,
                {"50"},
                {kDeviceError},
                false},
        RunCase{"refused_until_the_card_came",
                "x",
                "A",
                "insert after 2\n",
                nullptr,
                EndedBy::Itself,
                "done",
                0,
                0,
                {"21"},
                {},
                true},
        RunCase{"port_unavailable",
                "o",
                "A",
                "",
                "UPDATE devodiv_kanri_TBL SET com_port = '/nonexistent/tty-devodiv'",
                EndedBy::Itself,
                "port-unavailable",
                0,
                4,
                {},
                {kCannotOpen},
                false},
        RunCase{"track_records_unreadable",
                "w00099999",
                "A",
                "card in\n",
                nullptr,
                EndedBy::Itself,
                "store-failed",
                0,
                5,
                {},
                {"write_date_getエラー　3021"},
                false},
        RunCase{"cancelled",
                "o",
                "A",
                "card in\nMS silent\n",
                nullptr,
                EndedBy::Cancel,
                "cancelled",
                1,
                1,
                {},
                {},
                false},
        RunCase{"no_job", "q", "A", "", nullptr, EndedBy::Cancel, "no-job", 1, 1, {}, {}, false},
        RunCase{"start_up_failed",
                "o",
                "A",
                "",
                "UPDATE devodiv_kanri_TBL SET com_port = NULL",
                EndedBy::Itself,
                "start-up-failed",
                2,
                2,
                {},
                {"実行時エラー '94':\n\nNull の使い方が不正です。"},
                false}),
    [](const auto& info) { return std::string(info.param.name); });

using NoAnswerRecord = JobFixture;

// A device that never answers: the run ends after the response time with its own outcome.
TEST_F(NoAnswerRecord, TellsTheSilentDeviceApart) {
    writeSettings("[Result]\nExitStatus=detailed\n");
    // This is the same silent device as the cancelled case, but with no interrupt. It exits 3, the
    // status the failed case also gets, yet its record's outcome is no-answer with a box of its
    // own.
    CardSimRun sim(QStringLiteral("card in\nMS silent\n"));
    ASSERT_TRUE(sim.ready());
    useDevice(sim, QStringLiteral("A"));

    run.start({QStringLiteral("o")});
    EXPECT_EQ(run.finish(30s), 3);

    ASSERT_EQ(records().size(), 1);
    const QJsonObject record = records().front();
    EXPECT_EQ(record[QStringLiteral("outcome")].toString(), QStringLiteral("no-answer"));
    EXPECT_EQ(textsOf(record[QStringLiteral("boxes")]),
              QStringList{QStringLiteral("カードリーダーからの応答がありません。")});
}

} // namespace
