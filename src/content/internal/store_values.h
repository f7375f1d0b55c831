#pragma once
// Values of the local store as the card content lookups read them, and the report of a
// lookup that failed.
//
// The front system's tables hold dates and times as ISO texts ("YYYY-MM-DD",
// "YYYY-MM-DD HH:MM:SS", "HH:MM[:SS]"), and any column may hold any of the three, as an
// Access date column holds a date, a moment or a time alone. The readers take them all.

#include "platform/database.h"
#include "platform/platform.h"

#include <QDate>
#include <QString>
#include <QTime>
#include <optional>

// The column's text; absent for Null. A missing column fails (3265).
std::optional<QString> NullableText(const Row& row, const QString& column);

// The date the column holds; absent for Null. A bare time reads as the engine's zero date,
// 1899-12-30. A value that is no date fails as a type mismatch (13).
std::optional<QDate> DateOf(const Row& row, const QString& column);
// The time of day the column holds; absent for Null. A date alone is midnight.
std::optional<QTime> TimeOf(const Row& row, const QString& column);

// The box a content lookup shows when it fails: its tag, "エラー　" and the error number.
void ShowLookupFailure(Platform& p, const QString& tag, const DbError& error);
