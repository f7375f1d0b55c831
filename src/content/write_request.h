#pragma once
// What the front system's job letter asks of a write job, as start-up derives it.

#include <QString>
#include <QStringList>

struct WriteRequest {
    // The customer code: the argument text from its second character, not trimmed.
    QString MemberText;
    // "2" when the customer code without surrounding blanks is ten characters long, else "0".
    QString CustomerCodeShift;
    // The argument text from its eleventh character, split at every ","; pattern U's lines.
    QStringList CommandFields;
};
