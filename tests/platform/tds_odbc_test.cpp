// The opener against a SQL Server stand-in that speaks the server's wire protocol, through
// the real FreeTDS driver: logins, bound parameters, result rows, the schema read, and the
// address forms of a store's server.

#include "db_error_of.h"
#include "fakes.h"
#include "platform/database.h"
#include "tds_stand_in.h"

#include <QDateTime>
#include <clocale>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

const QString kPassword = QStringLiteral("tds-Rw4Nq8Zk");
const QString kDatabase = QStringLiteral("ondrelSQL");

QJsonObject script(QJsonObject more = {}) {
    return TdsStandIn::script(kPassword, std::move(more), kDatabase);
}

// The connection text for a server address; the refused-login test overrides password and database
// to make the login fail.
QString freeTds(const QString& address, const QString& password = kPassword,
                const QString& database = kDatabase) {
    return TdsStandIn::freeTds(address, password, database);
}

// The reservation table of a web store server, with one reservation.
QJsonObject reservations() {
    // The last column is declared with a full-width digit, yet the tests look it up as その他1 with a
    // half-width one and expect it found. The date-time carries half a second, expected back as
    // 500 ms, and the last value is SQL NULL.
    return QJsonObject{
        {QStringLiteral("予約テーブル"),
         QJsonObject{{QStringLiteral("columns"), TdsStandIn::columns({{"顧客コード", "nvarchar"},
                                                                      {"予約日", "datetime"},
                                                                      {"予約時間", "nvarchar"},
                                                                      {"店舗コード", "nvarchar"},
                                                                      {"その他１", "nvarchar"}})},
                     {QStringLiteral("rows"),
                      TdsStandIn::rows({QJsonArray{"顧客Ａ1", "2024-03-06 08:00:00.500", "10:30",
                                                   "0000123456", QJsonValue()}})}}}};
}

// The placeholders are sent as ?; the first test expects the server to see them as @P1 and @P2.
const QString kReservationQuery = QStringLiteral(
    " SELECT DISTINCT 予約テーブル.予約日, 予約テーブル.予約時間, その他１ FROM 予約テーブル "
    "WHERE 予約テーブル.顧客コード = ? AND 予約テーブル.予約日 > getdate() AND "
    "予約テーブル.店舗コード = ? ORDER BY 予約テーブル.予約日, 予約テーブル.予約時間");

// The calls that ran a statement holding the fragment; Qt and the driver send statements of
// their own too (the session's options, the type of date-times).
QList<QJsonObject> callsWith(const TdsStandIn& server, const QString& fragment) {
    // Keeps only the RPC requests whose sql text holds the fragment, in the order the server
    // logged them, so a test can count and index its own statements.
    QList<QJsonObject> calls;
    for (const QJsonObject& call : server.requests(QStringLiteral("rpc")))
        if (call.value("sql").toString().contains(fragment))
            calls << call;
    return calls;
}

// The parameters of a call as JSON text, which a failure shows whole.
std::string paramsOf(const QJsonObject& call) {
    // Compact JSON keeps each parameter's kind visible in the compared text: null, 42 and "42" all
    // read differently.
    return QJsonDocument(call.value("params").toArray())
        .toJson(QJsonDocument::Compact)
        .toStdString();
}

class TdsOdbc : public ::testing::Test {
protected:
    // The driver manager hands the driver its texts in the locale's codeset.
    void SetUp() override { std::setlocale(LC_CTYPE, "C.UTF-8"); }

    FakeClock clock;
    // A fixture member, so each test gets a fresh opener and clock and no connection carries over
    // to the next test.
    std::unique_ptr<DatabaseOpener> opener = makeSqlDatabaseOpener(clock, 200ms, 2s);
};

TEST_F(TdsOdbc, BoundJapaneseParametersFindTheRowByJapaneseNames) {
    // The answer matches statements holding FROM 予約テーブル and returns the table's row only for the
    // params 顧客Ａ1 and 0000123456; the second query, with other params, expects no row.
    const TdsStandIn server(
        {QStringLiteral("127.0.0.231")},
        script({{QStringLiteral("tables"), reservations()},
                {QStringLiteral("answers"),
                 QJsonArray{
                     QJsonObject{{QStringLiteral("match"), QStringLiteral("FROM 予約テーブル")},
                                 {QStringLiteral("params"), QJsonArray{"顧客Ａ1", "0000123456"}},
                                 {QStringLiteral("table"), QStringLiteral("予約テーブル")}}}}}));
    ASSERT_TRUE(server.ready());
    // The host,port form with the standard port.
    const auto db = opener->openConnection(freeTds(QStringLiteral("127.0.0.231,1433")));

    const auto row = db->firstRow(kReservationQuery, {"顧客Ａ1", "0000123456"});
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text("予約時間"), "10:30");
    // The server's .500 fraction must come back in the QDateTime as 500 milliseconds.
    EXPECT_EQ(row->value("予約日"), QVariant(QDateTime(QDate(2024, 3, 6), QTime(8, 0, 0, 500))));
    EXPECT_TRUE(row->isNull("その他1"));
    // Another customer's code matches nothing at the server.
    EXPECT_EQ(db->firstRow(kReservationQuery, {"顧客Ｂ2", "0000123456"}), std::nullopt);

    // Two calls in order: the one that found the row, then the second customer's, which found
    // nothing.
    const QList<QJsonObject> calls = callsWith(server, QStringLiteral("FROM 予約テーブル"));
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(paramsOf(calls[0]), R"(["顧客Ａ1","0000123456"])");
    EXPECT_EQ(paramsOf(calls[1]), R"(["顧客Ｂ2","0000123456"])");
    // The driver rewrites each ? as a numbered @P parameter before sending; the whole statement is
    // printed if the check fails.
    EXPECT_TRUE(calls[0].value("sql").toString().contains(
        QStringLiteral("予約テーブル.顧客コード = @P1 AND 予約テーブル.予約日 > getdate()")))
        << calls[0].value("sql").toString().toStdString();

    // One login serves both statements, so the connection stays open between firstRow calls.
    const QList<QJsonObject> logins = server.requests(QStringLiteral("login"));
    ASSERT_EQ(logins.size(), 1);
    EXPECT_EQ(logins[0].value("user"), "sa");
    EXPECT_EQ(logins[0].value("database"), kDatabase);
    EXPECT_EQ(logins[0].value("password_matched"), true);
}

TEST_F(TdsOdbc, ParametersOfEveryKindArriveAsBound) {
    // No tables or answers, so every statement finds nothing and firstRow gives nullopt; the test
    // only reads what the server was sent.
    const TdsStandIn server({QStringLiteral("127.0.0.232")}, script());
    ASSERT_TRUE(server.ready());
    const auto db = opener->openConnection(freeTds(QStringLiteral("127.0.0.232,1433")));

    // Whole seconds, so the bound text below has no fraction.
    const QDateTime moment(QDate(2024, 3, 5), QTime(9, 5, 7));
    // One value of each kind: a null QVariant, an int, a QDateTime and a non-ASCII string that
    // must arrive unchanged.
    EXPECT_EQ(db->firstRow("SELECT 1 FROM t WHERE a = ? AND b = ? AND c = ? AND d = ?",
                           {QVariant(), 42, moment, QStringLiteral("髙橋①")}),
              std::nullopt);

    const QList<QJsonObject> calls = callsWith(server, QStringLiteral("FROM t WHERE"));
    ASSERT_EQ(calls.size(), 1);
    // The null stays null, 42 stays a number rather than text, and the date-time arrives as text
    // with a space and no fraction.
    EXPECT_EQ(paramsOf(calls[0]), R"([null,42,"2024-03-05 09:05:07","髙橋①"])");
}

TEST_F(TdsOdbc, AnUpdateTellsWhetherItChangedARow) {
    // An answer for any statement starting with UPDATE whose params are 済 and the code; count is
    // the number of rows the server reports changed.
    const auto changes = [](const char* code, int count) {
        return QJsonObject{{QStringLiteral("match"), QStringLiteral("^UPDATE")},
                           {QStringLiteral("params"), QJsonArray{"済", code}},
                           {QStringLiteral("count"), count}};
    };
    const TdsStandIn server(
        {QStringLiteral("127.0.0.237")},
        script({{QStringLiteral("answers"), QJsonArray{changes("A1", 1), changes("B2", 0)}}}));
    ASSERT_TRUE(server.ready());
    const auto db = opener->openConnection(freeTds(QStringLiteral("127.0.0.237,1433")));

    // Code A1 meets the answer with count 1, so updateFirstRow gives true; the server's log is
    // printed if it doesn't.
    EXPECT_TRUE(db->updateFirstRow("設定テーブル", {{"状態", "済"}, {"顧客コード", "A1"}}))
        << server.logText().toStdString();
    // B2 gets count 0: the statement ran but changed no row, which gives false rather than an
    // error.
    EXPECT_FALSE(db->updateFirstRow("設定テーブル", {{"状態", "済"}, {"顧客コード", "B2"}}));
    const QList<QJsonObject> calls = callsWith(server, QStringLiteral("UPDATE"));
    ASSERT_EQ(calls.size(), 2);
    // Table and column names are double-quoted, and every value, the code included, is bound as
    // @P1, @P2 in the order the pairs were given.
    EXPECT_EQ(calls[0].value("sql").toString().toStdString(),
              R"(UPDATE "設定テーブル" SET "状態" = @P1, "顧客コード" = @P2)");
}

TEST_F(TdsOdbc, ColumnsAreFoundByTheSchema) {
    const TdsStandIn server({QStringLiteral("127.0.0.233")},
                            script({{QStringLiteral("tables"), reservations()}}));
    ASSERT_TRUE(server.ready());
    const auto db = opener->openConnection(freeTds(QStringLiteral("127.0.0.233,1433")));

    EXPECT_TRUE(db->hasColumn("予約テーブル", "予約日"));
    // Declared as その他１ with a full-width digit, yet found by the half-width name.
    EXPECT_TRUE(db->hasColumn("予約テーブル", "その他1"));
    // A column the table lacks and a table the server lacks both give false, not a failure.
    EXPECT_FALSE(db->hasColumn("予約テーブル", "緊急停止"));
    EXPECT_FALSE(db->hasColumn("無いテーブル", "予約日"));
    // Each question goes to the server, by the table's name as the program gives it.
    QStringList asked;
    // Gathers the first parameter of each sp_columns call, the table name; four hasColumn calls
    // must give four entries, so no answer is reused from an earlier call.
    for (const QJsonObject& call : server.requests(QStringLiteral("rpc")))
        if (call.value("procedure").toString() == "sp_columns")
            asked << call.value("params")[0].toString();
    EXPECT_EQ(asked, QStringList({"予約テーブル", "予約テーブル", "予約テーブル", "無いテーブル"}))
        << server.logText().toStdString();
}

TEST_F(TdsOdbc, ServerFailuresComeBackWithTheirText) {
    // refuse makes the server deny sp_columns, and the answer gives error 208 with a Japanese
    // message to any statement naming 予約テーブル.
    const TdsStandIn server(
        {QStringLiteral("127.0.0.234")},
        script({{QStringLiteral("refuse"), QJsonArray{"sp_columns"}},
                {QStringLiteral("answers"),
                 QJsonArray{QJsonObject{
                     {QStringLiteral("match"), QStringLiteral("予約テーブル")},
                     {QStringLiteral("error"),
                      QJsonObject{
                          {QStringLiteral("number"), 208},
                          {QStringLiteral("message"),
                           QStringLiteral("オブジェクト名 '予約テーブル' が無効です。")}}}}}}}));
    ASSERT_TRUE(server.ready());
    const auto db = opener->openConnection(freeTds(QStringLiteral("127.0.0.234,1433")));

    const DbError query = errorOf([&] { db->firstRow(kReservationQuery, {"A1", "0000123456"}); });
    // A server error comes back as DriverFailed, with the server's own message kept within the
    // description.
    EXPECT_EQ(query.number, dberr::DriverFailed);
    EXPECT_TRUE(query.description.contains("オブジェクト名 '予約テーブル' が無効です。"))
        << query.description.toStdString();

    // A schema read the server refuses is a failure, not a table without the column.
    const DbError schema = errorOf([&] { db->hasColumn("予約テーブル", "予約日"); });
    EXPECT_EQ(schema.number, dberr::DriverFailed);
    EXPECT_TRUE(schema.description.contains("The EXECUTE permission was denied"))
        << schema.description.toStdString();
}

TEST_F(TdsOdbc, ARefusedLoginIsAFailureOfItsOwnWithoutThePassword) {
    const TdsStandIn server({QStringLiteral("127.0.0.235")}, script());
    ASSERT_TRUE(server.ready());
    const QString wrongPassword = QStringLiteral("wrong-Hx5Tb2");
    // Two ways one login fails: a wrong password, and the right password with a database the
    // server does not serve; password_matched tells them apart at the server, while the program
    // sees the same failure.
    const struct {
        QString password;
        QString database;
        bool passwordMatched;
    } cases[] = {
        {wrongPassword, kDatabase, false},
        {kPassword, QStringLiteral("他の店"), true},
    };
    for (const auto& c : cases) {
        const DbError e = errorOf([&] {
            opener->openConnection(
                freeTds(QStringLiteral("127.0.0.235,1433"), c.password, c.database));
        });
        EXPECT_EQ(e.number, dberr::DriverFailed);
        // A refusal must be told apart from a time-out by isTimeout.
        EXPECT_FALSE(isTimeout(e));
        // The server's refusal ends the description; the closing parenthesis is part of the
        // expected text.
        EXPECT_TRUE(e.description.endsWith("Login failed for user 'sa'.)"))
            << e.description.toStdString();
        EXPECT_EQ(e.source, "QODBC: Unable to connect");
        // The password must not appear in the description, which may be logged or shown.
        EXPECT_FALSE(e.description.contains(c.password)) << e.description.toStdString();

        // The latest login is the one this case made, since logins pile up across the loop.
        const QJsonObject login = server.requests(QStringLiteral("login")).last();
        EXPECT_EQ(login.value("database"), c.database);
        EXPECT_EQ(login.value("password_matched"), c.passwordMatched);
        EXPECT_EQ(login.value("accepted"), false);
    }
    EXPECT_FALSE(server.logText().contains(kPassword.toUtf8()));
    EXPECT_FALSE(server.logText().contains(wrongPassword.toUtf8()));
}

// FreeTDS takes the port from the address (`host,port`), from the server browser of the
// address (`host\instance`), or from a Port attribute, which overrides both. A bare host
// names no port at all for it: that connection fails before anything is sent.
TEST_F(TdsOdbc, TheAddressFormsReachTheirServer) {
    const QString host = QStringLiteral("127.0.0.236");
    const TdsStandIn standard({host}, script());
    const TdsStandIn named({host, 14330, QStringLiteral("TENPO")}, script());
    ASSERT_TRUE(standard.ready());
    ASSERT_TRUE(named.ready());
    enum class Reached { Standard, Named, Nothing };
    // The last two cases show Port overriding both a port in the address and the browser: ,14330
    // and \TENPO alone reach the named server, yet with Port=1433 they reach the standard one.
    const struct {
        QString server;
        Reached reached;
    } cases[] = {
        {host + QStringLiteral(";Port=1433"), Reached::Standard},
        {host + QStringLiteral(",1433"), Reached::Standard},
        {host + QStringLiteral(",14330"), Reached::Named},
        {host + QStringLiteral("\\TENPO"), Reached::Named},
        {host, Reached::Nothing},
        {host + QStringLiteral(",14330;Port=1433"), Reached::Standard},
        {host + QStringLiteral("\\TENPO;Port=1433"), Reached::Standard},
    };
    for (const auto& c : cases) {
        // Login counts before the open, so the difference after it shows which server this case
        // reached.
        const qsizetype standardLogins = standard.requests(QStringLiteral("login")).size();
        const qsizetype namedLogins = named.requests(QStringLiteral("login")).size();
        const DbError e = errorOf([&] { opener->openConnection(freeTds(c.server)); });
        // A successful open leaves errorOf with number 0; only the bare host fails, as
        // DriverFailed.
        EXPECT_EQ(e.number, c.reached == Reached::Nothing ? dberr::DriverFailed : 0)
            << c.server.toStdString() << ": " << e.description.toStdString();
        EXPECT_EQ(standard.requests(QStringLiteral("login")).size() - standardLogins,
                  c.reached == Reached::Standard ? 1 : 0)
            << c.server.toStdString();
        EXPECT_EQ(named.requests(QStringLiteral("login")).size() - namedLogins,
                  c.reached == Reached::Named ? 1 : 0)
            << c.server.toStdString();
    }
    // The host\instance case asks the browser, which records the instance it was asked for.
    const QList<QJsonObject> lookups = named.requests(QStringLiteral("browser"));
    ASSERT_FALSE(lookups.isEmpty());
    EXPECT_EQ(lookups[0].value("instance"), "TENPO");
}

} // namespace
