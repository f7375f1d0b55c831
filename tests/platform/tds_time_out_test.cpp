// A store database server that stalls, through the real FreeTDS driver: every open,
// statement and schema read ends as a time-out within its bound, and a schema read the
// server refuses is a failure, not a table without the column.

#include "db_error_of.h"
#include "fakes.h"
#include "platform/database.h"
#include "qt_application.h"
#include "tds_stand_in.h"

#include <QElapsedTimer>
#include <QTimer>
#include <clocale>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

const QString kPassword = QStringLiteral("tds-Hm3Vx7Lp");

// Every script holds 管理テーブル with one row and its columns, so schema reads and the statements
// naming it have something to find.
QJsonObject script(QJsonObject more = {}) {
    more.insert(
        QStringLiteral("tables"),
        QJsonObject{
            {QStringLiteral("管理テーブル"),
             QJsonObject{
                 {QStringLiteral("columns"),
                  TdsStandIn::columns({{"会員番号", "nvarchar"}, {"緊急停止", "int"}})},
                 {QStringLiteral("rows"), TdsStandIn::rows({QJsonArray{"0000123456", 1}})}}}});
    return TdsStandIn::script(kPassword, std::move(more));
}

// Statements matching the pattern stall in the given way, while those naming 管理テーブル get its row,
// showing afterwards whether the connection still works.
QJsonObject stallOn(const QString& pattern, const QString& how) {
    return script(
        {{QStringLiteral("answers"),
          QJsonArray{
              QJsonObject{{QStringLiteral("match"), pattern}, {QStringLiteral("stall"), how}},
              QJsonObject{{QStringLiteral("match"), QStringLiteral("管理テーブル")},
                          {QStringLiteral("table"), QStringLiteral("管理テーブル")}}}}});
}

// The connection text as the program makes it for a server on the standard port.
QString freeTds(const QString& host) {
    return TdsStandIn::freeTds(host + QStringLiteral(",1433"), kPassword);
}

// The statement stallOn is aimed at; kMaster below has extra spaces and a semicolon but still
// names 管理テーブル, so it gets the row.
const QString kStalled = QStringLiteral("SELECT 1 FROM 待ちテーブル");
const QString kMaster = QStringLiteral(" SELECT  * FROM 管理テーブル ;");

class TdsTimeOut : public ::testing::Test {
protected:
    void SetUp() override {
        std::setlocale(LC_CTYPE, "C.UTF-8");
        // A Qt application must exist for the QTimer and the event loop the event-loop test counts
        // on.
        EnsureQtApplication();
    }

    // Seconds the call took.
    template <class Call> double secondsOf(Call call) {
        // Wall time rather than the FakeClock, since the driver waits in real time.
        QElapsedTimer timer;
        timer.start();
        call();
        return static_cast<double>(timer.elapsed()) / 1000.0;
    }

    FakeClock clock;
    // One second for statements, two for the login.
    std::unique_ptr<DatabaseOpener> opener =
        makeSqlDatabaseOpener(clock, 200ms, 2s, [] { return 1s; });
};

TEST_F(TdsTimeOut, AStatementWaitingOnALockIsCancelledAndTheConnectionGoesOn) {
    // blocked stands for a statement waiting on a lock: the server stays reachable and can take a
    // cancel.
    const TdsStandIn server({QStringLiteral("127.0.0.241")}, stallOn(kStalled, "blocked"));
    ASSERT_TRUE(server.ready());
    const auto db = opener->openConnection(freeTds(QStringLiteral("127.0.0.241")));

    DbError error;
    const double took = secondsOf([&] { error = errorOf([&] { db->firstRow(kStalled, {}); }); });
    EXPECT_TRUE(isTimeout(error)) << error.description.toStdString();
    // Under 3 s for a 1 s statement time-out, leaving room for the cancel.
    EXPECT_LT(took, 3.0);
    EXPECT_FALSE(server.requests(QStringLiteral("attention")).isEmpty())
        << "the driver cancels the statement at the server";
    // The same connection still answers after the cancel.
    const auto row = db->firstRow(kMaster, {});
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text(QStringLiteral("会員番号")), QStringLiteral("0000123456"));
}

TEST_F(TdsTimeOut, ASilentServerFailsEveryCallAsATimeOutWithinItsBound) {
    // silent: the server stops answering once kStalled arrives.
    const TdsStandIn server({QStringLiteral("127.0.0.242")}, stallOn(kStalled, "silent"));
    ASSERT_TRUE(server.ready());
    const auto db = opener->openConnection(freeTds(QStringLiteral("127.0.0.242")));

    DbError error;
    const double took = secondsOf([&] { error = errorOf([&] { db->firstRow(kStalled, {}); }); });
    EXPECT_TRUE(isTimeout(error)) << error.description.toStdString();
    // The 5 s bound covers the 1 s statement time-out plus the driver's grace.
    EXPECT_LT(took, 5.0);
    // The link is given up: what follows fails at once, never by waiting again.
    const double next =
        secondsOf([&] { error = errorOf([&] { db->hasColumn("管理テーブル", "緊急停止"); }); });
    EXPECT_NE(error.number, 0);
    // 0.5 s is half the 1 s statement time-out, so this call cannot have waited on the server.
    EXPECT_LT(next, 0.5);
}

TEST_F(TdsTimeOut, AServerSilentRightAfterTheLoginFailsTheOpen) {
    // stall_after_login makes the server go quiet once the login is accepted; both stall kinds
    // must fail the open as a time-out.
    for (const char* how : {"silent", "blocked"}) {
        const TdsStandIn server({QStringLiteral("127.0.0.243")},
                                script({{QStringLiteral("stall_after_login"), how}}));
        ASSERT_TRUE(server.ready());
        DbError error;
        const double took = secondsOf([&] {
            error =
                errorOf([&] { opener->openConnection(freeTds(QStringLiteral("127.0.0.243"))); });
        });
        EXPECT_TRUE(isTimeout(error)) << how << ": " << error.description.toStdString();
        // The login time-out, the statement time-out and the driver's grace at most.
        EXPECT_LT(took, 6.0) << how;
    }
}

TEST_F(TdsTimeOut, TheEventLoopTurnsWhileTheServerIsSilent) {
    const TdsStandIn server({QStringLiteral("127.0.0.244")}, stallOn(kStalled, "silent"));
    ASSERT_TRUE(server.ready());
    const auto db = opener->openConnection(freeTds(QStringLiteral("127.0.0.244")));
    int ticks = 0;
    QTimer repaint;
    // Ten ticks at 50 ms need about half a second of event-loop turns during the call; a call that
    // held the thread would give none.
    repaint.setInterval(50ms);
    QObject::connect(&repaint, &QTimer::timeout, [&ticks] { ++ticks; });
    repaint.start();
    errorOf([&] { db->firstRow(kStalled, {}); });
    EXPECT_GE(ticks, 10) << "the window's events are served during the call";
}

TEST_F(TdsTimeOut, ARefusedSchemaReadIsAFailureNotAMissingColumn) {
    // refuse makes this server deny sp_columns.
    const TdsStandIn server({QStringLiteral("127.0.0.245")},
                            script({{QStringLiteral("refuse"), QJsonArray{"sp_columns"}}}));
    ASSERT_TRUE(server.ready());
    const auto db = opener->openConnection(freeTds(QStringLiteral("127.0.0.245")));
    const DbError error = errorOf([&] { db->hasColumn("管理テーブル", "緊急停止"); });
    EXPECT_EQ(error.number, dberr::DriverFailed) << error.description.toStdString();

    const TdsStandIn answering({QStringLiteral("127.0.0.246")}, script());
    ASSERT_TRUE(answering.ready());
    const auto other = opener->openConnection(freeTds(QStringLiteral("127.0.0.246")));
    EXPECT_TRUE(other->hasColumn("管理テーブル", "緊急停止"));
    EXPECT_FALSE(other->hasColumn("管理テーブル", "店舗切替FLG"));
    EXPECT_FALSE(other->hasColumn("無いテーブル", "緊急停止"));
}

} // namespace
