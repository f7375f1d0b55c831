/*
 * Tests the member visit lookup and the next-reservation lookup against a local store, and the
 * readers that turn stored values into dates and times. The fixture fixes the fake clock, inserts
 * member and reservation rows with bound parameters, and passes the platform `p` to each lookup.
 * Each lookup writes into a caller-owned result. Every field is either set or cleared, and a
 * failure shows one message box.
 */
#include "content/internal/visits.h"

#include "content/internal/store_values.h"
#include "fakes.h"
#include "local_store.h"

#include <gtest/gtest.h>

namespace {

class VisitsTest : public ::testing::Test {
protected:
    // Every "after today" case depends on this instant: with the clock at 2024-03-05 09:05:07, a
    // reservation at 18:00 on the same day is still not taken as the next one.
    void SetUp() override { fake.clock.at = QDateTime(QDate(2024, 3, 5), QTime(9, 5, 7)); }

    // A null QVariant stores SQL NULL, and the lookup must turn that into an empty optional.
    void visits(const QString& code, const QVariant& lastVisit, const QVariant& expiry,
                const QVariant& lastStaff) {
        store.exec("INSERT INTO 顧客マスタ (顧客コード, 来店履歴1, 会員期限, 最終技術者コード) "
                   "VALUES (?, ?, ?, ?)",
                   {code, lastVisit, expiry, lastStaff});
    }

    void reservation(const QString& code, const QString& date, const QString& time) {
        store.exec("INSERT INTO 予約テーブル VALUES (?, ?, ?)", {code, date, time});
    }

    std::vector<QString> boxTexts() const { return fake.view.boxTexts(); }

    LocalStore store;
    FakePlatform fake;
    // Members initialise in declaration order, so `store` and `fake` must stay declared above `p`,
    // which is built from both.
    Platform p = fake.platform(store.frontRoot());
};

// --- kokyaku_mst_name ---

TEST_F(VisitsTest, VisitHistoryOfTheMember) {
    visits("00000042", "2024-02-29", "2025-03-31 00:00:00", "S7");
    visits("00000043", QVariant(), "2025-01-01", QVariant());
    // An integer staff code must come back as the text "12".
    visits("00000044", "2024-01-02", QVariant(), 12); // a code stored as a number

    const struct {
        QString code;
        std::optional<QDate> lastVisit;
        std::optional<QString> staff;
        std::optional<QDate> expiry;
    } cases[] = {
        {"00000042", QDate(2024, 2, 29), "S7", QDate(2025, 3, 31)},
        {"00000043", std::nullopt, std::nullopt, QDate(2025, 1, 1)},
        {"00000044", QDate(2024, 1, 2), "12", std::nullopt},
        {"00000099", std::nullopt, std::nullopt, std::nullopt},
        {"' OR ''='", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // Each field is prefilled with a stale value, so every case, including an unknown code and
        // a quote-laden code, proves that the lookup overwrites or clears all three fields.
        VisitHistory out{QDate(2000, 1, 1), QStringLiteral("stale"), QDate(2000, 1, 1)};
        kokyaku_mst_name(p, c.code, out);
        EXPECT_EQ(out.lastVisit, c.lastVisit) << c.code.toStdString();
        EXPECT_EQ(out.lastStaffCode, c.staff) << c.code.toStdString();
        EXPECT_EQ(out.expiry, c.expiry) << c.code.toStdString();
    }
    // Neither a code with no row nor a code full of quotes counts as a failure, so no box appears.
    EXPECT_TRUE(fake.view.boxes.empty());
}

TEST_F(VisitsTest, AFailedVisitLookupIsShownAndLeavesNoVisit) {
    // Only the expiry is unreadable, so its read throws after the last visit and the staff code
    // have already been stored.
    visits("1", "2024-02-29", "not a date", "S7");
    VisitHistory out;
    kokyaku_mst_name(p, "1", out);
    EXPECT_EQ(out.lastVisit, QDate(2024, 2, 29)); // read before the failure
    EXPECT_EQ(out.lastStaffCode, "S7");
    EXPECT_FALSE(out.expiry.has_value());

    // With the table gone, the query itself fails, and all three fields set by the call before
    // must be cleared.
    store.exec("DROP TABLE 顧客マスタ");
    kokyaku_mst_name(p, "1", out);
    EXPECT_FALSE(out.lastVisit || out.lastStaffCode || out.expiry);
    // Each box text is the function name, a full-width space and the error number; 13 is the
    // number the date reader throws in the StoreValues tests.
    EXPECT_EQ(boxTexts(),
              (std::vector<QString>{"kokyaku_mst_nameエラー　13", "kokyaku_mst_nameエラー　3078"}));
    EXPECT_EQ(fake.view.boxes[1].title, kProgramTitle);
    EXPECT_EQ(fake.view.boxes[1].icon, BoxIcon::None);
}

// --- jikai_yoyaku_get ---

TEST_F(VisitsTest, TheNextReservationIsTheEarliestAfterToday) {
    using Slot = std::pair<const char*, const char*>;
    const struct {
        const char* what;
        std::vector<Slot> reservations;
        std::optional<QDate> date;
        std::optional<QTime> time;
    } cases[] = {
        {"none", {}, std::nullopt, std::nullopt},
        {"today is not next", {{"2024-03-05", "18:00"}}, std::nullopt, std::nullopt},
        {"tomorrow is",
         {{"2024-03-05", "18:00"}, {"2024-03-06", "10:30"}},
         QDate(2024, 3, 6),
         QTime(10, 30)},
        {"earlier date wins",
         {{"2024-04-01", "09:00"}, {"2024-03-20", "17:00"}},
         QDate(2024, 3, 20),
         QTime(17, 0)},
        {"earlier time on the same date wins",
         {{"2024-03-20", "15:00:00"}, {"2024-03-20", "09:30:00"}},
         QDate(2024, 3, 20),
         QTime(9, 30)},
        {"past ones are not", {{"2023-12-24", "10:00"}}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // The table is emptied per case so that rows from an earlier case cannot decide a later
        // one.
        store.exec("DELETE FROM 予約テーブル");
        for (const auto& [date, time] : c.reservations)
            reservation("00000042", date, time);
        // This row, on 2024-03-07, is earlier than some expected answers, so its never being
        // picked shows that the lookup filters on the member code.
        reservation("00000043", "2024-03-07", "08:00"); // another member's
        Reservation out{QDate(2000, 1, 1), QTime(1, 1)};
        jikai_yoyaku_get(p, "00000042", out);
        EXPECT_EQ(out.date, c.date) << c.what;
        EXPECT_EQ(out.time, c.time) << c.what;
    }
    EXPECT_TRUE(fake.view.boxes.empty());
}

TEST_F(VisitsTest, TheReservationCodeIsBound) {
    reservation("00000042", "2024-03-06", "10:00");
    // The store file must be byte-for-byte unchanged after the lookup.
    const QByteArray before = store.fileBytes();
    Reservation out;
    // Taken as a literal code, this text matches no row.
    jikai_yoyaku_get(p, "x' OR '1'='1", out);
    EXPECT_FALSE(out.date || out.time);
    EXPECT_EQ(store.fileBytes(), before);
}

TEST_F(VisitsTest, AFailedReservationLookupIsShownAndGivesNoReservation) {
    // The time "later" cannot be read, so neither the date nor the time may be set.
    reservation("1", "2024-03-06", "later");
    Reservation out;
    jikai_yoyaku_get(p, "1", out);
    EXPECT_FALSE(out.date || out.time); // no half reservation

    store.exec("DROP TABLE 予約テーブル");
    jikai_yoyaku_get(p, "1", out);
    EXPECT_FALSE(out.date || out.time);
    EXPECT_EQ(boxTexts(),
              (std::vector<QString>{"jikai_yoyaku_getエラー　13", "jikai_yoyaku_getエラー　3078"}));
}

// --- the readers of stored dates and times ---

TEST(StoreValues, DatesAndTimesInEveryStoredForm) {
    // A bare time reads with the date 1899-12-30, and a bare date reads with the time 00:00.
    const struct {
        QVariant stored;
        std::optional<QDate> date;
        std::optional<QTime> time;
    } cases[] = {
        {"2024-02-29", QDate(2024, 2, 29), QTime(0, 0)},
        {"2024-02-29 13:45:10", QDate(2024, 2, 29), QTime(13, 45, 10)},
        {"2024-02-29T13:45", QDate(2024, 2, 29), QTime(13, 45)},
        {"09:30", QDate(1899, 12, 30), QTime(9, 30)},
        {"09:30:15", QDate(1899, 12, 30), QTime(9, 30, 15)},
        {QDateTime(QDate(2024, 1, 2), QTime(3, 4)), QDate(2024, 1, 2), QTime(3, 4)},
        {QDate(2024, 1, 2), QDate(2024, 1, 2), QTime(0, 0)},
        {QVariant(), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const Row row({"d"}, {c.stored});
        EXPECT_EQ(DateOf(row, "d"), c.date) << c.stored.toString().toStdString();
        EXPECT_EQ(TimeOf(row, "d"), c.time) << c.stored.toString().toStdString();
    }
}

TEST(StoreValues, AValueThatIsNoDateIsATypeMismatch) {
    // An impossible day, an hour past 23, an empty string, a wrong separator and a plain number
    // all fail with 13.
    for (const QVariant& stored : {QVariant("2024-02-30"), QVariant("25:00"), QVariant(""),
                                   QVariant("2024-02-01x10:00"), QVariant(45000)}) {
        const Row row({"d"}, {stored});
        try {
            DateOf(row, "d");
            ADD_FAILURE() << stored.toString().toStdString() << " read as a date";
        } catch (const DbError& e) {
            EXPECT_EQ(e.number, 13);
        }
    }
}

// All three readers report a missing column the same way.
TEST(StoreValues, AMissingColumnIsColumnNotFound) {
    const Row row({"d"}, {"x"});
    for (const auto& read :
         std::vector<std::function<void()>>{[&] { DateOf(row, "e"); }, [&] { TimeOf(row, "e"); },
                                            [&] { NullableText(row, "e"); }}) {
        try {
            read();
            ADD_FAILURE() << "read a missing column";
        } catch (const DbError& e) {
            EXPECT_EQ(e.number, dberr::ColumnNotFound);
        }
    }
}

} // namespace
