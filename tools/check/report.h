#pragma once
// What devodiv-check prints: one line per check for people, one JSON document for
// machines, and the exit status.

#include "check/check_result.h"

#include <QByteArray>
#include <QString>

namespace check {

enum class ExitStatus { AllHold = 0, CheckFailed = 1, Usage = 2 };

// Whether no check failed (a skipped check does not fail).
bool AllHold(const CheckResults& results);

ExitStatus ExitStatusOf(const CheckResults& results);

// One check's line, ended: "ok    settings  devodiv.ini (read as CP932): 11 keys, all known",
// "FAIL  port      ...: what to do".
QString TextLine(const CheckResult& result);

// {"program", "version", "result": "ok"|"failed", "checks": [{"name", "outcome", "detail",
// "fix", and the check's extras}]}.
QByteArray JsonReport(const CheckResults& results, const QString& version);

} // namespace check
