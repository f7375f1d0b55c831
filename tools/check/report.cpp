/*
 * Turns results into text lines and a JSON document, and gives the exit status. A skipped check
 * counts as holding: only Failed changes the status or the JSON "result".
 */
#include "check/report.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

namespace check {
namespace {

struct OutcomeWords {
    Outcome outcome;
    const char* text; // the line's first column
    const char* json;
};

constexpr OutcomeWords kOutcomeWords[] = {
    {Outcome::Ok, "ok", "ok"},
    {Outcome::Failed, "FAIL", "failed"},
    {Outcome::Skipped, "skip", "skipped"},
};

// Every Outcome needs a row in kOutcomeWords, because the result of find_if is dereferenced
// without a check.
const OutcomeWords& wordsOf(Outcome outcome) {
    return *std::find_if(std::begin(kOutcomeWords), std::end(kOutcomeWords),
                         [outcome](const OutcomeWords& w) { return w.outcome == outcome; });
}

// leftJustified pads but never cuts, so "ok" becomes "ok    ", and a name longer than 10
// characters pushes the detail to the right.
constexpr int kOutcomeColumn = 6;
constexpr int kNameColumn = 10;

} // namespace

bool AllHold(const CheckResults& results) {
    return std::none_of(results.begin(), results.end(),
                        [](const CheckResult& r) { return r.outcome == Outcome::Failed; });
}

ExitStatus ExitStatusOf(const CheckResults& results) {
    return AllHold(results) ? ExitStatus::AllHold : ExitStatus::CheckFailed;
}

QString TextLine(const CheckResult& result) {
    QString text = QString::fromLatin1(wordsOf(result.outcome).text).leftJustified(kOutcomeColumn) +
                   result.name.leftJustified(kNameColumn) + result.detail;
    // The fix comes after ": " only when there is one, so an ok line ends with its detail.
    if (!result.fix.isEmpty())
        text += QStringLiteral(": ") + result.fix;
    return text + u'\n';
}

QByteArray JsonReport(const CheckResults& results, const QString& version) {
    QJsonArray checks;
    for (const CheckResult& r : results) {
        // The extras go in first, so an extra named name, outcome, detail or fix is overwritten.
        // fix is always present, even when empty.
        QJsonObject check = r.extras;
        check.insert(QStringLiteral("name"), r.name);
        check.insert(QStringLiteral("outcome"), QString::fromLatin1(wordsOf(r.outcome).json));
        check.insert(QStringLiteral("detail"), r.detail);
        check.insert(QStringLiteral("fix"), r.fix);
        checks.append(check);
    }
    const QJsonObject document{
        {QStringLiteral("program"), QStringLiteral("devodiv-check")},
        {QStringLiteral("version"), version},
        {QStringLiteral("result"),
         AllHold(results) ? QStringLiteral("ok") : QStringLiteral("failed")},
        {QStringLiteral("checks"), checks},
    };
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

} // namespace check
