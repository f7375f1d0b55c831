/*
 * Tests the database layer against a SQLite file reached through the SQLite ODBC driver, which
 * stands in for a server. It also tests login failures against a loopback port, the getdate()
 * rewrite and the bracing of connection-string values. The fixture writes a table with Japanese
 * column names through Qt's QSQLITE driver. The opener, built on a FakeClock, then opens that file
 * either by ODBC connection string or as a file. Query text is rewritten against the clock, so
 * moving the clock changes which rows match.
 */
#include "db_error_of.h"
#include "fakes.h"
#include "platform/database.h"
#include "platform/internal/jet_sql.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <clocale>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// A SQLite file standing in for a SQL Server, reached through the SQLite ODBC driver.
class OdbcConnectionTest : public ::testing::Test {
protected:
    // The table is written afresh for each test into its own temporary folder, so no test sees
    // another's changes.
    void SetUp() override {
        // The driver manager hands the ANSI driver its texts in the locale's codeset.
        std::setlocale(LC_CTYPE, "C.UTF-8");
        const QString name = QStringLiteral("odbc-fixture");
        {
            // The handle is scoped so it is destroyed before removeDatabase. Qt warns when a named
            // connection is removed while a handle to it still exists.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path());
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            // Both rows belong to customer A1, one on the clock's day and one on the day after.
            // The second row holds the text 'getdate()' as data, to show that literals are not
            // rewritten.
            for (const char* statement :
                 {"CREATE TABLE 予約テーブル (顧客コード TEXT, 予約日 TEXT, 予約時間 TEXT, その他1 "
                  "TEXT)",
                  "INSERT INTO 予約テーブル VALUES ('A1', '2024-03-05', '10:00', 'today')",
                  "INSERT INTO 予約テーブル VALUES ('A1', '2024-03-06', '08:00', 'getdate()')"})
                ASSERT_TRUE(q.exec(QString::fromUtf8(statement)));
        }
        QSqlDatabase::removeDatabase(name);
    }

    QString path() const { return dir.path() + QStringLiteral("/sv-ondrelSQL.sqlite"); }
    std::unique_ptr<Database> open() {
        return opener->openConnection(QStringLiteral("DRIVER=SQLite3;Database=") + path());
    }

    QTemporaryDir dir;
    FakeClock clock; // 2024-03-05 09:05:07
    // The silent-server test below makes its opener with these same durations and expects the
    // failure no sooner than 900 ms.
    std::unique_ptr<DatabaseOpener> opener = makeSqlDatabaseOpener(clock, 200ms, 1s);
};

// With the clock at 2024-03-05 09:05:07, '2024-03-05' is a prefix of the timestamp and so sorts
// below it, which leaves only the 2024-03-06 row. The full-width その他１ in the query is narrowed to
// match the column その他1.
TEST_F(OdbcConnectionTest, ServerQueriesRunOnTheStandIn) {
    const auto db = open();
    const QString query =
        QStringLiteral(" SELECT DISTINCT 予約テーブル.予約日, 予約テーブル.予約時間, その他１ FROM "
                       "予約テーブル WHERE 予約テーブル.顧客コード = ? AND 予約テーブル.予約日 > "
                       "getdate() ORDER BY 予約テーブル.予約日, 予約テーブル.予約時間");
    const auto row = db->firstRow(query, {"A1"});
    ASSERT_TRUE(row);
    // Read by the Japanese names, which the driver hands back with stray bytes.
    EXPECT_EQ(row->text("予約日"), "2024-03-06");
    EXPECT_EQ(row->text("予約時間"), "08:00");
    EXPECT_EQ(row->text("その他1"), "getdate()");

    // The quoted 'getdate()' stays a literal, so it matches the row that holds that text.
    EXPECT_TRUE(db->firstRow("SELECT 予約日 FROM 予約テーブル WHERE その他1 = 'getdate()'", {}));
    // A day later the clock reads 2024-03-06 09:05:07, which is above '2024-03-06', so no row is
    // left.
    clock.at = clock.at.addDays(1);
    EXPECT_EQ(db->firstRow(query, {"A1"}), std::nullopt);
}

// Names with full-width digits are matched after narrowing, on both kinds of handle. A missing
// table answers false rather than failing.
TEST_F(OdbcConnectionTest, ColumnsAreFoundByTheSchema) {
    const auto db = open();
    EXPECT_TRUE(db->hasColumn("予約テーブル", "予約日"));
    EXPECT_TRUE(db->hasColumn("予約テーブル", "その他１"));
    EXPECT_FALSE(db->hasColumn("予約テーブル", "緊急停止"));
    EXPECT_FALSE(db->hasColumn("無いテーブル", "予約日"));

    const auto file = opener->openFile(path());
    EXPECT_TRUE(file->hasColumn("予約テーブル", "その他１"));
    EXPECT_TRUE(file->hasColumn("予約テーブル", "予約日"));
    EXPECT_FALSE(file->hasColumn("予約テーブル", "その他2"));
    EXPECT_FALSE(file->hasColumn("無いテーブル", "予約日"));
}

// Both kinds of handle are checked. After close, each use fails with ObjectClosed, caught through
// errorOf.
TEST_F(OdbcConnectionTest, AClosedConnectionRefusesEveryUse) {
    for (const auto& db : {open(), opener->openFile(path())}) {
        EXPECT_TRUE(db->isOpen());
        db->close();
        EXPECT_FALSE(db->isOpen());
        EXPECT_EQ(errorOf([&] { db->firstRow("SELECT 1", {}); }).number, dberr::ObjectClosed);
        EXPECT_EQ(errorOf([&] { db->hasColumn("予約テーブル", "予約日"); }).number,
                  dberr::ObjectClosed);
    }
}

// A loopback port that takes connections (the kernel completes them) and never answers.
class SilentListener {
public:
    // The zeroed address has port 0, so bind picks a free port, and getsockname reads it back.
    // With the socket listening, the kernel completes connections that are never accepted.
    SilentListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(fd_, 4) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ADD_FAILURE() << "no loopback listener";
        port_ = ntohs(address.sin_port);
    }
    ~SilentListener() { stop(); }
    // Closing the socket frees the port, so later connections to it are refused rather than left
    // unanswered.
    void stop() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

QString freeTds(int port) {
    return QStringLiteral("DRIVER=FreeTDS;Server=127.0.0.1;Port=%1;Database=ondrelSQL;UID=sa;"
                          "PWD=S3cret;TDS_Version=7.3")
        .arg(port);
}

// The connection completes, but the login is never answered. The failure must be a timeout
// carrying the fixed Japanese text, and must come after at least 900 ms but within ten seconds.
TEST(OdbcLogin, ASilentServerIsATimeoutAfterTheLoginTimeout) {
    FakeClock clock;
    const auto opener = makeSqlDatabaseOpener(clock, 200ms, 1s);
    SilentListener silent;
    QElapsedTimer elapsed;
    elapsed.start();
    const DbError e = errorOf([&] { opener->openConnection(freeTds(silent.port())); });
    EXPECT_TRUE(isTimeout(e)) << e.description.toStdString();
    EXPECT_EQ(e.description, QStringLiteral("時間切れになりました。"));
    EXPECT_GE(elapsed.elapsed(), 900);
    EXPECT_LT(elapsed.elapsed(), 10000);
}

// The port is learned and then closed, so the connect is refused at once. That is DriverFailed,
// not a timeout, and the description must not carry the password from the connection string.
TEST(OdbcLogin, ARefusedConnectionIsAFailureOfItsOwnWithoutThePassword) {
    FakeClock clock;
    const auto opener = makeSqlDatabaseOpener(clock, 200ms, 1s);
    SilentListener closed;
    const int port = closed.port();
    closed.stop();
    const DbError e = errorOf([&] { opener->openConnection(freeTds(port)); });
    EXPECT_EQ(e.number, dberr::DriverFailed);
    EXPECT_FALSE(isTimeout(e));
    EXPECT_FALSE(e.description.contains("S3cret")) << e.description.toStdString();
}

// getdate() becomes the full moment, whereas Date() gives midnight. Words that only contain
// getdate are left alone, and the Jet rewrites still apply, as the last case shows.
TEST(SqlServerToSqlite, GetdateIsTheMomentOutsideLiterals) {
    const QDateTime now(QDate(2024, 3, 5), QTime(9, 5, 7));
    const struct {
        QString server;
        QString sqlite;
    } cases[] = {
        {"a > getdate() AND b > GETDATE ( )",
         "a > '2024-03-05 09:05:07' AND b > '2024-03-05 09:05:07'"},
        {"a = 'getdate()' AND b > getdate()", "a = 'getdate()' AND b > '2024-03-05 09:05:07'"},
        {"a = xgetdate() OR getdates()", "a = xgetdate() OR getdates()"},
        {"SELECT DISTINCTROW その他１ FROM t WHERE d > Date()",
         "SELECT  その他1 FROM t WHERE d > '2024-03-05 00:00:00'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(jetsql::sqlServerToSqlite(c.server, now), c.sqlite) << c.server.toStdString();
}

// Values that hold a semicolon or a brace, or that start with a space, are wrapped in braces, and
// each closing brace is doubled: "a}b" gives "{a}}b}". Opening braces are not doubled, and an
// empty value stays empty.
TEST(OdbcValue, BracesWhatCouldEndTheAttribute) {
    const struct {
        QString value;
        QString text;
    } cases[] = {
        {"10.0.0.5", "10.0.0.5"}, {"", ""},          {"a;PWD=x", "{a;PWD=x}"},
        {"a}b", "{a}}b}"},        {"{a}", "{{a}}}"}, {" a", "{ a}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(odbcValue(c.value), c.text) << c.value.toStdString();
}

} // namespace
