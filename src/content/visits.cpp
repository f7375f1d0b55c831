/*
 * Reads a customer's visit history and next reservation from the local store for card lines. Each
 * function first resets its output, then runs one query on the run's shared connection and fills
 * fields only from the first row, so a customer with no row gets all fields empty. A DbError,
 * including a type mismatch from a date read, is shown in a box headed by the routine's tag and is
 * not passed on.
 */
#include "content/internal/visits.h"

#include "content/internal/store_values.h"
#include "content/settings_store.h"

namespace {

// These tags name the routine in the failure box, before the failure suffix and the error number.
const QString kVisitTag = QStringLiteral("kokyaku_mst_name");
const QString kReservationTag = QStringLiteral("jikai_yoyaku_get");

const QString kVisitQuery =
    QStringLiteral(" SELECT 顧客マスタ.来店履歴１,顧客マスタ.会員期限,顧客マスタ.最終技術者コード "
                   "FROM 顧客マスタ WHERE 顧客マスタ.顧客コード = ?;");

// Date() is today's midnight: a reservation for today is already under way, not next.
const QString kReservationQuery = QStringLiteral(
    " SELECT DISTINCTROW 予約テーブル.予約日, 予約テーブル.予約時間 FROM 予約テーブル WHERE "
    "予約テーブル.顧客コード = ? AND 予約テーブル.予約日 > Date() ORDER BY 予約テーブル.予約日, "
    "予約テーブル.予約時間;");

} // namespace

void kokyaku_mst_name(Platform& p, const QString& customerCode, VisitHistory& out) {
    out = {};
    try {
        const std::optional<Row> row = openLocalStore(p)->firstRow(kVisitQuery, {customerCode});
        if (!row)
            return;
        out.lastVisit = DateOf(*row, QStringLiteral("来店履歴1"));
        out.lastStaffCode = NullableText(*row, QStringLiteral("最終技術者コード"));
        out.expiry = DateOf(*row, QStringLiteral("会員期限"));
    } catch (const DbError& e) {
        // Fields read before the failure stay set, so a bad expiry still leaves the last visit and
        // staff code.
        ShowLookupFailure(p, kVisitTag, e);
    }
}

void jikai_yoyaku_get(Platform& p, const QString& customerCode, Reservation& out) {
    out = {};
    try {
        const std::optional<Row> row =
            openLocalStore(p)->firstRow(kReservationQuery, {customerCode});
        if (!row)
            return;
        out.date = DateOf(*row, QStringLiteral("予約日"));
        out.time = TimeOf(*row, QStringLiteral("予約時間"));
    } catch (const DbError& e) {
        // A half-read reservation would print a wrong line: none is shown instead.
        out = {};
        ShowLookupFailure(p, kReservationTag, e);
    }
}
