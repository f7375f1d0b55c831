#include "content/internal/store_values.h"

#include <QDateTime>

namespace {

// What reading a text that is no date into a date gives on the original engine.
const DbError kTypeMismatch{13, QStringLiteral("型が一致しません。")};

// The day a bare time belongs to, as the original engine stores times.
const QDate kZeroDate(1899, 12, 30);

const QString kFailureSuffix = QStringLiteral("エラー　");

constexpr qsizetype kIsoDateLength = 10;

// A stored moment as a calendar day and a time of day, free of any time zone.
struct Stamp {
    QDate date;
    QTime time;
};

Stamp stampOfText(const QString& text) {
    if (text.size() < kIsoDateLength)
        return {kZeroDate, QTime::fromString(text, Qt::ISODate)};
    const QDate date = QDate::fromString(text.left(kIsoDateLength), Qt::ISODate);
    if (text.size() == kIsoDateLength)
        return {date, QTime(0, 0)};
    // The store separates date and time by a blank, ISO by a "T".
    const QChar separator = text[kIsoDateLength];
    if (separator != u' ' && separator != u'T')
        return {};
    return {date, QTime::fromString(text.mid(kIsoDateLength + 1), Qt::ISODate)};
}

Stamp stampOf(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime stamp = value.toDateTime();
        return {stamp.date(), stamp.time()};
    }
    case QMetaType::QDate:
        return {value.toDate(), QTime(0, 0)};
    case QMetaType::QTime:
        return {kZeroDate, value.toTime()};
    default:
        return stampOfText(value.toString().trimmed());
    }
}

std::optional<Stamp> nullableStamp(const Row& row, const QString& column) {
    if (row.isNull(column))
        return std::nullopt;
    const Stamp stamp = stampOf(row.value(column));
    if (!stamp.date.isValid() || !stamp.time.isValid())
        throw kTypeMismatch;
    return stamp;
}

} // namespace

std::optional<QString> NullableText(const Row& row, const QString& column) {
    if (row.isNull(column))
        return std::nullopt;
    return row.text(column);
}

std::optional<QDate> DateOf(const Row& row, const QString& column) {
    const std::optional<Stamp> stamp = nullableStamp(row, column);
    return stamp ? std::optional(stamp->date) : std::nullopt;
}

std::optional<QTime> TimeOf(const Row& row, const QString& column) {
    const std::optional<Stamp> stamp = nullableStamp(row, column);
    return stamp ? std::optional(stamp->time) : std::nullopt;
}

void ShowLookupFailure(Platform& p, const QString& tag, const DbError& error) {
    p.view.messageBox(tag + kFailureSuffix + QString::number(error.number), kProgramTitle,
                      BoxIcon::None);
}
