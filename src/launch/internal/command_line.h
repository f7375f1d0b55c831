#pragma once
// What start-up derives from the argument text for the write job.

#include <QString>
#include <QStringList>

// The customer code: the argument text from its second character, not trimmed.
QString MemberTextOf(const QString& commandLine);

// "2" when the customer code without surrounding blanks is ten characters long, else "0".
QString CustomerCodeShiftOf(const QString& memberText);

// The argument text from its eleventh character, split at every ","; none when shorter.
QStringList CommandFieldsOf(const QString& commandLine);
