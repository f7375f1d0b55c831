// What devodiv-check prints and how it ends: the lines, the JSON document, the exit status
// and the options.

#include "check/options.h"
#include "check/report.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

using check::CheckResult;

// One result of each outcome. Only the failed one has a fix field and an extra, "holder", holding
// an object.
const check::CheckResults kMixed = {
    CheckResult::ok(QStringLiteral("settings"), QStringLiteral("devodiv.ini: 7 keys, all known")),
    CheckResult::failed(QStringLiteral("port"),
                        QStringLiteral("/dev/ttyUSB0 is held by process 1234 (minicom)"),
                        QStringLiteral("close that program"),
                        {{QStringLiteral("holder"), QJsonObject{{QStringLiteral("pid"), 1234}}}}),
    CheckResult::skipped(QStringLiteral("device"), QStringLiteral("not asked (--no-device)")),
};

// Worked layout: the outcome word is padded to six columns ("ok    ", "FAIL  ", "skip  ") and the
// name to ten ("port      "). A failed line appends ": " and its fix field, and each line ends in
// a newline.
TEST(Report, OneLinePerCheckWithWhatToDoWhenItFailed) {
    QString text;
    for (const CheckResult& result : kMixed)
        text += check::TextLine(result);
    EXPECT_EQ(text,
              QStringLiteral("ok    settings  devodiv.ini: 7 keys, all known\n"
                             "FAIL  port      /dev/ttyUSB0 is held by process 1234 (minicom): "
                             "close that program\n"
                             "skip  device    not asked (--no-device)\n"));
}

TEST(Report, JsonCarriesTheSameChecksWithTheirExtras) {
    // JsonReport carries the version it is given. Its result is "failed" because one check in
    // kMixed failed.
    const QJsonObject doc = QJsonDocument::fromJson(check::JsonReport(kMixed, "1.2.3")).object();
    EXPECT_EQ(doc[QStringLiteral("version")].toString(), QStringLiteral("1.2.3"));
    EXPECT_EQ(doc[QStringLiteral("result")].toString(), QStringLiteral("failed"));
    const QJsonArray checks = doc[QStringLiteral("checks")].toArray();
    ASSERT_EQ(checks.size(), 3);
    // The JSON outcome words are "ok", "failed" and "skipped", unlike the text's "ok", "FAIL" and
    // "skip".
    const char* outcomes[] = {"ok", "failed", "skipped"};
    for (qsizetype i = 0; i < checks.size(); ++i) {
        EXPECT_EQ(checks[i][QStringLiteral("name")].toString(), kMixed[i].name);
        EXPECT_EQ(checks[i][QStringLiteral("outcome")].toString(), QLatin1String(outcomes[i]));
        EXPECT_EQ(checks[i][QStringLiteral("detail")].toString(), kMixed[i].detail);
        EXPECT_EQ(checks[i][QStringLiteral("fix")].toString(), kMixed[i].fix);
    }
    // The extra sits as a key on the check's own object, beside name and outcome.
    EXPECT_EQ(checks[1][QStringLiteral("holder")][QStringLiteral("pid")].toInt(), 1234);
}

TEST(Report, OnlyAFailedCheckFailsTheRun) {
    EXPECT_EQ(check::ExitStatusOf(kMixed), check::ExitStatus::CheckFailed);
    // An ok and a skipped check together give AllHold and "ok", so a skip never fails a run.
    const check::CheckResults holding{kMixed[0], kMixed[2]};
    EXPECT_EQ(check::ExitStatusOf(holding), check::ExitStatus::AllHold);
    EXPECT_EQ(
        QJsonDocument::fromJson(check::JsonReport(holding, "1")).object()[QStringLiteral("result")],
        QStringLiteral("ok"));
}

TEST(Options, ArgumentsChooseWhatToDo) {
    struct Case {
        QStringList arguments;
        check::Action action;
        bool json;
        bool device;
        const char* wrong;
    };
    // Worked cases: with no arguments the action is Check with the device check on. --version wins
    // over --json but keeps json true. A misspelt option or a bare word gives Usage and is kept in
    // wrongArgument.
    const Case cases[] = {
        {{}, check::Action::Check, false, true, ""},
        {{"--json", "--no-device"}, check::Action::Check, true, false, ""},
        {{"--help"}, check::Action::Help, false, true, ""},
        {{"--json", "--version"}, check::Action::Version, true, true, ""},
        {{"--jsn"}, check::Action::Usage, false, true, "--jsn"},
        {{"w0001234567"}, check::Action::Usage, false, true, "w0001234567"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const check::Options o = check::ParseOptions(c.arguments);
        EXPECT_EQ(o.action, c.action);
        EXPECT_EQ(o.json, c.json);
        EXPECT_EQ(o.device, c.device);
        EXPECT_EQ(o.wrongArgument, QLatin1String(c.wrong));
    }
}

} // namespace
