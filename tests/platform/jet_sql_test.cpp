/*
 * Checks that jetsql::toSqlite rewrites Jet query text for SQLite, and does so only outside
 * single-quoted literals. It drops DISTINCTROW as a whole word, turns Date() into midnight of the
 * given day as a quoted text, and narrows full-width digits. It also checks that narrowDigits
 * changes full-width digits and nothing else.
 */
#include "platform/internal/jet_sql.h"

#include <gtest/gtest.h>

namespace {

TEST(JetSql, TranslatesOutsideQuotedLiterals) {
    // A fixed day keeps the expected texts stable: Date() becomes '2024-03-05 00:00:00' here.
    const QDate today(2024, 3, 5);
    // Each case pairs its Jet input with the exact SQLite text. The spaces on both sides of a
    // dropped DISTINCTROW stay, so " SELECT DISTINCTROW x" gives " SELECT  x" with two spaces.
    const struct {
        const char* what;
        QString jet;
        QString sqlite;
    } cases[] = {
        {"settings query",
         QStringLiteral(" SELECT DISTINCTROW devodiv_kanri_TBL.* FROM devodiv_kanri_TBL;"),
         QStringLiteral(" SELECT  devodiv_kanri_TBL.* FROM devodiv_kanri_TBL;")},
        {"DISTINCTROW in any case", QStringLiteral("select distinctRow a from t"),
         QStringLiteral("select  a from t")},
        {"only the whole word",
         QStringLiteral("SELECT DISTINCTROWS, DISTINCTROW_1, xDISTINCTROW FROM t"),
         QStringLiteral("SELECT DISTINCTROWS, DISTINCTROW_1, xDISTINCTROW FROM t")},
        {"Date() is today's midnight", QStringLiteral("WHERE 予約日 > Date() ORDER BY 予約日"),
         QStringLiteral("WHERE 予約日 > '2024-03-05 00:00:00' ORDER BY 予約日")},
        {"Date() in any case and spacing", QStringLiteral("a > date ( ) AND b < DATE()"),
         QStringLiteral("a > '2024-03-05 00:00:00' AND b < '2024-03-05 00:00:00'")},
        {"getdate() is not Date()", QStringLiteral("a > getdate() AND b = Dates()"),
         QStringLiteral("a > getdate() AND b = Dates()")},
        {"full-width digits in names",
         QStringLiteral("SELECT その他１, 来店履歴２０ FROM 顧客マスタ"),
         QStringLiteral("SELECT その他1, 来店履歴20 FROM 顧客マスタ")},
        {"literals untouched", QStringLiteral("WHERE a = 'DISTINCTROW Date() １' AND b > Date()"),
         QStringLiteral("WHERE a = 'DISTINCTROW Date() １' AND b > '2024-03-05 00:00:00'")},
        {"doubled quotes stay inside the literal",
         QStringLiteral("WHERE a = 'it''s Date()' AND c = '' AND b = その他１"),
         QStringLiteral("WHERE a = 'it''s Date()' AND c = '' AND b = その他1")},
        {"unterminated literal runs to the end", QStringLiteral("WHERE a = Date() OR b = 'Date()"),
         QStringLiteral("WHERE a = '2024-03-05 00:00:00' OR b = 'Date()")},
        {"empty", QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(jetsql::toSqlite(c.jet, today), c.sqlite) << c.what;
}

// A full-width letter such as Ａ stays as it is, and digits that are already narrow pass through
// unchanged.
TEST(JetSql, NarrowsOnlyFullWidthDigits) {
    EXPECT_EQ(jetsql::narrowDigits(QStringLiteral("０１２３４５６７８９")),
              QStringLiteral("0123456789"));
    EXPECT_EQ(jetsql::narrowDigits(QStringLiteral("レベル３Ａ")), QStringLiteral("レベル3Ａ"));
    EXPECT_EQ(jetsql::narrowDigits(QStringLiteral("その他1")), QStringLiteral("その他1"));
}

} // namespace
