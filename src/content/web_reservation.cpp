#include "content/internal/web_reservation.h"

#include "content/internal/store_values.h"
#include "storedb/err_log.h"
#include "storedb/web_route.h"

#include <optional>

namespace {

const QString kTag = QStringLiteral("jikai_yoyaku_get2");
const QString kNoWebDatabase = QStringLiteral("WEBConnectで失敗しました。次回予約は表示しません。");

// SQL Server syntax: getdate() is the present moment, so a reservation earlier today is
// already past.
const QString kReservationQuery = QStringLiteral(
    " SELECT DISTINCT 予約テーブル.予約日, 予約テーブル.予約時間 FROM 予約テーブル WHERE "
    "予約テーブル.顧客コード = ? AND 予約テーブル.予約日 > getdate() AND 予約テーブル.店舗コード "
    "= ? ORDER BY 予約テーブル.予約日, 予約テーブル.予約時間");

// The steps of the lookup share one allowance of repeats.
class Repeats {
public:
    explicit Repeats(Platform& p) : p_(p) {}

    // Runs the step until it succeeds, showing the box for each failure; false once the
    // repeats are used up.
    template <typename Step> bool run(Step step) {
        for (;;) {
            try {
                step();
                return true;
            } catch (const DbError& error) {
                ShowLookupFailure(p_, kTag, error);
                if (left_-- == 0)
                    return false;
            }
        }
    }

private:
    Platform& p_;
    int left_ = kWebReservationRepeats;
};

} // namespace

void jikai_yoyaku_get2(StoreSession& s, Platform& p, const QString& customerCode,
                       Reservation& out) {
    out = {};
    if (!WEBConnect(s, p)) {
        // What connection is left is the authentication server's, or none: the member's
        // codes are not sent there.
        ErrLogWrite(p, RoutineFailure(kTag, kNoWebDatabase), LogDisplay::LogOnly);
        return;
    }
    Repeats repeats(p);
    std::optional<Row> row;
    const bool read = repeats.run([&] {
        row =
            OpenedConnection(s.WebCon).firstRow(kReservationQuery, {customerCode, s.StoreMemberNo});
    }) && repeats.run([&] {
        if (!row)
            return;
        out.date = DateOf(*row, QStringLiteral("予約日"));
        out.time = TimeOf(*row, QStringLiteral("予約時間"));
    });
    // A half-read reservation would print a wrong line: none is shown instead.
    if (!read)
        out = {};
}
