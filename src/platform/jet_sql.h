#pragma once
// The system's query texts are written for the Jet engine. SQLite runs them after a few
// mechanical changes: DISTINCTROW dropped, Date() as today's midnight, full-width digits
// in names as ASCII digits. Quoted literals are left as they stand.

#include <QDate>
#include <QString>

namespace jetsql {

QString toSqlite(const QString& jetText, const QDate& today);

// Full-width digits (U+FF10..U+FF19) as ASCII digits; used for column names.
QString narrowDigits(const QString& name);

} // namespace jetsql
