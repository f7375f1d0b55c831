// The next reservation from the store's web database, found through the web route against
// SQLite stand-ins of the authentication server and the web server.

#include "content/internal/web_reservation.h"

#include "fakes.h"
#include "storedb/network.h"
#include "web_stand_ins.h"

namespace {

const QString kStore = QStringLiteral("0000123456");
const QString kAuthServer = QStringLiteral("127.0.0.61");
const QString kWebServer = QStringLiteral("127.0.0.69");

class WebReservation : public testing::Test {
protected:
    // The store session gets the member number and a store database that holds it. The
    // authentication server maps that member to server 1, and server 1 to the web server's
    // address.
    WebReservation() {
        fp.letTimersRunOut();
        fp.dialTimer.onTick = [this] { DialTimerTick(s); };
        s.StoreMemberNo = kStore;
        s.MdbCon = folders.openStore(
            *fp.databases,
            {QStringLiteral("INSERT INTO 管理テーブル (会員番号) VALUES ('%1')").arg(kStore)});
        folders.setNetwork(kAuthServer, kAuthServer);
        folders.makeServer(
            kAuthServer,
            {QStringLiteral("INSERT INTO T_サーバ管理 VALUES (1, '%1')").arg(kWebServer),
             QStringLiteral("INSERT INTO T_DB管理 VALUES ('%1', 1, 'tenpo01')").arg(kStore)});
        // Both addresses accept TCP connections; the test at the end of this file narrows this
        // list to the authentication server alone.
        fp.tcp.answering << kAuthServer << kWebServer;
    }

    // Reservations of the web server, as (customer, date, time, store).
    void reservations(const std::vector<QStringList>& rows) {
        QStringList inserts;
        for (const QStringList& r : rows)
            inserts << QStringLiteral("INSERT INTO 予約テーブル VALUES ('%1', '%2', '%3', '%4')")
                           .arg(r[0], r[1], r[2], r[3]);
        // The web server's database is built from these rows alone, one insert per reservation.
        folders.makeServer(kWebServer, inserts);
    }

    QStringList boxTexts() const {
        QStringList texts;
        for (const Box& box : fp.view.boxes)
            texts << box.text;
        return texts;
    }

    WebStandIns folders;
    FakePlatform fp;
    // `p` needs `folders` and `fp`, so both must stay declared above it.
    Platform p = fp.platform(folders.frontRoot(), folders.programFolder());
    StoreSession s;
    Reservation found;
};

TEST_F(WebReservation, TheEarliestLaterReservationAtThisStore) {
    // The clock stands at 2024-03-05 09:05:07.
    reservations({{"C1", "2024-03-01", "10:00", kStore},
                  {"C1", "2024-03-05", "18:00", kStore},
                  {"C1", "2024-03-07", "10:00", QStringLiteral("0000999999")},
                  {"C2", "2024-03-06", "10:00", kStore},
                  {"C1", "2024-03-09", "15:30", kStore},
                  {"C1", "2024-03-09", "11:00", kStore}});

    // 03-01 is past, and 03-05 is today. The 03-07 row belongs to another store, and C2 is another
    // customer. Of the two 03-09 rows, 11:00 comes before 15:30.
    jikai_yoyaku_get2(s, p, QStringLiteral("C1"), found);
    EXPECT_EQ(found.date, QDate(2024, 3, 9));
    EXPECT_EQ(found.time, QTime(11, 0));
    EXPECT_TRUE(fp.view.boxes.empty());
}

TEST_F(WebReservation, NoReservationLeavesBothAbsent) {
    reservations({{"C1", "2024-03-09", "11:00", kStore}});
    // Stale values show that finding nothing clears both fields.
    found = {QDate(2000, 1, 1), QTime(1, 0)};

    jikai_yoyaku_get2(s, p, QStringLiteral("C9"), found);
    EXPECT_FALSE(found.date);
    EXPECT_FALSE(found.time);
    EXPECT_TRUE(fp.view.boxes.empty());
}

TEST_F(WebReservation, AFailingQueryIsRepeatedABoundedNumberOfTimes) {
    // The query fails on the web server because its table is dropped.
    folders.makeServer(kWebServer, {QStringLiteral("DROP TABLE 予約テーブル")});

    jikai_yoyaku_get2(s, p, QStringLiteral("C1"), found);
    EXPECT_FALSE(found.date);
    EXPECT_FALSE(found.time);
    // The query is tried once and then repeated `kWebReservationRepeats` times, with one box per
    // try.
    EXPECT_EQ(boxTexts(), QStringList(1 + kWebReservationRepeats,
                                      QStringLiteral("jikai_yoyaku_get2エラー　3146")));
}

TEST_F(WebReservation, WithoutTheStoresWebDatabaseNothingIsAsked) {
    // The route names a web server that does not answer: the connection left over is the
    // authentication server's, which must not be asked for the member's reservation.
    fp.tcp.answering = {kAuthServer};
    // The authentication server holds a matching reservation too. The empty result proves the
    // query is never sent over the one connection that is left.
    folders.makeServer(
        kAuthServer,
        {QStringLiteral("INSERT INTO T_サーバ管理 VALUES (1, '%1')").arg(kWebServer),
         QStringLiteral("INSERT INTO T_DB管理 VALUES ('%1', 1, 'tenpo01')").arg(kStore),
         QStringLiteral("INSERT INTO 予約テーブル VALUES ('C1', '2024-03-09', '11:00', '%1')")
             .arg(kStore)});
    reservations({{"C1", "2024-03-09", "11:00", kStore}});

    jikai_yoyaku_get2(s, p, QStringLiteral("C1"), found);
    EXPECT_FALSE(found.date);
    EXPECT_FALSE(found.time);
    EXPECT_TRUE(fp.view.boxes.empty());
    // This failure is only logged; no box is shown.
    EXPECT_EQ(folders.logLines(),
              QStringList{QStringLiteral("devodiv(jikai_yoyaku_get2):WEBConnectで失敗しました。"
                                         "次回予約は表示しません。")});
}

TEST_F(WebReservation, AReservationThatCannotBeReadShowsNoHalfOfIt) {
    // An unreadable time is repeated and shown just like a failing query, with error 13.
    reservations({{"C1", "2024-03-09", "later", kStore}});

    jikai_yoyaku_get2(s, p, QStringLiteral("C1"), found);
    EXPECT_FALSE(found.date);
    EXPECT_FALSE(found.time);
    EXPECT_EQ(boxTexts(), QStringList(1 + kWebReservationRepeats,
                                      QStringLiteral("jikai_yoyaku_get2エラー　13")));
}

} // namespace
