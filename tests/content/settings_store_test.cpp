/*
 * Checks the settings readers and keyed lookups against a LocalStore and a FakePlatform.
 * SettingsLoad copies pattern, names and factor into CardContent and shows or hides the fake
 * view's cancel button. PaternGet, PaternRead, ComPortGet, ReadData1Get and LocalMemberNoGet each
 * read one value, MessegeClear empties the first row's messages, and the keyed lookups find a
 * value by its code. Failures come back as DbError with a dberr number, which errorOf turns into
 * an int so expected failures fit in case tables. Many cases build their own LocalStore so each
 * starts from a fresh file; the connection tests show each call finds the store afresh.
 */
#include "content/settings_store.h"

#include "fakes.h"
#include "local_store.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

class SettingsStoreTest : public ::testing::Test {
protected:
    // The error a call throws; number 0 when it throws none.
    template <class Call> static int errorOf(Call call) {
        try {
            call();
        } catch (const DbError& e) {
            return e.number;
        }
        return 0;
    }

    void settingsRow(const QString& columns, const QVariantList& values) {
        // One mark per value, e.g. three values give "?,?,?"; columns must name the same number of
        // columns and is pasted into the SQL text.
        const QString marks = QStringList(values.size(), QStringLiteral("?")).join(u',');
        store.exec(
            QStringLiteral("INSERT INTO devodiv_kanri_TBL (%1) VALUES (%2)").arg(columns, marks),
            values);
    }

    LocalStore store;
    FakePlatform fake;
    // Declared after store and fake, which it is built from.
    Platform p = fake.platform(store.frontRoot());
    CardContent state;
};

// --- SettingsLoad ---

TEST_F(SettingsStoreTest, SettingsLoadReadsTheFirstRow) {
    settingsRow("patern, konkai_name, ruikei_name, keisu", {"E", "今回", "累計", 1.5});
    // A second row with other values, so the check proves only the first row is read.
    settingsRow("patern, konkai_name, ruikei_name, keisu", {"F", "x", "y", 9});
    SettingsLoad(state, p);
    EXPECT_EQ(state.LayoutPattern, "E");
    EXPECT_EQ(state.KonkaiName, "今回");
    EXPECT_EQ(state.RuikeiName, "累計");
    EXPECT_EQ(state.Keisu, 1.5);
    // Any pattern but U leaves the cancel button shown.
    EXPECT_TRUE(fake.view.cancelShown);
}

TEST_F(SettingsStoreTest, SettingsLoadFallsBackColumnByColumn) {
    const struct {
        const char* what;
        const char* insert;
        QString pattern;
        QString konkai;
        double keisu;
    } cases[] = {
        {"all Null", "INSERT INTO devodiv_kanri_TBL (com_port) VALUES ('1')", "A", "", 0},
        {"numbers stored where text is read",
         "INSERT INTO devodiv_kanri_TBL (patern, konkai_name) VALUES (5, 10)", "5", "10", 0},
        {"factor stored as text", "INSERT INTO devodiv_kanri_TBL (keisu) VALUES (' 2.5 ')", "A", "",
         2.5},
        {"factor that is no number is kept", "INSERT INTO devodiv_kanri_TBL (keisu) VALUES ('abc')",
         "A", "", 7},
    };
    for (const auto& c : cases) {
        LocalStore own;
        own.exec(c.insert);
        CardContent s;
        // Non-default starting values so the check can tell an overwritten field from one left
        // alone.
        s.Keisu = 7;
        s.KonkaiName = "before";
        Platform op = fake.platform(own.frontRoot());
        SettingsLoad(s, op);
        EXPECT_EQ(s.LayoutPattern, c.pattern) << c.what;
        EXPECT_EQ(s.KonkaiName, c.konkai) << c.what;
        EXPECT_EQ(s.Keisu, c.keisu) << c.what;
    }
}

TEST_F(SettingsStoreTest, SettingsLoadWithMissingColumnsUsesTheDefaults) {
    // A missing column counts as Null: pattern "A" and factor 0 though 7 was there, while a
    // present column is still read.
    store.exec("ALTER TABLE devodiv_kanri_TBL DROP COLUMN keisu");
    store.exec("ALTER TABLE devodiv_kanri_TBL DROP COLUMN patern");
    settingsRow("konkai_name", {"今回"});
    state.Keisu = 7;
    SettingsLoad(state, p);
    EXPECT_EQ(state.LayoutPattern, "A");
    EXPECT_EQ(state.Keisu, 0);
    EXPECT_EQ(state.KonkaiName, "今回");
}

TEST_F(SettingsStoreTest, PatternUHidesTheCancelButton) {
    settingsRow("patern", {"U"});
    SettingsLoad(state, p);
    EXPECT_EQ(state.LayoutPattern, "U");
    // Pattern U hides the cancel button.
    EXPECT_FALSE(fake.view.cancelShown);
}

// A store without a row leaves the settings as they were; one that cannot be read too, and
// says why, for the jobs whose card depends on the settings.
TEST_F(SettingsStoreTest, SettingsLoadWithoutARowChangesNothing) {
    enum class Store { EmptyTable, MissingTable, MissingFile };
    const std::pair<Store, int> cases[] = {{Store::EmptyTable, 0},
                                           {Store::MissingTable, dberr::TableNotFound},
                                           {Store::MissingFile, dberr::FileNotFound}};
    for (const auto& [kind, failure] : cases) {
        // Only MissingFile builds the store without a file.
        LocalStore own(kind != Store::MissingFile);
        if (kind == Store::MissingTable)
            own.exec("DROP TABLE devodiv_kanri_TBL");
        CardContent s;
        s.LayoutPattern = "Q";
        s.KonkaiName = "k";
        s.RuikeiName = "r";
        s.Keisu = 3;
        Platform op = fake.platform(own.frontRoot());
        // Failures are returned rather than thrown; an empty table returns nothing, counted as 0
        // here.
        const std::optional<DbError> loaded = SettingsLoad(s, op);
        EXPECT_EQ(loaded ? loaded->number : 0, failure) << int(kind);
        EXPECT_EQ(s.LayoutPattern, "Q") << int(kind);
        EXPECT_EQ(s.KonkaiName, "k") << int(kind);
        EXPECT_EQ(s.RuikeiName, "r") << int(kind);
        EXPECT_EQ(s.Keisu, 3) << int(kind);
        // Loading must not create a store file that was missing.
        EXPECT_EQ(QFile::exists(own.path()), kind != Store::MissingFile) << int(kind);
    }
    EXPECT_TRUE(fake.view.boxes.empty());
}

// --- PaternGet ---

// Start-up's choice of the read job takes any failure as "A"; the read's store step, which
// would store the JIS codes of an E..Y card as its name, gets the failure instead.
TEST_F(SettingsStoreTest, PaternGetFallsBackToAWherePaternReadFails) {
    const struct {
        const char* what;
        const char* prepare;
        QString expected;
        int failure; // of PaternRead; 0 when it gives the expected pattern too
        // A statement run after prepare; the last case drops the column and then inserts a row.
        const char* then = nullptr;
    } cases[] = {
        {"a pattern", "INSERT INTO devodiv_kanri_TBL (patern) VALUES ('E')", "E", 0},
        {"Null pattern", "INSERT INTO devodiv_kanri_TBL (com_port) VALUES ('1')", "", 0},
        {"number stored", "INSERT INTO devodiv_kanri_TBL (patern) VALUES (5)", "5", 0},
        {"no row", "DELETE FROM devodiv_kanri_TBL", "A", 0},
        {"missing table", "DROP TABLE devodiv_kanri_TBL", "A", dberr::TableNotFound},
        {"no row and no column", "ALTER TABLE devodiv_kanri_TBL DROP COLUMN patern", "A", 0},
        {"missing column", "ALTER TABLE devodiv_kanri_TBL DROP COLUMN patern", "A",
         dberr::ColumnNotFound, "INSERT INTO devodiv_kanri_TBL (com_port) VALUES ('1')"},
    };
    for (const auto& c : cases) {
        LocalStore own;
        own.exec(c.prepare);
        if (c.then)
            own.exec(c.then);
        Platform op = fake.platform(own.frontRoot());
        EXPECT_EQ(PaternGet(op), c.expected) << c.what;
        // When PaternRead throws, the inner comparison is never reached and only the failure
        // number is checked.
        EXPECT_EQ(errorOf([&] { EXPECT_EQ(PaternRead(op), c.expected) << c.what; }), c.failure)
            << c.what;
    }
    LocalStore none(false);
    Platform op = fake.platform(none.frontRoot());
    // Without a file PaternGet still gives "A", while PaternRead fails.
    EXPECT_EQ(PaternGet(op), "A") << "missing file";
    EXPECT_EQ(errorOf([&] { PaternRead(op); }), dberr::FileNotFound) << "missing file";
}

// --- ComPortGet and ReadData1Get: single columns that pass failures on ---

TEST_F(SettingsStoreTest, SingleColumnReadsPassFailuresOn) {
    const struct {
        const char* column;
        // Both readers take only the platform, so one table of function pointers drives the same
        // cases.
        QString (*read)(Platform&);
    } readers[] = {{"com_port", ComPortGet}, {"read_data1", ReadData1Get}};
    for (const auto& r : readers) {
        const QString column = r.column;
        const auto run = [&](LocalStore& own) {
            Platform op = fake.platform(own.frontRoot());
            return r.read(op);
        };
        LocalStore text;
        text.exec(
            QStringLiteral("INSERT INTO devodiv_kanri_TBL (%1) VALUES ('3'), ('4')").arg(column));
        EXPECT_EQ(run(text), "3") << r.column << ": first of two rows";

        LocalStore blanks;
        blanks.exec(
            QStringLiteral("INSERT INTO devodiv_kanri_TBL (%1) VALUES (' 3 ')").arg(column));
        // ComPortGet strips the blanks, ReadData1Get keeps them.
        EXPECT_EQ(run(blanks), r.read == ComPortGet ? "3" : " 3 ") << r.column << ": blanks";

        LocalStore number;
        number.exec(QStringLiteral("ALTER TABLE devodiv_kanri_TBL DROP COLUMN %1").arg(column));
        // The column is re-added as INTEGER so that a number, not text, is stored.
        number.exec(
            QStringLiteral("ALTER TABLE devodiv_kanri_TBL ADD COLUMN %1 INTEGER").arg(column));
        number.exec(QStringLiteral("INSERT INTO devodiv_kanri_TBL (%1) VALUES (7)").arg(column));
        EXPECT_EQ(run(number), "7") << r.column << ": number stored";

        LocalStore empty;
        // No row gives "" without failing.
        EXPECT_EQ(run(empty), "") << r.column << ": no row";

        LocalStore null;
        null.exec("INSERT INTO devodiv_kanri_TBL (patern) VALUES ('A')");
        // A row whose column is Null fails with InvalidUseOfNull rather than giving "".
        EXPECT_EQ(errorOf([&] { run(null); }), dberr::InvalidUseOfNull) << r.column;

        LocalStore noTable;
        noTable.exec("DROP TABLE devodiv_kanri_TBL");
        EXPECT_EQ(errorOf([&] { run(noTable); }), dberr::TableNotFound) << r.column;

        LocalStore noFile(false);
        EXPECT_EQ(errorOf([&] { run(noFile); }), dberr::FileNotFound) << r.column;
        // Reading must not create the missing file.
        EXPECT_FALSE(QFile::exists(noFile.path())) << r.column;
    }
}

// --- MessegeClear ---

TEST_F(SettingsStoreTest, MessegeClearEmptiesTheFirstRowsMessagesOnly) {
    settingsRow("patern, messege_1, messege_2, messege_3, messege_4, messege_5",
                {"Z", "a", "b", "c", "d", "e"});
    settingsRow("patern, messege_1, messege_5", {"Y", "keep", "keep"});
    MessegeClear(p);
    EXPECT_EQ(
        store.value("SELECT count(*) FROM devodiv_kanri_TBL WHERE patern = 'Z' AND "
                    "coalesce(messege_1, messege_2, messege_3, messege_4, messege_5) IS NULL"),
        1);
    EXPECT_EQ(
        store.value("SELECT messege_1 || messege_5 FROM devodiv_kanri_TBL WHERE patern = 'Y'"),
        "keepkeep");
}

TEST_F(SettingsStoreTest, MessegeClearWithoutARowDoesNothingAndMissingFileFails) {
    // An empty table is neither an error nor a reason to insert a row.
    EXPECT_EQ(errorOf([&] { MessegeClear(p); }), 0);
    EXPECT_EQ(store.value("SELECT count(*) FROM devodiv_kanri_TBL"), 0);

    LocalStore none(false);
    Platform op = fake.platform(none.frontRoot());
    EXPECT_EQ(errorOf([&] { MessegeClear(op); }), dberr::FileNotFound);
}

// --- The run's connection to the store ---

// A store that could not be opened is looked for again at the next step, not taken as gone
// for the rest of the run.
TEST_F(SettingsStoreTest, AStoreThatCouldNotBeOpenedIsTriedAgainAtTheNextStep) {
    const LocalStore notYet(false);
    Platform op = fake.platform(notYet.frontRoot());
    EXPECT_EQ(errorOf([&] { PaternRead(op); }), dberr::FileNotFound);

    // A store made later at the same front root; the same Platform must find it, so a failed open
    // is not remembered.
    const LocalStore made(notYet.frontRoot());
    made.exec("INSERT INTO devodiv_kanri_TBL (patern) VALUES ('E')");
    EXPECT_EQ(PaternRead(op), "E");
}

// Between the steps of a job the connection holds nothing open: the front system can write
// the settings row (its write would wait for a reader still inside the table, then fail),
// and the next step reads what it wrote.
TEST_F(SettingsStoreTest, BetweenStepsTheFrontSystemWritesAndTheNextStepReadsIt) {
    settingsRow("patern", {"E"});
    settingsRow("patern", {"F"});
    // Two rows, so the first-row rule holds across repeated reads too.
    EXPECT_EQ(PaternRead(p), "E");

    store.exec("UPDATE devodiv_kanri_TBL SET patern = 'G'");
    EXPECT_EQ(PaternRead(p), "G");
    // MessegeClear between the reads must also leave nothing open, or the update that follows
    // could not go through.
    MessegeClear(p);
    store.exec("UPDATE devodiv_kanri_TBL SET patern = 'H'");
    EXPECT_EQ(PaternRead(p), "H");
}

// --- LocalMemberNoGet ---

TEST_F(SettingsStoreTest, LocalMemberNoGet) {
    EXPECT_EQ(LocalMemberNoGet(p), "") << "no row";
    // The member number is the first column; Null there gives "", not a failure.
    store.exec("INSERT INTO 管理テーブル VALUES (NULL, '03-1111')");
    EXPECT_EQ(LocalMemberNoGet(p), "") << "Null";
    store.exec("DELETE FROM 管理テーブル");
    store.exec("INSERT INTO 管理テーブル VALUES ('0000012345', NULL), ('999', NULL)");
    EXPECT_EQ(LocalMemberNoGet(p), "0000012345") << "first of two rows";
    store.exec("DROP TABLE 管理テーブル");
    // Unlike StorePhoneGet on this same table, a missing table fails here.
    EXPECT_EQ(errorOf([&] { LocalMemberNoGet(p); }), dberr::TableNotFound);
}

// --- Keyed lookups ---

using Lookup = QString (*)(Platform&, const QString&);

struct KeyedLookup {
    const char* name;
    Lookup lookup;
    // The table this lookup reads, dropped in turn by the failure test.
    const char* table;
};

const KeyedLookup kKeyedLookups[] = {
    {"Other1Get", Other1Get, "顧客マスタ"},
    {"MemberClassNameGet", MemberClassNameGet, "会員区分マスタ"},
    {"StoreNameGet", StoreNameGet, "他店舗マスタ"},
    {"StaffNameGet", StaffNameGet, "従業者マスタ"},
    {"StorePhoneGet", StorePhoneGet, "管理テーブル"},
};

class KeyedLookupTest : public SettingsStoreTest {
protected:
    void SetUp() override {
        // The rows give Nulls, numbers in text columns and a key with a doubled quote, and the
        // last table repeats one key with two phone numbers so the first match can be told apart.
        store.exec(
            "INSERT INTO 顧客マスタ (顧客コード, その他1) VALUES ('C1', 'VIP'), ('C2', NULL), "
            "('O''Brien', 'quoted'), ('C3', 42)");
        store.exec("INSERT INTO 会員区分マスタ VALUES ('01', 'ゴールド'), ('02', NULL)");
        store.exec(
            "INSERT INTO 他店舗マスタ VALUES ('0000000001', '駅前店'), ('0000000002', NULL)");
        store.exec("INSERT INTO 従業者マスタ VALUES ('S1', '山田'), ('S2', NULL), ('S3', 123)");
        store.exec(
            "INSERT INTO 管理テーブル VALUES ('0000000001', '03-1234'), ('0000000002', NULL), "
            "('0000000001', '06-9999')");
    }
};

TEST_F(KeyedLookupTest, FindTheFirstMatchingRowsValue) {
    const struct {
        Lookup lookup;
        QString key;
        QString expected;
    } cases[] = {
        {Other1Get, "C1", "VIP"}, // asked as その他１, read as その他1
        {Other1Get, "C2", ""},
        {Other1Get, "C3", "42"},
        {Other1Get, "O'Brien", "quoted"},
        {Other1Get, "none", ""},
        {MemberClassNameGet, "01", "ゴールド"},
        {MemberClassNameGet, "02", ""},
        {MemberClassNameGet, "1", ""},
        {StoreNameGet, "0000000001", "駅前店"},
        {StoreNameGet, "0000000002", "0000000002"}, // a store without a name: its number
        {StoreNameGet, "0000000003", ""},
        {StaffNameGet, "S1", "山田"},
        {StaffNameGet, "S2", ""},
        {StaffNameGet, "S3", "123"},
        {StaffNameGet, "", ""},
        {StorePhoneGet, "0000000001", "03-1234"},
        {StorePhoneGet, "0000000002", ""},
        {StorePhoneGet, "0000000003", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.lookup(p, c.key), c.expected) << c.key.toStdString();
}

TEST_F(KeyedLookupTest, CodesStoredAsNumbersMatchTheirText) {
    store.exec("DROP TABLE 従業者マスタ");
    // Code and name typed INTEGER: the key text "12" still finds 12 and the name 345 comes back as
    // "345".
    store.exec("CREATE TABLE 従業者マスタ (従業者コード INTEGER, 従業者名 INTEGER)");
    store.exec("INSERT INTO 従業者マスタ VALUES (12, 345)");
    EXPECT_EQ(StaffNameGet(p, "12"), "345");
}

TEST_F(KeyedLookupTest, KeysAreNeverPartOfTheQuery) {
    const QByteArray before = store.fileBytes();
    // Keys that would change a query if pasted into its text, and a lone "?"; each must match
    // nothing and leave the file's bytes unchanged, so no statement other than the lookup ran.
    const QString keys[] = {"' OR '1'='1", "x'; DROP TABLE 顧客マスタ; --", "0000000001' --", "?"};
    for (const auto& l : kKeyedLookups)
        for (const QString& key : keys)
            EXPECT_EQ(l.lookup(p, key), "") << l.name << " " << key.toStdString();
    EXPECT_EQ(store.fileBytes(), before);
}

// Only a store without the management table prints no telephone number; a store that cannot
// be read fails every lookup, so the card is not printed without its number.
TEST_F(KeyedLookupTest, FailuresPassOnExceptAMissingPhoneTable) {
    for (const auto& l : kKeyedLookups) {
        // Tables are dropped one after another and never restored, each just before its own lookup
        // is called.
        store.exec(QStringLiteral("DROP TABLE %1").arg(l.table));
        const int expected = l.lookup == StorePhoneGet ? 0 : dberr::TableNotFound;
        EXPECT_EQ(errorOf([&] { l.lookup(p, "C1"); }), expected) << l.name;
    }
    LocalStore none(false);
    Platform op = fake.platform(none.frontRoot());
    for (const auto& l : kKeyedLookups)
        EXPECT_EQ(errorOf([&] { l.lookup(op, "C1"); }), dberr::FileNotFound) << l.name;
    EXPECT_TRUE(fake.view.boxes.empty());
}

TEST_F(KeyedLookupTest, AMissingColumnFails) {
    store.exec("ALTER TABLE 顧客マスタ DROP COLUMN その他1");
    // Dropping the value column makes the lookup fail even though the key column is still there.
    EXPECT_EQ(errorOf([&] { Other1Get(p, "C1"); }), dberr::ColumnNotFound);
}

} // namespace
