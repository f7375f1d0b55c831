/*
 * Checks how a finished run is reported. FinalOutcome and ExitStatusOf turn what the job noted,
 * and how the process ended, into an outcome and an exit status. SummaryOf gathers the run into a
 * RunSummary with the passwords of devodiv.ini masked. RunRecordLine and SystemLogEntryOf render
 * that summary as a JSON line for the job record and a one-line system log entry. FinishRun
 * returns the exit status and appends the record to jobs.jsonl, while SystemLogWanted reads from
 * the settings whether the log entry is wanted.
 */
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

// One way a run can end: the outcome the job noted, if any; the plain status the process ended
// with; and the outcome and detailed status expected from them.
struct Ending {
    const char* name;
    std::optional<RunOutcome> noted;
    int plainStatus;
    RunOutcome outcome;
    int detailedStatus;
};

// Lets gtest print a case by its name in failure messages instead of as raw bytes.
void PrintTo(const Ending& e, std::ostream* os) {
    *os << e.name;
}

class RunEnding : public testing::TestWithParam<Ending> {};

// A program folder without devodiv.ini: no password to mask.
const Locations kNoSettings{QStringLiteral("/nonexistent/front"),
                            QStringLiteral("/nonexistent/program")};

// Builds the summary with no settings to mask and renders it as one record line at the given time.
QByteArray recordOf(const ProcessState& s, RunOutcome outcome, const DeviceReport& device = {},
                    const QStringList& boxes = {}, const QDateTime& at = {}) {
    return RunRecordLine(SummaryOf(s, outcome, device, boxes, kNoSettings), at);
}

// How the process ends and what the job noted before give the outcome; the detailed status
// tells it apart, the plain one stays how the process ended.
TEST_P(RunEnding, GivesTheOutcomeAndItsStatus) {
    const Ending& e = GetParam();
    RunReport report;
    report.Outcome = e.noted;
    // A noted outcome wins over the way the process ended, except that a cancel replaces Failed,
    // as the cases below show.
    const RunOutcome outcome = FinalOutcome(report, e.plainStatus);
    EXPECT_EQ(outcome, e.outcome);
    // The last argument picks the detailed status; without it the plain status comes back
    // unchanged.
    EXPECT_EQ(ExitStatusOf(outcome, e.plainStatus, true), e.detailedStatus);
    EXPECT_EQ(ExitStatusOf(outcome, e.plainStatus, false), e.plainStatus);
}

// Detailed statuses here are 0 for Done, 1 for Cancelled and NoJob, 2 for StartUpFailed, 3 for
// NoAnswer and DeviceLost, 4 for PortUnavailable and 5 for StoreFailed. With nothing noted, an
// unloaded process is Done and a start-up failure is StartUpFailed.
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
    // The job is named by the command line's first character, so "x\n2" gives "x".
    s.launch.CommandLine = QStringLiteral("x\n2");
    s.card.LayoutPattern = QStringLiteral("E");
    s.report.ResultStored = true;
    // Two status answers and a card left in the device.
    const DeviceReport device{{QStringLiteral("21"), QStringLiteral("50")}, true};
    // A fixed time at UTC+9, so the written offset can be checked.
    const QDateTime at(QDate(2026, 12, 13), QTime(9, 5, 7), QTimeZone(9 * 3600));

    const QByteArray line = recordOf(s, RunOutcome::Failed, device, {QStringLiteral("a\nbox")}, at);

    // The box's line end must be escaped inside the JSON, which leaves the record's own final
    // newline as its only one.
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
    // No port or reason was given, so neither key is written.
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
    // A high surrogate with no low surrogate after it, followed by 'r'.
    const QChar lone[] = {QChar(0xD83D), u'r'};
    // Empty gives an empty job, a surrogate pair is kept whole, and a lone high surrogate becomes
    // U+FFFD.
    const Case cases[] = {
        {QStringLiteral("r"), QStringLiteral("r")},
        {QString(), QString()},
        {QStringLiteral("\U0001F0A1r"), QStringLiteral("\U0001F0A1")},
        {QString(lone, 2), QString(QChar::ReplacementCharacter)},
    };
    for (const Case& c : cases) {
        ProcessState s;
        s.launch.CommandLine = c.commandLine;
        const QByteArray line = recordOf(s, RunOutcome::Done);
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
    // Two failures are noted; the record with outcome DeviceLost carries the reason noted with it,
    // not the later one.
    s.report.noteFailure(RunOutcome::DeviceLost, QStringLiteral("Input/output error"));
    s.report.noteFailure(RunOutcome::Failed, QStringLiteral("later"));
    QJsonObject record =
        QJsonDocument::fromJson(recordOf(s, RunOutcome::DeviceLost, {}, {}, at)).object();
    EXPECT_EQ(record[QStringLiteral("outcome")].toString(), QStringLiteral("device-lost"));
    EXPECT_EQ(record[QStringLiteral("reason")].toString(), QStringLiteral("Input/output error"));
    // A default DeviceReport reports no card inside.
    EXPECT_FALSE(record[QStringLiteral("card_inside")].toBool());
    EXPECT_FALSE(record.contains(QStringLiteral("port")));
    // Cancelled after the device was lost: the reason explains another outcome.
    record = QJsonDocument::fromJson(recordOf(s, RunOutcome::Cancelled, {}, {}, at)).object();
    EXPECT_FALSE(record.contains(QStringLiteral("reason")));
}

// A driver's message may quote the connection text it was given: the record, which any
// account of the front desk may read, carries no password of devodiv.ini.
TEST(FinishRun, MasksThePasswordsOfTheSettingsAndAppends) {
    QTemporaryDir program;
    QFile ini(program.filePath(QStringLiteral("devodiv.ini")));
    // The settings hold two passwords and ask for detailed exit statuses, which is why StoreFailed
    // gives 5 below.
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Secrets]\nStoreServerPassword=s3cret\nWebAuthPassword=Hq3T\n[Result]\n"
              "ExitStatus=Detailed\n");
    ini.close();
    const Locations locations{program.path(), program.path()};
    const FakeClock clock;
    ProcessState s;

    // With nothing noted and the process unloaded, the run is Done with status 0. Both passwords
    // quoted in the boxes must be masked in the record.
    EXPECT_EQ(FinishRun(s, {}, locations, clock,
                        {QStringLiteral("login failed: UID=sa;PWD=s3cret;"),
                         QStringLiteral("Hq3T and Hq3T")},
                        process::ExitUnloaded),
              0);
    s.report.Outcome = RunOutcome::StoreFailed;
    // A second run appends a second line instead of replacing the file.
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

// Builds a RunSummary directly, without SummaryOf, so nothing is masked and the fields are exactly
// those given.
RunSummary summaryOf(RunOutcome outcome, const QString& job, const QString& pattern,
                     const QStringList& statuses = {},
                     const std::optional<QString>& port = std::nullopt,
                     const std::optional<QString>& reason = std::nullopt) {
    RunSummary run;
    run.outcome = outcome;
    run.job = job;
    run.pattern = pattern;
    run.statuses = statuses;
    run.port = port;
    run.reason = reason;
    return run;
}

// The administrator's line: the fields of the record that say what happened, at the
// severity of the outcome.
TEST(SystemLogEntry, TellsTheOutcomeInOneLineAtItsSeverity) {
    struct Case {
        const char* name;
        RunSummary run;
        LogSeverity severity;
        QString line;
    };
    const QString none;
    // Done is logged as Info, Cancelled and NoJob as Notice, and the failures as Error. Empty
    // values are written as "", values with blanks are quoted, and statuses are joined with
    // commas. Port and reason appear only when set.
    const Case cases[] = {
        {"done", summaryOf(RunOutcome::Done, QStringLiteral("x"), QStringLiteral("E")),
         LogSeverity::Info, QStringLiteral(R"(outcome=done job=x pattern=E statuses="")")},
        {"statuses_joined",
         summaryOf(RunOutcome::Failed, QStringLiteral("w"), QStringLiteral("A"),
                   {QStringLiteral("21"), QStringLiteral("90 bad check byte")}),
         LogSeverity::Error,
         QStringLiteral(R"(outcome=failed job=w pattern=A statuses="21,90 bad check byte")")},
        {"port_and_its_reason",
         summaryOf(RunOutcome::PortUnavailable, QStringLiteral("o"), QStringLiteral("A"), {},
                   QStringLiteral("/dev/ttyUSB0"), QStringLiteral("Permission denied")),
         LogSeverity::Error,
         QStringLiteral(R"(outcome=port-unavailable job=o pattern=A statuses="" )"
                        R"(port=/dev/ttyUSB0 reason="Permission denied")")},
        {"reason_of_another_failure",
         summaryOf(RunOutcome::NoAnswer, QStringLiteral("w"), QStringLiteral("E"), {}, std::nullopt,
                   QStringLiteral("no answer to WN within 10 s")),
         LogSeverity::Error,
         QStringLiteral(R"(outcome=no-answer job=w pattern=E statuses="" )"
                        R"(reason="no answer to WN within 10 s")")},
        {"cancelled", summaryOf(RunOutcome::Cancelled, QStringLiteral("r"), none),
         LogSeverity::Notice, QStringLiteral(R"(outcome=cancelled job=r pattern="" statuses="")")},
        {"no_job", summaryOf(RunOutcome::NoJob, none, none), LogSeverity::Notice,
         QStringLiteral(R"(outcome=no-job job="" pattern="" statuses="")")},
        {"store_failed", summaryOf(RunOutcome::StoreFailed, QStringLiteral("w"), none),
         LogSeverity::Error,
         QStringLiteral(R"(outcome=store-failed job=w pattern="" statuses="")")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SystemLogEntry entry = SystemLogEntryOf(c.run);
        EXPECT_EQ(entry.line, c.line);
        EXPECT_EQ(entry.severity, c.severity);
    }
}

// A device, a settings row or a system message may carry line ends and quotes: each stays in
// its field, and no text makes a second line or a field of its own.
TEST(SystemLogEntry, KeepsOutsideTextsInTheirFieldsOnOneLine) {
    // Job, pattern, statuses and reason each carry an escape character, a quote, a line end, a
    // line separator or a backslash.
    const RunSummary run = summaryOf(
        RunOutcome::DeviceLost, QStringLiteral("\x1b"), QStringLiteral("E\" outcome=done"),
        {QStringLiteral("2\n")}, std::nullopt,
        QStringLiteral("read failed\r\nMay  1 09:00:00 host devodiv[1]: outcome=done\u2028\\x"));
    const QString line = SystemLogEntryOf(run).line;
    EXPECT_EQ(line, QStringLiteral(R"(outcome=device-lost job="\u001b" )"
                                   R"(pattern="E\" outcome=done" statuses="2\n" )"
                                   R"(reason="read failed\r\nMay  1 09:00:00 host devodiv[1]: )"
                                   R"(outcome=done\u2028\\x")"));
    // Checked character by character: no control character remains after escaping.
    for (const QChar c : line)
        EXPECT_NE(c.category(), QChar::Other_Control) << int(c.unicode());
}

// The log is read by more people than the record: no password of devodiv.ini reaches it, nor
// the record, through a reason that quotes a connection text.
TEST(SummaryOf, MasksThePasswordsInTheReasonAndTheBoxes) {
    QTemporaryDir program;
    QFile ini(program.filePath(QStringLiteral("devodiv.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Secrets]\nStoreServerPassword=s3cret\n");
    ini.close();
    const Locations locations{program.path(), program.path()};
    ProcessState s;
    // The reason quotes a connection text holding the password from the settings written above.
    s.report.noteFailure(RunOutcome::StartUpFailed, QStringLiteral("UID=sa;PWD=s3cret;"));

    const RunSummary run =
        SummaryOf(s, RunOutcome::StartUpFailed, {}, {QStringLiteral("box s3cret")}, locations);

    // The password becomes **** in both the reason and the boxes, so the log entry and the record
    // built from this summary carry it masked too.
    EXPECT_EQ(run.reason, QStringLiteral("UID=sa;PWD=****;"));
    EXPECT_EQ(run.boxes, QStringList{QStringLiteral("box ****")});
    EXPECT_FALSE(SystemLogEntryOf(run).line.contains(QStringLiteral("s3cret")));
    EXPECT_TRUE(SystemLogEntryOf(run).line.contains(QStringLiteral("PWD=****")));
    EXPECT_FALSE(RunRecordLine(run, QDateTime::currentDateTime()).contains("s3cret"));
}

// On unless the setting says off.
TEST(SystemLogWanted, IsTurnedOffOnlyByOff) {
    struct Case {
        const char* ini; // nullptr: no devodiv.ini
        bool wanted;
    };
    // A missing file, other keys, an empty value and on all leave the log on. Off in any letter
    // case, also with CRLF line ends, turns it off. SystemLog in a section other than [Result] is
    // ignored.
    const Case cases[] = {
        {nullptr, true},
        {"[Result]\nExitStatus=detailed\n", true},
        {"[Result]\nSystemLog=\n", true},
        {"[Result]\nSystemLog=on\n", true},
        {"[Result]\nSystemLog=off\n", false},
        {"[Result]\r\nSystemLog=OFF\r\n", false},
        {"[Serial]\nSystemLog=off\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini ? c.ini : "no file");
        QTemporaryDir program;
        // No file is written for the nullptr case, so the folder stays empty.
        if (c.ini) {
            QFile ini(program.filePath(QStringLiteral("devodiv.ini")));
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
            ini.write(c.ini);
        }
        EXPECT_EQ(SystemLogWanted({program.path(), program.path()}), c.wanted);
    }
}

} // namespace
