#include "content/settings_store.h"

namespace {

const QString kLocalStorePath = QStringLiteral("devodiv/devodiv.mdb");

const QString kComPortQuery =
    QStringLiteral(" SELECT DISTINCTROW devodiv_kanri_TBL.com_port FROM devodiv_kanri_TBL;");
const QString kReadData1Query =
    QStringLiteral(" SELECT DISTINCTROW devodiv_kanri_TBL.read_data1 FROM devodiv_kanri_TBL;");
const QString kLocalMemberNoQuery = QStringLiteral("SELECT  会員番号 FROM 管理テーブル;");
const QString kOther1Query =
    QStringLiteral("SELECT その他１ FROM 顧客マスタ WHERE 顧客コード = ?;");
const QString kMemberClassNameQuery = QStringLiteral(
    "SELECT 会員区分マスタ.コード名 FROM 会員区分マスタ WHERE 会員区分マスタ.コード= ?;");
const QString kStoreNameQuery =
    QStringLiteral("SELECT 他店舗マスタ.会員名 FROM 他店舗マスタ WHERE 他店舗マスタ.会員番号= ?;");
const QString kStaffNameQuery = QStringLiteral(
    "SELECT 従業者マスタ.従業者名 FROM 従業者マスタ WHERE 従業者マスタ.従業者コード= ?;");
const QString kStorePhoneQuery =
    QStringLiteral("SELECT 電話番号 FROM 管理テーブル WHERE 会員番号 = ?;");

const QString kSettingsTable = QStringLiteral("devodiv_kanri_TBL");
const QString kDefaultPattern = QStringLiteral("A");
// With this pattern the front system takes the card back itself: no cancel button.
const QString kPatternWithoutCancel = QStringLiteral("U");

std::optional<Row> queryFirstRow(Platform& p, const QString& query,
                                 const QVariantList& params = {}) {
    return openLocalStore(p)->firstRow(query, params);
}

// The column as text, or the fallback when it is Null, missing or unreadable.
QString textOr(const Row& row, const QString& column, const QString& fallback) {
    try {
        return row.isNull(column) ? fallback : row.text(column);
    } catch (const DbError&) {
        return fallback;
    }
}

// The first row's column; the empty text for no row or Null. Failures are passed on.
QString lookupText(Platform& p, const QString& query, const QVariantList& params,
                   const QString& column) {
    const std::optional<Row> row = queryFirstRow(p, query, params);
    return row && !row->isNull(column) ? row->text(column) : QString();
}

// Null or a missing column is 0; a text that is no number leaves the factor as it was.
void loadKeisu(double& keisu, const Row& row) {
    const QString column = QStringLiteral("keisu");
    if (!row.has(column) || row.isNull(column)) {
        keisu = 0;
        return;
    }
    bool ok = false;
    const double value = row.value(column).toDouble(&ok);
    if (ok)
        keisu = value;
}

} // namespace

std::shared_ptr<Database> openLocalStore(Platform& p) {
    return p.databases.openKept(p.locations.front(kLocalStorePath));
}

std::optional<DbError> SettingsLoad(CardContent& c, Platform& p) {
    std::optional<Row> row;
    try {
        row = queryFirstRow(p, kSettingsQuery);
    } catch (const DbError& failure) {
        return failure;
    }
    if (!row)
        return std::nullopt;
    c.KonkaiName = textOr(*row, QStringLiteral("konkai_name"), {});
    c.RuikeiName = textOr(*row, QStringLiteral("ruikei_name"), {});
    loadKeisu(c.Keisu, *row);
    c.LayoutPattern = textOr(*row, QStringLiteral("patern"), kDefaultPattern);
    if (c.LayoutPattern == kPatternWithoutCancel)
        p.view.setCancelVisible(false);
    return std::nullopt;
}

QString ComPortGet(Platform& p) {
    const std::optional<Row> row = queryFirstRow(p, kComPortQuery);
    // A port typed into the table with blanks around it names the same port.
    return row ? row->text(QStringLiteral("com_port")).trimmed() : QString();
}

QString PaternRead(Platform& p) {
    const std::optional<Row> row = queryFirstRow(p, kSettingsQuery);
    if (!row)
        return kDefaultPattern;
    const QString column = QStringLiteral("patern");
    return row->isNull(column) ? QString() : row->text(column);
}

QString PaternGet(Platform& p) {
    try {
        return PaternRead(p);
    } catch (const DbError&) {
        return kDefaultPattern;
    }
}

QString ReadData1Get(Platform& p) {
    const std::optional<Row> row = queryFirstRow(p, kReadData1Query);
    return row ? row->text(QStringLiteral("read_data1")) : QString();
}

void MessegeClear(Platform& p) {
    Assignments nulls;
    for (int i = 1; i <= 5; ++i)
        nulls.emplace_back(QStringLiteral("messege_%1").arg(i), QVariant());
    openLocalStore(p)->updateFirstRow(kSettingsTable, nulls);
}

QString LocalMemberNoGet(Platform& p) {
    return lookupText(p, kLocalMemberNoQuery, {}, QStringLiteral("会員番号"));
}

QString Other1Get(Platform& p, const QString& customerCode) {
    return lookupText(p, kOther1Query, {customerCode}, QStringLiteral("その他1"));
}

QString MemberClassNameGet(Platform& p, const QString& classCode) {
    return lookupText(p, kMemberClassNameQuery, {classCode}, QStringLiteral("コード名"));
}

QString StoreNameGet(Platform& p, const QString& storeMemberNo) {
    const QString column = QStringLiteral("会員名");
    const std::optional<Row> row = queryFirstRow(p, kStoreNameQuery, {storeMemberNo});
    if (!row)
        return {};
    return row->isNull(column) ? storeMemberNo : row->text(column);
}

QString StaffNameGet(Platform& p, const QString& staffCode) {
    return lookupText(p, kStaffNameQuery, {staffCode}, QStringLiteral("従業者名"));
}

QString StorePhoneGet(Platform& p, const QString& storeMemberNo) {
    try {
        return lookupText(p, kStorePhoneQuery, {storeMemberNo}, QStringLiteral("電話番号"));
    } catch (const DbError& failure) {
        // A store without the management table prints no telephone number; a store that
        // has one but cannot be read now must not print a card without it.
        if (failure.number == dberr::TableNotFound || failure.number == dberr::ColumnNotFound)
            return {};
        throw;
    }
}
