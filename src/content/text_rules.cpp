#include "content/internal/text_rules.h"

#include "platform/cp932.h"

#include <QRegularExpression>
#include <cmath>

namespace {

constexpr QChar kBlank = u' ';

// The width of a printed card line in Shift-JIS bytes.
constexpr int kLineBytes = 25;
// The longest "TEL " line that is still centred rather than printed as the bare number.
constexpr int kLongestTelephoneLine = 23;

constexpr int kSignificantDigits = 15;
constexpr int kCalendarYearsValid = 2;

const QString kTelephoneLabel = QStringLiteral("TEL ");
const QString kYear = QStringLiteral("年");
const QString kMonth = QStringLiteral("月");
const QString kDay = QStringLiteral("日");
const QString kShortDateFormat = QStringLiteral("yyyy/MM/dd");
const QString kTimeFormat = QStringLiteral("h:mm");

// The leading number: blanks, an optional sign, digits with at most one decimal point.
double leadingNumber(const QString& text) {
    static const QRegularExpression number(
        QStringLiteral("^ *([+-]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+))"));
    const QRegularExpressionMatch match = number.match(text);
    return match.hasMatch() ? match.captured(1).toDouble() : 0;
}

// Plain decimal notation: the value rounded to 15 significant digits, never an exponent.
QString plainNumber(double value) {
    if (!std::isfinite(value))
        return QString::number(value);
    // d.dddddddddddddde±x gives the rounded digits and where the point belongs.
    const QString scientific = QString::number(std::fabs(value), 'e', kSignificantDigits - 1);
    const qsizetype e = scientific.indexOf(u'e');
    QString digits = scientific.left(e).remove(u'.');
    const int integerDigits = scientific.mid(e + 1).toInt() + 1;
    while (digits.endsWith(u'0'))
        digits.chop(1);
    if (digits.isEmpty())
        return QStringLiteral("0");
    QString text;
    if (integerDigits <= 0)
        text = QStringLiteral("0.") + QString(-integerDigits, u'0') + digits;
    else if (integerDigits >= digits.size())
        text = digits + QString(integerDigits - digits.size(), u'0');
    else
        text = digits.left(integerDigits) + u'.' + digits.mid(integerDigits);
    return value < 0 ? QChar(u'-') + text : text;
}

QString scaled(const QString& points, double factor) {
    return plainNumber(leadingNumber(points) * factor);
}

} // namespace

QString TrimBlanks(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first] == kBlank)
        ++first;
    while (last > first && text[last - 1] == kBlank)
        --last;
    return text.mid(first, last - first);
}

bool IsBlank(const QString& text) {
    return TrimBlanks(text).isEmpty();
}

QString NumberText(const QString& text) {
    return plainNumber(leadingNumber(text));
}

QString WideText(const QString& text) {
    // The full-width forms FF01..FF5E stand in the order of ASCII 21..7E.
    constexpr char16_t asciiFirst = 0x21;
    constexpr char16_t asciiLast = 0x7E;
    constexpr char16_t wideOffset = 0xFEE0;
    QString wide = text;
    for (QChar& c : wide)
        if (c.unicode() >= asciiFirst && c.unicode() <= asciiLast)
            c = QChar(char16_t(c.unicode() + wideOffset));
    return wide;
}

QString SlashDate(const QString& dateText) {
    return dateText.mid(0, 4) + u'/' + dateText.mid(4, 2) + u'/' + dateText.mid(6, 2);
}

QString KanjiDate(const QString& dateText) {
    return dateText.mid(0, 4) + kYear + dateText.mid(4, 2) + kMonth + dateText.mid(6, 2) + kDay;
}

QString DateText(const QDate& date) {
    return QStringLiteral("%1/%2/%3")
        .arg(date.year())
        .arg(date.month(), 2, 10, QChar(u'0'))
        .arg(date.day(), 2, 10, QChar(u'0'));
}

QString MonthDayText(const QDate& date) {
    return QString::number(date.month()) + kMonth + QString::number(date.day()) + kDay;
}

QString TimeText(const QTime& time) {
    return time.toString(kTimeFormat);
}

QString ExpiryShortDate(const QDate& lastVisit) {
    // QDate moves 29 February to the 28th in a year without it.
    return lastVisit.addYears(kCalendarYearsValid).toString(kShortDateFormat);
}

QString CenterLine(const QString& text) {
    const int free = kLineBytes - cp932::byteLength(text);
    return free >= 2 ? QString(free / 2, kBlank) + text : text;
}

QString TelephoneLine(const QString& phone) {
    const QString line = kTelephoneLabel + phone;
    return cp932::byteLength(line) <= kLongestTelephoneLine ? CenterLine(line) : phone;
}

void ScalePoints(CardContent& c) {
    if (c.Keisu == 0)
        return;
    c.KonkaiPoints = scaled(c.KonkaiPoints, c.Keisu);
    c.RuikeiPoints = scaled(c.RuikeiPoints, c.Keisu);
}
