#include "launch/run_record.h"

#include "fakes.h"
#include "platform/process_exit.h"
#include "platform/version.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

struct Ending {
    const char* name;
    std::optional<RunOutcome> noted;
    int plainStatus;
    RunOutcome outcome;
    int detailedStatus;
};

void PrintTo(const Ending& e, std::ostream* os) {
    *os << e.name;
}

class RunEnding : public testing::TestWithParam<Ending> {};

// How the process ends and what the job noted before give the outcome; the detailed status
// tells it apart, the plain one stays how the process ended.
TEST_P(RunEnding, GivesTheOutcomeAndItsStatus) {
    const Ending& e = GetParam();
    RunReport report;
    report.Outcome = e.noted;
    const RunOutcome outcome = FinalOutcome(report, e.plainStatus);
    EXPECT_EQ(outcome, e.outcome);
    EXPECT_EQ(ExitStatusOf(outcome, e.plainStatus, true), e.detailedStatus);
    EXPECT_EQ(ExitStatusOf(outcome, e.plainStatus, false), e.plainStatus);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, RunEnding,
    testing::Values(Ending{"unloaded", std::nullopt, process::ExitUnloaded, RunOutcome::Done, 0},
                    Ending{"unloaded_after_no_answer", RunOutcome::NoAnswer, process::ExitUnloaded,
                           RunOutcome::NoAnswer, 3},
                    Ending{"unloaded_after_the_device_was_lost", RunOutcome::DeviceLost,
                           process::ExitUnloaded, RunOutcome::DeviceLost, 3},
                    Ending{"unloaded_after_store_failure", RunOutcome::StoreFailed,
                           process::ExitUnloaded, RunOutcome::StoreFailed, 5},
                    Ending{"cancelled_after_a_device_failure", RunOutcome::Failed,
                           process::ExitCancelled, RunOutcome::Cancelled, 1},
                    Ending{"cancelled_after_the_port_failed", RunOutcome::PortUnavailable,
                           process::ExitCancelled, RunOutcome::PortUnavailable, 4},
                    Ending{"cancelled_without_a_job", RunOutcome::NoJob, process::ExitCancelled,
                           RunOutcome::NoJob, 1},
                    Ending{"start_up_failed", std::nullopt, process::ExitStartupFailed,
                           RunOutcome::StartUpFailed, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RunRecordLine, IsOneLineOfJsonWithTheTimeAndItsOffset) {
    ProcessState s;
    s.launch.CommandLine = QStringLiteral("x\n2");
    s.card.LayoutPattern = QStringLiteral("E");
    s.report.ResultStored = true;
    const DeviceReport device{{QStringLiteral("21"), QStringLiteral("50")}, true};
    const QDateTime at(QDate(2026, 12, 13), QTime(9, 5, 7), QTimeZone(9 * 3600));

    const QByteArray line =
        RunRecordLine(s, RunOutcome::Failed, device, {QStringLiteral("a\nbox")}, at);

    ASSERT_TRUE(line.endsWith('\n'));
    EXPECT_EQ(line.count('\n'), 1);
    const QJsonObject record = QJsonDocument::fromJson(line).object();
    EXPECT_EQ(record[QStringLiteral("time")].toString(),
              QStringLiteral("2026-12-13T09:05:07+09:00"));
    EXPECT_EQ(record[QStringLiteral("job")].toString(), QStringLiteral("x"));
    EXPECT_EQ(record[QStringLiteral("pattern")].toString(), QStringLiteral("E"));
    EXPECT_EQ(record[QStringLiteral("outcome")].toString(), QStringLiteral("failed"));
    EXPECT_EQ(record[QStringLiteral("statuses")].toArray().toVariantList(),
              (QVariantList{QStringLiteral("21"), QStringLiteral("50")}));
    EXPECT_EQ(record[QStringLiteral("boxes")].toArray().first().toString(),
              QStringLiteral("a\nbox"));
    EXPECT_TRUE(record[QStringLiteral("stored")].toBool());
    EXPECT_TRUE(record[QStringLiteral("card_inside")].toBool());
    EXPECT_EQ(record[QStringLiteral("version")].toString(), programVersion());
    EXPECT_EQ(programVersion(), QStringLiteral(DEVODIV_VERSION));
    EXPECT_FALSE(record.contains(QStringLiteral("port")));
    EXPECT_FALSE(record.contains(QStringLiteral("reason")));
}

// The record names the job by its first whole character: a strict JSON reader refuses half
// a surrogate pair, escaped or not.
TEST(RunRecordLine, NamesTheJobByAWholeCharacter) {
    struct Case {
        QString commandLine;
        QString job;
    };
    const QChar lone[] = {QChar(0xD83D), u'r'};
    const Case cases[] = {
        {QStringLiteral("r"), QStringLiteral("r")},
        {QString(), QString()},
        {QStringLiteral("\U0001F0A1r"), QStringLiteral("\U0001F0A1")},
        {QString(lone, 2), QString(QChar::ReplacementCharacter)},
    };
    for (const Case& c : cases) {
        ProcessState s;
        s.launch.CommandLine = c.commandLine;
        const QByteArray line = RunRecordLine(s, RunOutcome::Done, {}, {}, QDateTime());
        EXPECT_FALSE(line.contains("\\ud")) << line.toStdString();
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8(line);
        EXPECT_FALSE(utf8.hasError()) << text.toStdString();
        EXPECT_EQ(QJsonDocument::fromJson(line).object()[QStringLiteral("job")].toString(), c.job)
            << line.toStdString();
    }
}

// The reason goes with the outcome it explains: the port's for a port failure, the lost
// line's or the unanswered command for a device failure.
TEST(RunRecordLine, GivesTheReasonOfTheOutcome) {
    const QDateTime at(QDate(2026, 12, 13), QTime(9, 5, 7), QTimeZone(0));
    ProcessState s;
    s.report.noteFailure(RunOutcome::DeviceLost, QStringLiteral("Input/output error"));
    s.report.noteFailure(RunOutcome::Failed, QStringLiteral("later"));
    QJsonObject record =
        QJsonDocument::fromJson(RunRecordLine(s, RunOutcome::DeviceLost, {}, {}, at)).object();
    EXPECT_EQ(record[QStringLiteral("outcome")].toString(), QStringLiteral("device-lost"));
    EXPECT_EQ(record[QStringLiteral("reason")].toString(), QStringLiteral("Input/output error"));
    EXPECT_FALSE(record[QStringLiteral("card_inside")].toBool());
    EXPECT_FALSE(record.contains(QStringLiteral("port")));
    // Cancelled after the device was lost: the reason explains another outcome.
    record = QJsonDocument::fromJson(RunRecordLine(s, RunOutcome::Cancelled, {}, {}, at)).object();
    EXPECT_FALSE(record.contains(QStringLiteral("reason")));
}

// A driver's message may quote the connection text it was given: the record, which any
// account of the front desk may read, carries no password of devodiv.ini.
TEST(FinishRun, MasksThePasswordsOfTheSettingsAndAppends) {
    QTemporaryDir program;
    QFile ini(program.filePath(QStringLiteral("devodiv.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Secrets]\nStoreServerPassword=s3cret\nWebAuthPassword=Hq3T\n[Result]\n"
              "ExitStatus=Detailed\n");
    ini.close();
    const Locations locations{program.path(), program.path()};
    const FakeClock clock;
    ProcessState s;

    EXPECT_EQ(FinishRun(s, {}, locations, clock,
                        {QStringLiteral("login failed: UID=sa;PWD=s3cret;"),
                         QStringLiteral("Hq3T and Hq3T")},
                        process::ExitUnloaded),
              0);
    s.report.Outcome = RunOutcome::StoreFailed;
    EXPECT_EQ(FinishRun(s, {}, locations, clock, {}, process::ExitUnloaded), 5);

    QFile records(program.filePath(QStringLiteral("jobs.jsonl")));
    ASSERT_TRUE(records.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = records.readAll().split('\n');
    ASSERT_EQ(lines.size(), 3); // two records and the end of the last
    EXPECT_FALSE(lines[0].contains("s3cret"));
    EXPECT_FALSE(lines[0].contains("Hq3T"));
    const QJsonArray boxes =
        QJsonDocument::fromJson(lines[0]).object()[QStringLiteral("boxes")].toArray();
    EXPECT_EQ(boxes[0].toString(), QStringLiteral("login failed: UID=sa;PWD=****;"));
    EXPECT_EQ(boxes[1].toString(), QStringLiteral("**** and ****"));
    EXPECT_EQ(QJsonDocument::fromJson(lines[1]).object()[QStringLiteral("outcome")].toString(),
              QStringLiteral("store-failed"));
}

} // namespace
