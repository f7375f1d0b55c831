#include "content/internal/customer_record.h"

#include "content/internal/store_values.h"
#include "content/settings_store.h"
#include "layout/device_text.h"

#include <array>
#include <cmath>

namespace {

// Both lookups report under this tag, as the counter staff know the message.
const QString kFailureTag = QStringLiteral("write_date_get");

const QString kCustomerQuery = QStringLiteral(
    " SELECT 顧客マスタ.顧客名, 顧客マスタ.来店履歴1, 顧客マスタ.来店履歴2, "
    "顧客マスタ.次回予定日,顧客マスタ.担当技術者コード,顧客マスタ.最終技術者コード,"
    "顧客マスタ.買上ポイント,顧客マスタ.買上ポイント_前回,顧客マスタ.レベル3,顧客マスタ.カナ名  "
    "FROM 顧客マスタ WHERE 顧客マスタ.顧客コード = ?;");

// A track the front system left Null is written blank, at the track's full length.
const QString kBlankTrack(69, u' ');
const QString kOneBlank = QStringLiteral(" ");
// A member without a level prints two blanks where the level stands.
const QString kNoLevel = QStringLiteral("  ");

// Track 1 carries no shift codes; only the print path uses them.
constexpr int16_t kTrackTextMode = 0;

// With pattern D the card shows the next scheduled date where others show the last visit.
const QString kPatternWithNextDate = QStringLiteral("D");

constexpr int kPointsDigits = 5;

enum class Track { Two, Three };

// A member field at a fixed place of a track record. A 10-character customer code moves
// the code's end and every field after it by the shift.
struct TrackField {
    size_t element;
    Track track;
    int position; // from 1
    int width;
    bool startShifts;
    bool widthShifts;
    const char16_t* whenNull;
};

constexpr std::array<TrackField, 9> kTrackFields = {{
    {0, Track::Two, 2, 10, false, false, u" "},         // issuing store's member number
    {1, Track::Two, 12, 8, false, true, u" "},          // customer code
    {3, Track::Two, 20, 4, true, false, u"0000"},       // visit count
    {4, Track::Two, 24, 2, true, false, u" "},          // member class code
    {5, Track::Two, 26, 8, true, false, u" "},          // join date
    {6, Track::Two, 34, 8, true, false, u" "},          // expiry date
    {7, Track::Two, 42, 8, true, false, u" "},          // next scheduled date
    {8, Track::Three, 1, 8, false, false, u"00000000"}, // cumulative points
    {9, Track::Three, 9, 6, false, false, u"000000"},   // this visit's points
}};

QString fieldOf(const std::optional<QString>& record, const TrackField& f, int shift) {
    if (!record)
        return QString::fromUtf16(f.whenNull);
    const int start = f.position + (f.startShifts ? shift : 0);
    const int width = f.width + (f.widthShifts ? shift : 0);
    return record->mid(start - 1, width);
}

// yyyymmdd, the year with as many digits as it has.
QString dateDigits(const std::optional<QDate>& date) {
    if (!date)
        return {};
    return QString::number(date->year()) + QStringLiteral("%1%2")
                                               .arg(date->month(), 2, 10, QLatin1Char('0'))
                                               .arg(date->day(), 2, 10, QLatin1Char('0'));
}

// Points as the card shows them: a whole number of at least five digits. A text that is
// no number stays as it is.
QString pointsText(const QVariant& value) {
    if (value.isNull())
        return QString(kPointsDigits, u'0');
    bool isNumber = false;
    const double rounded = std::round(value.toDouble(&isNumber));
    if (!isNumber)
        return value.toString();
    const QString digits =
        QString::number(std::abs(rounded), 'f', 0).rightJustified(kPointsDigits, u'0');
    return rounded < 0 ? u'-' + digits : digits;
}

// The member's own staff member, else the one who served the last visit.
QString staffNameOf(Platform& p, const Row& row) {
    for (const QString& column :
         {QStringLiteral("担当技術者コード"), QStringLiteral("最終技術者コード")})
        if (const std::optional<QString> code = NullableText(row, column))
            return StaffNameGet(p, *code);
    return {};
}

} // namespace

bool write_date_get(CardContent& c, const WriteRequest& request, Platform& p) {
    try {
        const std::optional<Row> row = openLocalStore(p)->firstRow(kSettingsQuery, {});
        if (!row) {
            c.WriteData1.clear();
            c.WriteData2.clear();
            c.WriteData3.clear();
            return false;
        }
        const std::optional<QString> name = NullableText(*row, QStringLiteral("write_data1"));
        c.WriteData1 = name ? DeviceTextEncode(*name, kTrackTextMode) : kBlankTrack;
        const std::optional<QString> track2 = NullableText(*row, QStringLiteral("write_data2"));
        c.WriteData2 = track2.value_or(kBlankTrack);
        const std::optional<QString> track3 = NullableText(*row, QStringLiteral("write_data3"));
        c.WriteData3 = track3.value_or(kBlankTrack);

        const int shift = request.CustomerCodeShift.toInt();
        for (const TrackField& f : kTrackFields)
            c.CustomerRecord[f.element] =
                fieldOf(f.track == Track::Two ? track2 : track3, f, shift);
        c.CustomerRecord[2] = name.value_or(kOneBlank);
        return true;
    } catch (const DbError& e) {
        ShowLookupFailure(p, kFailureTag, e);
        return false;
    }
}

bool CustomerMasterGet(CardContent& c, Platform& p, const QString& customerCode) {
    // The tracks carry the customer code alone, whatever the lookup gives.
    c.WriteData1 = c.WriteData2 = c.WriteData3 = customerCode;
    try {
        const std::optional<Row> found =
            openLocalStore(p)->firstRow(kCustomerQuery, {customerCode});
        if (!found)
            throw makeDbError(dberr::NoCurrentRecord);
        const Row& row = *found;
        auto& record = c.CustomerRecord;
        record[0] = NullableText(row, QStringLiteral("顧客名")).value_or(QString());
        record[1] = dateDigits(DateOf(row, QStringLiteral("来店履歴2")));
        record[2] = dateDigits(DateOf(row, c.LayoutPattern == kPatternWithNextDate
                                               ? QStringLiteral("次回予定日")
                                               : QStringLiteral("来店履歴1")));
        record[3] = pointsText(row.value(QStringLiteral("買上ポイント")));
        record[4] = pointsText(row.value(QStringLiteral("買上ポイント_前回")));
        record[5] = NullableText(row, QStringLiteral("カナ名")).value_or(QString());
        record[6] = staffNameOf(p, row);
        record[8] = NullableText(row, QStringLiteral("レベル3")).value_or(kNoLevel);
        return true;
    } catch (const DbError& e) {
        ShowLookupFailure(p, kFailureTag, e);
        return false;
    }
}
