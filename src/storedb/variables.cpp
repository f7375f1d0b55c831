/*
 * Looks up one row of 変数テーブル by member number and code on the Access connection. No connection, no
 * row, a Null value or any DbError all give an empty text.
 */
#include "storedb/variables.h"

#include "platform/database.h"

namespace {

const QString kVariableQuery =
    QStringLiteral(" SELECT  変数 FROM 変数テーブル WHERE 会員番号=? AND コード=? ;");
const QString kValueColumn = QStringLiteral("変数");

} // namespace

QString T_HensuGet(const StoreSession& s, const QString& memberNo, const QString& code) {
    if (!s.MdbCon)
        return {};
    try {
        const std::optional<Row> row = s.MdbCon->firstRow(kVariableQuery, {memberNo, code});
        return row && !row->isNull(kValueColumn) ? row->text(kValueColumn) : QString();
    } catch (const DbError&) {
        return {};
    }
}
