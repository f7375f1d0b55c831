#pragma once
// One line of devodiv-check: what was checked, how it came out, what was found and, when it
// failed, what the person installing should do.

#include <QJsonObject>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

namespace check {

enum class Outcome { Ok, Failed, Skipped };

struct CheckResult {
    QString name; // the area: "settings", "store", "port", ...
    Outcome outcome = Outcome::Ok;
    QString detail;          // what was found, in plain words
    QString fix;             // what to do; empty unless it failed
    QJsonObject extras = {}; // structured findings for --json (the port list, the lines)

    static CheckResult ok(const QString& name, const QString& detail, QJsonObject extras = {}) {
        return {name, Outcome::Ok, detail, {}, std::move(extras)};
    }
    static CheckResult failed(const QString& name, const QString& detail, const QString& fix,
                              QJsonObject extras = {}) {
        return {name, Outcome::Failed, detail, fix, std::move(extras)};
    }
    static CheckResult skipped(const QString& name, const QString& detail) {
        return {name, Outcome::Skipped, detail, {}, {}};
    }
};

using CheckResults = std::vector<CheckResult>;

// Takes each result as its check ends, for checks that wait on others more than once.
using ResultSink = std::function<void(CheckResult)>;

} // namespace check
