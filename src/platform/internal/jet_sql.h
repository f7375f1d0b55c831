#pragma once
// The system's query texts are written for the Jet engine. SQLite runs them after a few
// mechanical changes: DISTINCTROW dropped, Date() as today's midnight, full-width digits
// in names as ASCII digits. Quoted literals are left as they stand.

#include <QDate>
#include <QDateTime>
#include <QString>

namespace jetsql {

QString toSqlite(const QString& jetText, const QDate& today);

// A query text of SQL Server for a SQLite engine standing in for it: getdate() becomes the
// moment as a date-time literal, and the rules above apply.
QString sqlServerToSqlite(const QString& serverText, const QDateTime& now);

// Full-width digits (U+FF10..U+FF19) as ASCII digits; used for column names.
QString narrowDigits(const QString& name);

} // namespace jetsql
