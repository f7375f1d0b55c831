#pragma once
// The small text rules every card layout shares: numbers and dates as the card prints them,
// centring in the 25-byte line, and the points factor of the store.

#include "content/card_content.h"

#include <QDate>
#include <QString>
#include <QTime>

// Empty once the leading and trailing blanks are gone. Full-width blanks are not blanks.
bool IsBlank(const QString& text);
QString TrimBlanks(const QString& text);

// The number the text starts with (leading blanks skipped, 0 when there is none), in plain
// decimal with at most 15 significant digits: 00012345 -> 12345, "" -> 0, 61.50 -> 61.5.
QString NumberText(const QString& text);

// The text with its ASCII characters in their full-width forms, as pattern V prints its
// points.
QString WideText(const QString& text);

// yyyymmdd -> yyyy/mm/dd; characters missing from a short text are missing from the result.
QString SlashDate(const QString& dateText);
// yyyymmdd -> yyyy年mm月dd日, month and day keeping their leading zeros.
QString KanjiDate(const QString& dateText);
// A date value as yyyy/mm/dd.
QString DateText(const QDate& date);
// A date as month and day without leading zeros: 3月5日.
QString MonthDayText(const QDate& date);
// A time of day as h:mm.
QString TimeText(const QTime& time);
// The expiry pattern S prints: two calendar years after the last visit (29 February falls on
// 28 February), in the counter's short date form yyyy/mm/dd.
QString ExpiryShortDate(const QDate& lastVisit);

// The text centred in the 25 bytes of a card line: half the free bytes go before it when at
// least two are free.
QString CenterLine(const QString& text);
// "TEL " and the number, centred; a number too long for that is printed alone.
QString TelephoneLine(const QString& phone);

// Multiplies KonkaiPoints and then RuikeiPoints by Keisu; a factor of 0 leaves both texts
// exactly as they are, leading zeros included.
void ScalePoints(CardContent& c);
