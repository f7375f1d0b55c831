#include "content/internal/customer_record.h"

#include "fakes.h"
#include "local_store.h"

#include <gtest/gtest.h>

namespace {

// A null track becomes 69 blanks, as the null-track test expects for all three.
const QString kBlankTrack(69, u' ');

class CustomerRecordTest : public ::testing::Test {
protected:
    void settingsRow(const QVariant& data1, const QVariant& data2, const QVariant& data3) {
        store.exec("INSERT INTO devodiv_kanri_TBL (write_data1, write_data2, write_data3) "
                   "VALUES (?, ?, ?)",
                   {data1, data2, data3});
    }

    // The ten values map, in order, to the columns after 顧客コード.
    void customer(const QString& code, const QVariantList& values) {
        store.exec("INSERT INTO 顧客マスタ (顧客コード, 顧客名, カナ名, 来店履歴1, 来店履歴2, "
                   "次回予定日, 担当技術者コード, 最終技術者コード, 買上ポイント, "
                   "買上ポイント_前回, レベル3) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                   QVariantList{code} + values);
    }

    void staff(const QString& code, const QString& name) {
        store.exec("INSERT INTO 従業者マスタ VALUES (?, ?)", {code, name});
    }

    // The record as a test leaves it before the call, to see what the call keeps.
    void fillRecord() {
        s.CustomerRecord.fill(QStringLiteral("earlier"));
        s.WriteData1 = "old1";
        s.WriteData2 = "old2";
        s.WriteData3 = "old3";
    }

    QStringList record() const {
        return QStringList(s.CustomerRecord.begin(), s.CustomerRecord.end());
    }

    std::vector<QString> boxTexts() const { return fake.view.boxTexts(); }

    LocalStore store;
    FakePlatform fake;
    Platform p = fake.platform(store.frontRoot());
    CardContent s;
    WriteRequest request;
};

// --- write_date_get ---

TEST_F(CustomerRecordTest, CutsTheMemberFieldsOutOfTheTracks) {
    // In track 2, characters 1 to 10 give element 0 and the next 8 (10 with shift 2) give element
    // 1, then the count, class and three dates. Track 3 gives 8 then 6 characters; the trailing
    // "9999" and "ZZ" land in no element.
    const struct {
        const char* what;
        QString shift;
        QString track2;
        QString track3;
        QStringList elements; // 0, 1, 3..9 (element 2 is the name)
    } cases[] = {
        {"8-digit code",
         "0",
         "X0009751001123456780042072020010120251231202404019999",
         "00012345000120ZZ",
         {"0009751001", "12345678", "0042", "07", "20200101", "20251231", "20240401", "00012345",
          "000120"}},
        {"10-digit code moves the later fields by two",
         "2",
         "X000975100112345678900042072020010120251231202404019999",
         "00012345000120",
         {"0009751001", "1234567890", "0042", "07", "20200101", "20251231", "20240401", "00012345",
          "000120"}},
        {"tracks that end early give short or empty fields",
         "0",
         "X00097510011234",
         "000123",
         {"0009751001", "1234", "", "", "", "", "", "000123", ""}},
        {"no shift given counts as none",
         "",
         "X0009751001123456780042",
         "",
         {"0009751001", "12345678", "0042", "", "", "", "", "", ""}},
    };
    for (const auto& c : cases) {
        LocalStore own;
        own.exec("INSERT INTO devodiv_kanri_TBL (write_data1, write_data2, write_data3) "
                 "VALUES ('NAME', ?, ?)",
                 {c.track2, c.track3});
        CardContent state;
        WriteRequest shifted;
        shifted.CustomerCodeShift = c.shift;
        Platform op = fake.platform(own.frontRoot());
        write_date_get(state, shifted, op);
        QStringList got = QStringList(state.CustomerRecord.begin(), state.CustomerRecord.end());
        // Removes the name, element 2, so the remaining nine can be compared as one list.
        EXPECT_EQ(got.takeAt(2), "NAME") << c.what;
        EXPECT_EQ(got, c.elements) << c.what;
        EXPECT_EQ(state.WriteData2, c.track2) << c.what;
        EXPECT_EQ(state.WriteData3, c.track3) << c.what;
    }
    EXPECT_TRUE(fake.view.boxes.empty());
}

TEST_F(CustomerRecordTest, TrackOneCarriesTheNameAsJisCodesWithoutShiftCodes) {
    const struct {
        QString name;
        QString track1;
    } cases[] = {
        {"山田 ﾀﾛｳ", ";3ED ﾀﾛｳ"}, // 山 is JIS 3B33, 田 4544; half-width passes as it is
        {"Smith", "Smith"},
        {"A😀B", "A?B"}, // no card can carry a character outside the code page
    };
    for (const auto& c : cases) {
        LocalStore own;
        own.exec("INSERT INTO devodiv_kanri_TBL (write_data1) VALUES (?)", {c.name});
        CardContent state;
        Platform op = fake.platform(own.frontRoot());
        write_date_get(state, request, op);
        // Track 1 holds the converted name while record element 2 keeps the name as stored.
        EXPECT_EQ(state.WriteData1, c.track1);
        EXPECT_EQ(state.CustomerRecord[2], c.name);
    }
}

TEST_F(CustomerRecordTest, NullTracksAreWrittenBlankAndGiveTheEmptyFields) {
    settingsRow(QVariant(), QVariant(), QVariant());
    request.CustomerCodeShift = "2";
    write_date_get(s, request, p);
    EXPECT_EQ(s.WriteData1, kBlankTrack);
    EXPECT_EQ(s.WriteData2, kBlankTrack);
    EXPECT_EQ(s.WriteData3, kBlankTrack);
    // Even with shift 2, null tracks give " " for the text fields, "0000" for the count, and
    // zero-filled 8- and 6-digit points.
    EXPECT_EQ(record(),
              QStringList({" ", " ", " ", "0000", " ", " ", " ", " ", "00000000", "000000"}));
    EXPECT_TRUE(fake.view.boxes.empty());
}

TEST_F(CustomerRecordTest, OnlyTheNullTrackIsBlank) {
    settingsRow(QVariant(), "X0009751001", "00000001");
    write_date_get(s, request, p);
    EXPECT_EQ(s.WriteData1, kBlankTrack);
    EXPECT_EQ(s.WriteData2, "X0009751001");
    // Only the null name goes blank; "00000001" is exactly the eight total-point digits of track
    // 3, so element 8 takes it whole.
    EXPECT_EQ(s.CustomerRecord[2], " ");
    EXPECT_EQ(s.CustomerRecord[0], "0009751001");
    EXPECT_EQ(s.CustomerRecord[8], "00000001");
}

TEST_F(CustomerRecordTest, AnEmptySettingsTableEmptiesTheTracksAndKeepsTheRecord) {
    fillRecord();
    write_date_get(s, request, p);
    // With no settings row, the tracks become empty strings and the record is not touched.
    EXPECT_EQ(s.WriteData1, "");
    EXPECT_EQ(s.WriteData2, "");
    EXPECT_EQ(s.WriteData3, "");
    EXPECT_EQ(record(), QStringList(10, "earlier"));
    EXPECT_TRUE(fake.view.boxes.empty());
}

TEST_F(CustomerRecordTest, AFailureIsShownAndKeepsWhatWasSetBeforeIt) {
    settingsRow("NAME", "X0009751001", "00000001");
    store.exec("ALTER TABLE devodiv_kanri_TBL DROP COLUMN write_data3");
    fillRecord();
    write_date_get(s, request, p);
    EXPECT_EQ(s.WriteData1, "NAME");
    EXPECT_EQ(s.WriteData2, "X0009751001");
    // write_data1 and write_data2 were assigned before the missing column failed the read with
    // 3265, so only WriteData3 keeps its earlier value.
    EXPECT_EQ(s.WriteData3, "old3");
    EXPECT_EQ(record(), QStringList(10, "earlier"));
    ASSERT_EQ(fake.view.boxes.size(), 1u);
    EXPECT_EQ(fake.view.boxes[0], (Box{"write_date_getエラー　3265", kProgramTitle, BoxIcon::None,
                                       BoxModality::Application}));
}

TEST_F(CustomerRecordTest, AMissingStoreIsShownWithItsNumber) {
    LocalStore none(false);
    Platform op = fake.platform(none.frontRoot());
    fillRecord();
    write_date_get(s, request, op);
    EXPECT_EQ(boxTexts(), std::vector<QString>{"write_date_getエラー　3024"});
    // Error 3024 for a store without a database file comes before any track is assigned.
    EXPECT_EQ(s.WriteData1, "old1");
}

// --- CustomerMasterGet ---

TEST_F(CustomerRecordTest, ReadsTheMemberFromTheCustomerTable) {
    staff("S1", "佐藤");
    customer("00000042", {"山田 花子", "ﾔﾏﾀﾞ ﾊﾅｺ", "2024-03-01", "2024-02-29 13:45:00",
                          "2024-04-10", "S1", "S2", 123, 45, "ゴールド"});
    s.LayoutPattern = "A";
    EXPECT_TRUE(CustomerMasterGet(s, p, "00000042"));
    // Element 1 is 来店履歴2 and element 2 is 来店履歴1, both as yyyyMMdd with any time dropped; points
    // are zero-filled to five digits; element 6 is the own staff's name.
    EXPECT_EQ(record(), QStringList({"山田 花子", "20240229", "20240301", "00123", "00045",
                                     "ﾔﾏﾀﾞ ﾊﾅｺ", "佐藤", "", "ゴールド", ""}));
    EXPECT_EQ(s.WriteData1, "00000042");
    EXPECT_EQ(s.WriteData2, "00000042");
    EXPECT_EQ(s.WriteData3, "00000042");
    EXPECT_TRUE(fake.view.boxes.empty());
}

TEST_F(CustomerRecordTest, PatternDShowsTheNextScheduledDate) {
    customer("7", {"N", "K", "2024-03-01", QVariant(), "2024-04-10", QVariant(), QVariant(), 0, 0,
                   QVariant()});
    // Only pattern D puts 次回予定日 in element 2; C and Z keep 来店履歴1.
    for (const auto& [pattern, element2] :
         {std::pair{"D", "20240410"}, {"C", "20240301"}, {"Z", "20240301"}}) {
        s.LayoutPattern = pattern;
        EXPECT_TRUE(CustomerMasterGet(s, p, "7"));
        EXPECT_EQ(s.CustomerRecord[2], element2) << pattern;
    }
}

TEST_F(CustomerRecordTest, NullColumnsGiveTheirStandInTexts) {
    customer("7", QVariantList(10));
    fillRecord();
    EXPECT_TRUE(CustomerMasterGet(s, p, "7"));
    // Null gives "" for text, "00000" for points and two spaces for レベル3, while elements 7 and 9
    // keep "earlier" because this call never writes them.
    EXPECT_EQ(record(),
              QStringList({"", "", "", "00000", "00000", "", "", "earlier", "  ", "earlier"}));
}

TEST_F(CustomerRecordTest, PointsHaveAtLeastFiveDigits) {
    const struct {
        QVariant stored;
        QString shown;
    } cases[] = {{123, "00123"}, {0, "00000"}, {1234567, "1234567"}, {"77", "00077"}};
    for (const auto& c : cases) {
        LocalStore own;
        own.exec("INSERT INTO 顧客マスタ (顧客コード, 買上ポイント, 買上ポイント_前回) "
                 "VALUES ('7', ?, ?)",
                 {c.stored, c.stored});
        Platform op = fake.platform(own.frontRoot());
        EXPECT_TRUE(CustomerMasterGet(s, op, "7"));
        EXPECT_EQ(s.CustomerRecord[3], c.shown);
        EXPECT_EQ(s.CustomerRecord[4], c.shown);
    }
}

TEST_F(CustomerRecordTest, TheStaffIsTheMembersOwnElseTheLastOne) {
    staff("S1", "佐藤");
    staff("S2", "鈴木");
    const struct {
        QVariant own;
        QVariant last;
        QString name;
    } cases[] = {
        {"S1", "S2", "佐藤"},
        {QVariant(), "S2", "鈴木"},
        {QVariant(), QVariant(), ""},
        {"S9", "S2", ""}, // a code without a staff row has no name
    };
    for (const auto& c : cases) {
        store.exec("DELETE FROM 顧客マスタ");
        store.exec("INSERT INTO 顧客マスタ (顧客コード, 担当技術者コード, 最終技術者コード) "
                   "VALUES ('7', ?, ?)",
                   {c.own, c.last});
        EXPECT_TRUE(CustomerMasterGet(s, p, "7"));
        EXPECT_EQ(s.CustomerRecord[6], c.name);
    }
}

TEST_F(CustomerRecordTest, ACustomerWithoutARowIsAFailure) {
    fillRecord();
    EXPECT_FALSE(CustomerMasterGet(s, p, "00000099"));
    ASSERT_EQ(fake.view.boxes.size(), 1u);
    EXPECT_EQ(fake.view.boxes[0], (Box{"write_date_getエラー　3021", kProgramTitle, BoxIcon::None,
                                       BoxModality::Application}));
    // The code is copied into all three tracks before the lookup, so a missing row, error 3021,
    // still leaves it there.
    EXPECT_EQ(s.WriteData1, "00000099");
    EXPECT_EQ(s.WriteData2, "00000099");
    EXPECT_EQ(s.WriteData3, "00000099");
    EXPECT_EQ(record(), QStringList(10, "earlier"));
}

TEST_F(CustomerRecordTest, AStaffLookupFailureFailsTheRecord) {
    customer("7", {"N", "K", QVariant(), QVariant(), QVariant(), "S1", QVariant(), 5, 6, "L"});
    store.exec("DROP TABLE 従業者マスタ");
    fillRecord();
    EXPECT_FALSE(CustomerMasterGet(s, p, "7"));
    EXPECT_EQ(boxTexts(), std::vector<QString>{"write_date_getエラー　3078"});
    // The staff lookup fails with 3078 after element 5 is set and before element 8.
    EXPECT_EQ(s.CustomerRecord[5], "K"); // read before the staff
    EXPECT_EQ(s.CustomerRecord[8], "earlier");
}

TEST_F(CustomerRecordTest, AVisitDateThatIsNoDateIsAFailure) {
    customer("7", {"N", "K", "soon", QVariant(), QVariant(), QVariant(), QVariant(), 0, 0, "L"});
    EXPECT_FALSE(CustomerMasterGet(s, p, "7"));
    // A 来店履歴1 that cannot be read as a date stops the record with error 13.
    EXPECT_EQ(boxTexts(), std::vector<QString>{"write_date_getエラー　13"});
}

TEST_F(CustomerRecordTest, TheCustomerCodeIsAValueNeverPartOfTheQuery) {
    customer("00000042", {"山田", "", QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), 1,
                          1, QVariant()});
    customer("O'Brien", {"オブライエン", "", QVariant(), QVariant(), QVariant(), QVariant(),
                         QVariant(), 1, 1, QVariant()});
    const QByteArray before = store.fileBytes();
    // Each code is searched as literal text: none matches a row, and WriteData1 still receives it
    // unchanged.
    for (const QString code :
         {"x' OR '1'='1", "'; DELETE FROM 顧客マスタ; --", "00000042' --", "00000042,extra"}) {
        EXPECT_FALSE(CustomerMasterGet(s, p, code)) << code.toStdString();
        EXPECT_EQ(s.WriteData1, code);
    }
    EXPECT_TRUE(CustomerMasterGet(s, p, "O'Brien"));
    EXPECT_EQ(s.CustomerRecord[0], "オブライエン");
    // The store file is byte for byte unchanged, so none of the lookups wrote to it.
    EXPECT_EQ(store.fileBytes(), before);
}

} // namespace
