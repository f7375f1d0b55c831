/*
 * Builds DbErrors with the engine's wording and reads result rows by column name. makeDbError is
 * where isTimeout gets the time-out wording it compares with, and Row::value underlies isNull and
 * text, so a missing column throws 3265 from each of them.
 */
#include "platform/database.h"

#include "platform/internal/jet_sql.h"

#include <utility>

namespace {

// The wording of the original engine's messages, which the counter staff know.
struct ErrorWording {
    int number;
    const char16_t* text;
};

constexpr ErrorWording kWordings[] = {
    {dberr::InvalidUseOfNull, u"Null の使い方が不正です。"},
    {dberr::NoCurrentRecord, u"カレント レコードがありません。"},
    {dberr::FileNotFound, u"ファイル '%1' が見つかりません。"},
    {dberr::ReadOnly, u"データベースまたはオブジェクトが読み取り専用なので、更新できません。"},
    {dberr::CannotOpenFile, u"ファイル '%1' を開けません。"},
    {dberr::TableNotFound,
     u"入力テーブルまたはクエリ '%1' が見つかりません。名前が正しく入力されて"
     u"いること、およびテーブルまたはクエリが存在することを確認してください。"},
    {dberr::Locked, u"更新できません。現在ロックされています。"},
    {dberr::ColumnNotFound, u"コレクションに項目が見つかりません。"},
    {dberr::NotADatabase, u"データベースの形式 '%1' を認識できません。"},
    {dberr::DriverFailed, u"ODBC -- 呼び出しが失敗しました。"},
    {dberr::ObjectClosed, u"オブジェクトが閉じている場合は、操作は許可されません。"},
    {dberr::Timeout, u"時間切れになりました。"},
};

} // namespace

DbError makeDbError(int number, const QString& subject) {
    for (const auto& w : kWordings)
        if (w.number == number) {
            const QString text = QString::fromUtf16(w.text);
            // Only wordings holding %1 take the subject, so FileNotFound with "a.mdb" gives "ファイル
            // 'a.mdb' が見つかりません。".
            return {number, text.contains(u"%1") ? text.arg(subject) : text};
        }
    // A number without a wording gets its decimal digits as its description, so 3000 gives "3000".
    return {number, QString::number(number)};
}

QString odbcValue(const QString& value) {
    const bool plain = !value.contains(u';') && !value.contains(u'{') && !value.contains(u'}') &&
                       value.trimmed() == value;
    if (plain)
        return value;
    // Closing braces inside are doubled, so `a}b;` becomes `{a}}b;}`.
    return u'{' + QString(value).replace(u'}', QStringLiteral("}}")) + u'}';
}

bool isTimeout(const DbError& error) {
    // Compares against the text makeDbError gives for Timeout, so any error with that exact
    // description counts, whatever its number.
    return error.description == makeDbError(dberr::Timeout).description;
}

Row::Row(QStringList columns, QVariantList values)
    : columns_(std::move(columns)), values_(std::move(values)) {}

int Row::indexOf(const QString& column) const {
    // Both sides pass through narrowDigits, so a request for `その他1` finds a column named `その他１`.
    const QString wanted = jetsql::narrowDigits(column);
    for (int i = 0; i < columns_.size(); ++i)
        if (jetsql::narrowDigits(columns_[i]) == wanted)
            return i;
    return -1;
}

bool Row::has(const QString& column) const {
    return indexOf(column) >= 0;
}

QVariant Row::value(const QString& column) const {
    const int i = indexOf(column);
    // A row with fewer values than column names also reports the missing column as 3265 instead of
    // reading past its values.
    if (i < 0 || i >= values_.size())
        throw makeDbError(dberr::ColumnNotFound, column);
    return values_[i];
}

bool Row::isNull(const QString& column) const {
    const QVariant v = value(column);
    return !v.isValid() || v.isNull();
}

QString Row::text(const QString& column) const {
    const QVariant v = value(column);
    if (!v.isValid() || v.isNull())
        throw makeDbError(dberr::InvalidUseOfNull);
    // Numbers read into a text become their plain decimal text ("3", "1.5").
    return v.toString();
}
