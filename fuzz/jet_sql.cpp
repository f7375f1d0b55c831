// Query texts translated for SQLite. Whatever the text, the translation must leave every
// quoted literal as it stands and leave nothing of Jet or SQL Server outside them.

#include "platform/internal/jet_sql.h"
#include "property.h"

#include <QRegularExpression>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

struct Parts {
    QStringList code;
    QStringList literals;
};

// The text cut into code and quoted literals: a doubled quote stays inside a literal, and
// one left open runs to the end.
Parts Cut(const QString& text) {
    Parts parts;
    QString current;
    bool inLiteral = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool quote = text[i] == u'\'';
        if (quote && !inLiteral) {
            parts.code << current;
            current = text[i];
            inLiteral = true;
            continue;
        }
        current += text[i];
        if (!quote)
            continue;
        if (i + 1 < text.size() && text[i + 1] == u'\'') {
            current += text[++i];
            continue;
        }
        parts.literals << current;
        current.clear();
        inLiteral = false;
    }
    (inLiteral ? parts.literals : parts.code) << current;
    return parts;
}

constexpr auto kOptions =
    QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;
const QRegularExpression kWordsAndDigits(QStringLiteral("\\bDISTINCTROW\\b|[\\x{FF10}-\\x{FF19}]"),
                                         kOptions);
const QRegularExpression kDateCall(QStringLiteral("\\bDate\\s*\\(\\s*\\)"), kOptions);
const QRegularExpression kGetdateCall(QStringLiteral("\\bgetdate\\s*\\(\\s*\\)"), kOptions);

using LeftOvers = std::vector<const QRegularExpression*>;

void RequireTranslated(const QString& original, const QString& translated,
                       const LeftOvers& leftOvers) {
    const Parts after = Cut(translated);
    for (const QString& code : after.code)
        for (const QRegularExpression* leftOver : leftOvers)
            Require(!leftOver->match(code).hasMatch(), "nothing left to translate", translated);
    // The translation adds date literals of its own between the original ones.
    qsizetype from = 0;
    for (const QString& literal : Cut(original).literals) {
        from = translated.indexOf(literal, from);
        Require(from >= 0, "every literal stands as it was", original + u'\n' + translated);
        from += literal.size();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QDateTime now(QDate(2024, 3, 5), QTime(9, 5, 7));
    LeftOvers jet{&kWordsAndDigits};
    LeftOvers server{&kWordsAndDigits};
    // Dropping DISTINCTROW closes up a call around it, as in getdate(DISTINCTROW), which is
    // no query; the calls are checked where there is none.
    if (!text.contains(QStringLiteral("DISTINCTROW"), Qt::CaseInsensitive)) {
        jet.push_back(&kDateCall);
        server = {&kWordsAndDigits, &kDateCall, &kGetdateCall};
    }
    RequireTranslated(text, jetsql::toSqlite(text, now.date()), jet);
    RequireTranslated(text, jetsql::sqlServerToSqlite(text, now), server);
    return 0;
}
