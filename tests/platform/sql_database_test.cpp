/*
 * Tests the SQL-backed database opener against a local SQLite store file. The tests cover format
 * detection from file contents, errors carrying engine numbers, Jet files routed to ODBC, rows
 * read by bound keys, and a `Date()` that follows a fake clock. Each test opens a fresh `Database`
 * from the fixture's opener, reads the `DbError` that `errorOf` captures, and checks the store
 * directly afterwards. On Unix, further tests cover special files, file modes as seen by an
 * unprivileged account, and a process end asked for while an update waits on another connection's
 * lock.
 */
#include "db_error_of.h"
#include "fakes.h"
#include "local_store.h"
#include "platform/database.h"
#include "platform/internal/odbc_drivers.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <algorithm>
#include <gtest/gtest.h>

#ifdef Q_OS_UNIX
#include "ended_child.h"
#include "platform/process_exit.h"
#include "qt_application.h"
#include "unprivileged.h"

#include <QTemporaryDir>
#include <QTimer>
#include <clocale>
#include <fcntl.h>
#include <future>
#include <latch>
#include <sys/stat.h>
#include <thread>
#endif

namespace {

using namespace std::chrono_literals;

// `count(*)` always yields one row whatever the table holds, so this query serves tests where only
// success or the lock error matters.
const QString kQueryOfOneRow = QStringLiteral("SELECT count(*) AS n FROM devodiv_kanri_TBL");

// Members initialise in declaration order, so the store and the clock exist before the opener is
// made from the clock.
class SqlDatabaseTest : public ::testing::Test {
protected:
    // Each call opens a new `Database` on the store's file; `DateIsTodaysMidnight` relies on this
    // to see the moved clock in its second open.
    std::unique_ptr<Database> open() { return opener->openFile(store.path()); }

    // The error a call throws; number 0 when it throws none.
    LocalStore store;
    FakeClock clock;
    // The 200 ms is the lock wait that `ALockOutlastingTheWaitFailsAsLocked` checks, where at
    // least 150 ms must pass before `Locked` is reported.
    std::unique_ptr<DatabaseOpener> opener = makeSqlDatabaseOpener(clock, 200ms);
};

// An `ASSERT` failing in a void helper returns only from the helper; the calling test runs on and
// then fails on the missing file.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST_F(SqlDatabaseTest, OpensByContentNotByName) {
    const QString dir = store.frontRoot();
    // The marker words are not where a Jet file carries them (offset 4, as the Jet test writes
    // them), so this file must be refused.
    writeFile(dir + "/text.mdb", "Standard Jet DB is not at byte 0");
    writeFile(dir + "/empty.mdb", "");
    // SQLite bytes under a `.txt` name must open, so the extension plays no part in detection.
    writeFile(dir + "/sqlite.txt", store.fileBytes());

    EXPECT_EQ(errorOf([&] { opener->openFile(dir + "/text.mdb"); }).number, dberr::NotADatabase);
    EXPECT_EQ(errorOf([&] { opener->openFile(dir + "/empty.mdb"); }).number, dberr::NotADatabase);
    // A directory is refused as not a database, not reported as a missing file.
    EXPECT_EQ(errorOf([&] { opener->openFile(dir); }).number, dberr::NotADatabase);
    EXPECT_NE(opener->openFile(dir + "/sqlite.txt")->firstRow("SELECT 1 AS one", {}), std::nullopt);
}

TEST_F(SqlDatabaseTest, MissingFileIsReportedAndNeverCreated) {
    // The file lies in a subfolder; the last check shows that a failed open leaves nothing behind
    // at that path.
    const QString missing = store.frontRoot() + "/devodiv/none.mdb";
    const DbError e = errorOf([&] { opener->openFile(missing); });
    EXPECT_EQ(e.number, dberr::FileNotFound);
    EXPECT_EQ(e.description, QStringLiteral("ファイル '%1' が見つかりません。").arg(missing));
    EXPECT_FALSE(QFile::exists(missing));
}

TEST_F(SqlDatabaseTest, AccessFileNeedsAnOdbcDriver) {
    // A Jet file goes to ODBC. Without an Access driver on this machine, opening fails
    // with the driver named, never as an unknown format.
    QByteArray jet(2048, '\0');
    // 2048 zero bytes with the marker at offset 4 are detected as Jet, so the failure comes from
    // the driver step and not from format detection.
    jet.replace(4, 15, "Standard Jet DB");
    writeFile(store.frontRoot() + "/jet.mdb", jet);
    const QString path = store.frontRoot() + "/jet.mdb";
    const DbError e = errorOf([&] { opener->openFile(path); });
    EXPECT_EQ(e.number, dberr::DriverFailed);
    EXPECT_TRUE(e.description.contains("ODBC")) << e.description.toStdString();
    // Where no Access driver is registered, the failure says which is missing for which
    // file, as the integrator needs to put it right.
#ifdef Q_OS_WIN
    const QString driverNamed = QStringLiteral("'Microsoft Access Driver (*.mdb, *.accdb)'");
#else
    const QString driverNamed = QStringLiteral("'MDBTools' (libmdbodbc.so)");
#endif
    // The error number and the ODBC mention are checked on every machine; the path and driver name
    // are checked only where no installed driver matches by library or by name.
    const auto installed = installedOdbcDrivers();
    const bool accessDriverHere =
        std::any_of(installed.begin(), installed.end(), [](const auto& d) {
            return d.library.contains(QStringLiteral("libmdbodbc")) ||
                   d.name.contains(QStringLiteral("Access"));
        });
    if (!accessDriverHere) {
        EXPECT_TRUE(e.description.contains(QStringLiteral("'%1'").arg(path)))
            << e.description.toStdString();
        EXPECT_TRUE(e.description.contains(driverNamed)) << e.description.toStdString();
    }
}

TEST_F(SqlDatabaseTest, FirstRowBindsKeysInOrderAndReadsTheFirstMatch) {
    // With keys bound in order, `顧客コード = 'A1'` and `予約日 > '2024-03-08'` leave only the 03-09 row.
    // The 03-07 row shows the date filter applies, and the B2 row shows the customer filter
    // applies.
    store.exec("INSERT INTO 予約テーブル VALUES ('A1', '2024-03-09', '10:00')");
    store.exec("INSERT INTO 予約テーブル VALUES ('A1', '2024-03-07', '09:30')");
    store.exec("INSERT INTO 予約テーブル VALUES ('B2', '2024-03-06', '11:00')");

    const auto row = open()->firstRow(
        "SELECT 予約日, 予約時間 FROM 予約テーブル WHERE 顧客コード = ? AND 予約日 > ?",
        {"A1", "2024-03-08"});
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text("予約日"), "2024-03-09");
    EXPECT_EQ(row->text("予約時間"), "10:00");

    // A key that matches no row yields `nullopt`, not an error.
    EXPECT_EQ(open()->firstRow("SELECT 予約日 FROM 予約テーブル WHERE 顧客コード = ?", {"C3"}),
              std::nullopt);
}

TEST_F(SqlDatabaseTest, DateIsTodaysMidnight) {
    // The clock says 2024-03-05 09:05: a reservation today is not after Date(), tomorrow's is.
    store.exec("INSERT INTO 予約テーブル VALUES ('A1', '2024-03-05', '10:00')");
    // On 2024-03-05, `Date()` is that day's midnight: '2024-03-05' is not after it and
    // '2024-03-06' is. `DISTINCTROW` and the trailing semicolon must be accepted here as well.
    store.exec("INSERT INTO 予約テーブル VALUES ('A1', '2024-03-06', '08:00')");
    const QString query = " SELECT DISTINCTROW 予約テーブル.予約日 FROM 予約テーブル WHERE "
                          "予約テーブル.顧客コード = ? AND 予約テーブル.予約日 > Date() ORDER BY "
                          "予約テーブル.予約日;";
    const auto row = open()->firstRow(query, {"A1"});
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text("予約日"), "2024-03-06");

    // One day on, `Date()` is 2024-03-06 midnight, so neither row is after it; a new `open()` sees
    // the moved clock.
    clock.at = clock.at.addDays(1);
    EXPECT_EQ(open()->firstRow(query, {"A1"}), std::nullopt);
}

TEST_F(SqlDatabaseTest, ValuesReadAsTheSystemReadsThem) {
    // Column `n` has no declared type. `text()` must still render each stored kind plainly: the
    // real as "1.5" and the integers without a decimal point.
    store.exec("CREATE TABLE mixed (t TEXT, n, r REAL, i INTEGER, z TEXT)");
    store.exec("INSERT INTO mixed VALUES ('abc', 3, 1.5, 7, NULL)");
    const auto row = open()->firstRow("SELECT * FROM mixed", {});
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text("t"), "abc");
    EXPECT_EQ(row->text("n"), "3");
    EXPECT_EQ(row->text("r"), "1.5");
    EXPECT_EQ(row->text("i"), "7");
    EXPECT_TRUE(row->isNull("z"));
    EXPECT_FALSE(row->isNull("i"));
    // Reading a NULL as text throws, and so does naming a column the row lacks; `has()` answers
    // the same question without throwing.
    EXPECT_EQ(errorOf([&] { row->text("z"); }).number, dberr::InvalidUseOfNull);
    EXPECT_EQ(errorOf([&] { row->value("missing"); }).number, dberr::ColumnNotFound);
    EXPECT_FALSE(row->has("missing"));
}

TEST_F(SqlDatabaseTest, ColumnNamesMatchWhateverTheWidthOfTheirDigits) {
    // The columns are named with ASCII digits while the query writes full-width ones; a lookup by
    // either form must find the same column.
    store.exec(
        "INSERT INTO 顧客マスタ (顧客コード, その他1, 来店履歴1) VALUES ('A1', 'x', '2024-01-02')");
    const auto row = open()->firstRow(
        "SELECT その他１, 顧客マスタ.来店履歴１ FROM 顧客マスタ WHERE 顧客コード = ?", {"A1"});
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text("その他1"), "x");
    EXPECT_EQ(row->text("その他１"), "x");
    EXPECT_EQ(row->text("来店履歴1"), "2024-01-02");
    // Treating both digit widths alike must not let a different number match, so `その他2` stays
    // absent.
    EXPECT_FALSE(row->has("その他2"));
}

TEST_F(SqlDatabaseTest, FailuresCarryTheEngineNumbers) {
    // Each query is paired with the number it must raise; the malformed statement is expected as
    // `DriverFailed`.
    const struct {
        const char* query;
        int number;
    } cases[] = {
        {"SELECT * FROM 無いテーブル", dberr::TableNotFound},
        {"SELECT 無い列 FROM 顧客マスタ", dberr::ColumnNotFound},
        {"SELECT FROM WHERE", dberr::DriverFailed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorOf([&] { open()->firstRow(c.query, {}); }).number, c.number) << c.query;

    // Besides the number, the description must quote the missing table's name.
    const DbError noTable = errorOf([&] { open()->firstRow("SELECT * FROM 無いテーブル", {}); });
    EXPECT_TRUE(noTable.description.contains("'無いテーブル'"))
        << noTable.description.toStdString();
}

TEST_F(SqlDatabaseTest, ALockOutlastingTheWaitFailsAsLocked) {
    const QString holder = "lock-holder";
    {
        // A separate Qt connection on the same file holds an exclusive transaction, so the
        // opener's read cannot get its lock.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", holder);
        db.setDatabaseName(store.path());
        ASSERT_TRUE(db.open());
        QSqlQuery(db).exec("BEGIN EXCLUSIVE");

        QElapsedTimer waited;
        waited.start();
        const DbError e = errorOf([&] { open()->firstRow(kQueryOfOneRow, {}); });
        EXPECT_EQ(e.number, dberr::Locked);
        EXPECT_GE(waited.elapsed(), 150); // it waited for the front system first
        QSqlQuery(db).exec("ROLLBACK");
    }
    // `removeDatabase` runs after the block closes, once no `QSqlDatabase` object still refers to
    // the connection.
    QSqlDatabase::removeDatabase(holder);
    // With the lock released, the same query succeeds, which `errorOf` shows as number 0.
    EXPECT_EQ(errorOf([&] { open()->firstRow(kQueryOfOneRow, {}); }).number, 0);
}

TEST_F(SqlDatabaseTest, ConnectionsCloseWithTheirObject) {
    // The `Database` adds one named connection while it lives and must remove it when destroyed,
    // leaving the list exactly as before.
    const auto before = QSqlDatabase::connectionNames();
    {
        auto db = open();
        db->firstRow(kQueryOfOneRow, {});
        EXPECT_EQ(QSqlDatabase::connectionNames().size(), before.size() + 1);
    }
    EXPECT_EQ(QSqlDatabase::connectionNames(), before);
}

TEST_F(SqlDatabaseTest, UpdateFirstRowChangesOnlyTheFirstRow) {
    store.exec(
        "INSERT INTO devodiv_kanri_TBL (patern, messege_1, messege_2) VALUES ('Z', 'm1', 'm2')");
    store.exec(
        "INSERT INTO devodiv_kanri_TBL (patern, messege_1, messege_2) VALUES ('Y', 'n1', 'n2')");

    // `QVariant()` writes NULL. Only the Z row, inserted first, may change; the Y row must keep
    // 'n1' and 'n2'.
    EXPECT_TRUE(open()->updateFirstRow("devodiv_kanri_TBL",
                                       {{"messege_1", QVariant()}, {"messege_2", "new"}}));

    EXPECT_EQ(store.value("SELECT count(*) FROM devodiv_kanri_TBL WHERE patern = 'Z' AND messege_1 "
                          "IS NULL AND messege_2 = 'new'"),
              1);
    EXPECT_EQ(store.value("SELECT count(*) FROM devodiv_kanri_TBL WHERE patern = 'Y' AND messege_1 "
                          "= 'n1' AND messege_2 = 'n2'"),
              1);
}

TEST_F(SqlDatabaseTest, UpdateFirstRowOfAnEmptyTableChangesNothing) {
    // On an empty table the call returns false and adds no row. A column that does not exist still
    // raises `ColumnNotFound`, though there is no row to change.
    EXPECT_FALSE(open()->updateFirstRow("devodiv_kanri_TBL", {{"messege_1", QVariant()}}));
    EXPECT_EQ(store.value("SELECT count(*) FROM devodiv_kanri_TBL"), 0);
    EXPECT_EQ(errorOf([&] {
                  open()->updateFirstRow("devodiv_kanri_TBL", {{"無い列", 1}});
              }).number,
              dberr::ColumnNotFound);
}

#ifdef Q_OS_UNIX

// What may stand in the place of a store is told without opening it, and what this account
// may not open is refused for that, naming the file; the front system's file is never left
// half-written by the end of the process.
class StoreFileTest : public SqlDatabaseTest {};

TEST_F(StoreFileTest, ASpecialFileIsRefusedWithoutWaitingOnIt) {
    const QString dir = store.frontRoot();
    const QString fifo = dir + "/fifo.mdb";
    // A FIFO makes a plain open block until a writer appears, and the link leads to a character
    // device. These two and the folder itself must each be refused by file type.
    ASSERT_EQ(::mkfifo(qPrintable(fifo), 0600), 0);
    const QString device = dir + "/device.mdb";
    ASSERT_TRUE(QFile::link("/dev/null", device));
    for (const QString& path : {fifo, device, dir}) {
        // The open runs on another thread so that a hang shows as the 5 s timeout instead of
        // stalling the whole test.
        auto refused = std::async(std::launch::async,
                                  [&] { return errorOf([&] { opener->openFile(path); }); });
        if (refused.wait_for(5s) != std::future_status::ready) {
            ADD_FAILURE() << "the open waits on " << path.toStdString();
            // A writer that comes and goes lets the waiting open go on.
            ::close(::open(qPrintable(fifo), O_WRONLY | O_NONBLOCK));
        }
        // `get()` returns once the open has come back, whether or not a writer had to release it.
        const DbError e = refused.get();
        EXPECT_EQ(e.number, dberr::NotADatabase) << path.toStdString();
        EXPECT_TRUE(e.description.contains(path)) << e.description.toStdString();
    }
}

TEST_F(StoreFileTest, AFileThisAccountMayNotReadAndWriteIsRefusedForThat) {
    // A folder of its own that the account "nobody" may enter, as the front folder is.
    QTemporaryDir front;
    // Owner rwx plus other r-x lets the other account enter and read the folder but not create
    // files in it.
    ASSERT_TRUE(QFile::setPermissions(front.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                        QFile::ExeOwner | QFile::ReadOther |
                                                        QFile::ExeOther));
    const auto withMode = [&](const QString& name, QFile::Permissions mode) {
        const QString path = front.filePath(name);
        // Each case file holds a valid store's bytes, so only its mode can make the open fail.
        writeFile(path, store.fileBytes());
        EXPECT_TRUE(QFile::setPermissions(path, mode));
        return path;
    };
    const QFile::Permissions everyone =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther;
    // How the open ended in the child: 0 opened, 1 refused as the account's rights, naming
    // the file and the system's reason; 2 anything else.
    const struct {
        const char* name;
        QFile::Permissions mode;
        int outcome;
    } cases[] = {
        {"unreadable", {}, 1},
        {"read-only", QFile::ReadOwner | QFile::ReadOther, 1},
        {"readable and writable", everyone, 0},
    };
    for (const auto& c : cases) {
        const QString path = withMode(QString::fromUtf8(c.name) + ".mdb", c.mode);
        // The open is tried under another account, where the "other" permission bits apply, so the
        // mode set above decides the result.
        const std::optional<int> outcome = RunUnprivileged([&] {
            const DbError e = errorOf([&] { opener->openFile(path); });
            if (e.number == 0)
                return 0;
            // Refused means `CannotOpenFile` with the quoted path and the system's reason text;
            // any other error number counts as outcome 2.
            const bool named = e.number == dberr::CannotOpenFile &&
                               e.description.contains("'" + path + "'") &&
                               e.description.contains("Permission denied");
            return named ? 1 : 2;
        });
        EXPECT_EQ(outcome, c.outcome) << c.name;
    }
}

// The front system holding the file locked for a while, on a thread of its own (a connection
// stays on the thread that made it); the latch opens once the lock is held.
void HoldLocked(const QString& path, std::chrono::milliseconds hold, std::latch& locked) {
    // The thread copies `path` and `hold` but takes the latch by reference. The caller's
    // `locked.wait()` keeps the latch alive until `count_down`, the last use of the latch.
    std::thread([&locked, path, hold] {
        const QString name = "front-system";
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
            db.setDatabaseName(path);
            db.open();
            QSqlQuery(db).exec("BEGIN EXCLUSIVE");
            // Counting down only after `BEGIN EXCLUSIVE` means the caller's update starts against
            // a lock that is already held.
            locked.count_down();
            std::this_thread::sleep_for(hold);
            QSqlQuery(db).exec("ROLLBACK");
        }
        // The connection is removed on the thread that added it, after `db` has left scope.
        QSqlDatabase::removeDatabase(name);
    }).detach();
}

void EndAsCancelled(int pipe) {
    // The cleanup writes 'E' to the pipe as the process ends, so the parent sees that registered
    // cleanups ran; the test expects exactly "E".
    process::addCleanup([pipe] { Mark(pipe, 'E'); });
    process::end(process::ExitCancelled);
}

TEST_F(StoreFileTest, AnEndAskedForDuringAnUpdateComesAfterIt) {
    // The driver reads the connection text in the locale's codeset.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    // The second case's `QTimer` needs a Qt application whose event loop turns.
    EnsureQtApplication();
    store.exec("INSERT INTO devodiv_kanri_TBL (patern, messege_1) VALUES ('Z', 'm1')");
    const QString path = store.path();
    // Each update waits for the front system's lock while the end is asked for, as the
    // cancel button or the terminate request asks for it.
    const struct {
        const char* name;
        std::function<std::unique_ptr<Database>()> open;
        std::function<void(int pipe)> askForEnd;
    } cases[] = {
        {"the local store, written on the caller's thread; the end from another thread",
         [&] { return makeSqlDatabaseOpener(clock, 5s)->openFile(path); },
         [](int pipe) {
             std::thread([pipe] {
                 std::this_thread::sleep_for(50ms);
                 EndAsCancelled(pipe);
             }).detach();
         }},
        {"a file behind ODBC, written on its connection's thread; the end from the caller's "
         "event loop, which turns while the caller waits",
         [&] { return opener->openConnection("DRIVER=SQLite3;Database=" + path); },
         [](int pipe) { QTimer::singleShot(50ms, [pipe] { EndAsCancelled(pipe); }); }},
    };
    for (const auto& c : cases) {
        // `messege_1` is reset before each case, so the NULL count afterwards tells whether this
        // case's update landed.
        store.exec("UPDATE devodiv_kanri_TBL SET messege_1 = 'm1'");
        const EndedChild ended = RunEndingChild(
            [&c, &path](int pipe) {
                const std::unique_ptr<Database> db = c.open();
                std::latch locked(1);
                // The lock is held for 300 ms and the end is asked for after 50 ms, so the end
                // arrives while the update waits.
                HoldLocked(path, 300ms, locked);
                locked.wait();
                c.askForEnd(pipe);
                db->updateFirstRow("devodiv_kanri_TBL", {{"messege_1", QVariant()}});
                // The end, never the case's own return, ends this process.
                for (;;)
                    std::this_thread::sleep_for(1h);
            },
            10s);
        // The child must end with `ExitCancelled` and only after the update: exactly one NULL row
        // shows the write completed before the process ended.
        EXPECT_EQ(ended.status, process::ExitCancelled) << c.name;
        EXPECT_EQ(ended.written, "E") << c.name;
        EXPECT_EQ(
            store.value("SELECT count(*) FROM devodiv_kanri_TBL WHERE messege_1 IS NULL").toInt(),
            1)
            << c.name;
    }
}

#endif

} // namespace
