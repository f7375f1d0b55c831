#include "platform/internal/jet_sql.h"

#include <QRegularExpression>

namespace {

constexpr auto kPatternOptions =
    QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;

// Jet's DISTINCTROW removes rows duplicated across the whole source rows; the system only
// uses it on single-table queries, where it changes nothing.
const QRegularExpression& distinctRowWord() {
    static const QRegularExpression re(QStringLiteral("\\bDISTINCTROW\\b"), kPatternOptions);
    return re;
}

const QRegularExpression& dateCall() {
    static const QRegularExpression re(QStringLiteral("\\bDate\\s*\\(\\s*\\)"), kPatternOptions);
    return re;
}

const QRegularExpression& getdateCall() {
    static const QRegularExpression re(QStringLiteral("\\bgetdate\\s*\\(\\s*\\)"), kPatternOptions);
    return re;
}

// Date() is today at midnight. Stored dates are ISO texts, which compare as text against
// this literal: today's plain date sorts before it, tomorrow's after it.
QString midnightLiteral(const QDate& today) {
    return QStringLiteral("'%1 00:00:00'").arg(today.toString(Qt::ISODate));
}

QString momentLiteral(const QDateTime& now) {
    return QStringLiteral("'%1'").arg(now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

QString translateOutsideLiterals(QString code, const QDate& today) {
    code.remove(distinctRowWord());
    code.replace(dateCall(), midnightLiteral(today));
    return jetsql::narrowDigits(code);
}

// Index just past the literal that opens at `quote`; a doubled quote stays inside it.
// An unterminated literal runs to the end.
qsizetype literalEnd(const QString& text, qsizetype quote) {
    for (qsizetype i = quote + 1; i < text.size(); ++i) {
        if (text[i] != u'\'')
            continue;
        if (i + 1 < text.size() && text[i + 1] == u'\'')
            ++i;
        else
            return i + 1;
    }
    return text.size();
}

// The text with `translate` applied to every stretch outside quoted literals.
template <class Translate> QString outsideLiterals(const QString& text, Translate translate) {
    QString translated;
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype quote = text.indexOf(u'\'', pos);
        if (quote < 0)
            quote = text.size();
        translated += translate(text.sliced(pos, quote - pos));
        const qsizetype end = quote < text.size() ? literalEnd(text, quote) : quote;
        translated += text.sliced(quote, end - quote);
        pos = end;
    }
    return translated;
}

} // namespace

namespace jetsql {

QString toSqlite(const QString& jetText, const QDate& today) {
    return outsideLiterals(
        jetText, [&](const QString& code) { return translateOutsideLiterals(code, today); });
}

QString sqlServerToSqlite(const QString& serverText, const QDateTime& now) {
    return outsideLiterals(serverText, [&](QString code) {
        code.replace(getdateCall(), momentLiteral(now));
        return translateOutsideLiterals(code, now.date());
    });
}

QString narrowDigits(const QString& name) {
    QString narrow = name;
    for (QChar& c : narrow)
        if (c >= QChar(0xFF10) && c <= QChar(0xFF19))
            c = QChar(u'0' + (c.unicode() - 0xFF10));
    return narrow;
}

} // namespace jetsql
