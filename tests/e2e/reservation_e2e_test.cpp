// Patterns M and V print the member's next reservation: from the local file, or, when the
// store's switch 90507 is "1", from the web store database found through the
// authentication server (stand-ins: SQLite files behind the SQLite ODBC driver, loopback
// listeners on the database port for the reachability probes).

#include "cardsim_run.h"
#include "demo_member.h"
#include "harness.h"
#include "local_store.h"
#include "loopback_listener.h"
#include "web_stand_ins.h"

#include <QDate>
#include <gtest/gtest.h>

namespace {

// The store number, written into 管理テーブル and, on the web route, into the route and reservation
// rows.
const QString kStoreNo = QStringLiteral("0000123456");
const QString kMember = QStringLiteral("00012345");

class NextReservation : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim.ready());
        for (const QString& statement : DemoMemberStatements())
            store.exec(statement);
    }

    // Writes the card; the printed lines.
    QList<std::pair<QString, QString>> write(const QString& pattern) {
        // Points every control row at the simulator and the given pattern, then runs job w for
        // kMember. The reports are kept so that failing expectations can print them.
        store.exec("UPDATE devodiv_kanri_TBL SET com_port = ?, patern = ?", {sim.link(), pattern});
        DevodivRun run(web.frontRoot(), web.programFolder());
        run.start({QStringLiteral("w") + kMember});
        EXPECT_EQ(run.finish(), 0);
        reports = run.reports();
        sim.stop();
        return sim.printedLines();
    }

    static QString dayText(const QDate& d) { return d.toString(Qt::ISODate); }

    WebStandIns web;
    LocalStore store{web.frontRoot()};
    CardSimRun sim{QStringLiteral("card in\n")};
    QStringList reports;
    // Both tests expect tomorrow at 10:05. Month and day are printed without padding; for example,
    // tomorrow as 3 March gives 次回予約 3月3日 10:05.
    const QDate tomorrow = QDate::currentDate().addDays(1);
    const QString expectedLine =
        QStringLiteral("次回予約 %1月%2日 10:05").arg(tomorrow.month()).arg(tomorrow.day());
};

TEST_F(NextReservation, PatternMFromTheLocalFile) {
    WebStandIns::makeDatabase(
        web.frontRoot() + QStringLiteral("/Ondrel.mdb"),
        {QStringLiteral("INSERT INTO 管理テーブル (会員番号) VALUES ('%1')").arg(kStoreNo)});
    // The local file holds today at 08:00 and tomorrow at 10:05. Only the 10:05 reservation is
    // expected on the card.
    store.exec("INSERT INTO 予約テーブル VALUES (?, ?, '08:00'), (?, ?, '10:05')",
               {kMember, dayText(QDate::currentDate()), kMember, dayText(tomorrow)});

    const auto printed = write(QStringLiteral("M"));
    // Pattern M prints at 06/92. An empty web log shows that the local route was taken.
    EXPECT_TRUE(printed.contains({QStringLiteral("PD:0/06/92/"), expectedLine}))
        << reports.join(u'\n').toStdString();
    EXPECT_TRUE(web.logLines().isEmpty()) << web.logLines().join(u'\n').toStdString();
}

TEST_F(NextReservation, PatternVFromTheWebStoreDatabase) {
    const char* authServer = "127.0.0.81";
    const char* storeServer = "127.0.0.82";
    // Listeners on port 1433 at two loopback addresses let the reachability probes for the
    // authentication and store servers succeed.
    LoopbackListener auth(authServer, 1433);
    LoopbackListener tenpo(storeServer, 1433);
    ASSERT_TRUE(auth.listening() && tenpo.listening());
    web.setNetwork(QString::fromLatin1(authServer), QString::fromLatin1(authServer));
    WebStandIns::makeDatabase(
        web.frontRoot() + QStringLiteral("/Ondrel.mdb"),
        {QStringLiteral("INSERT INTO 管理テーブル (会員番号) VALUES ('%1')").arg(kStoreNo),
         QStringLiteral("INSERT INTO 変数テーブル VALUES ('%1', '90507', '1')").arg(kStoreNo)});
    // The authentication database maps server 1 to storeServer, and this store number to database
    // tenpo on server 1.
    web.makeServer(
        QString::fromLatin1(authServer),
        {QStringLiteral("INSERT INTO T_サーバ管理 VALUES (1, '%1')").arg(storeServer),
         QStringLiteral("INSERT INTO T_DB管理 VALUES ('%1', 1, 'tenpo')").arg(kStoreNo)});
    // Tomorrow has two web reservations: 10:05 for this store, and an earlier 09:00 for store
    // 'other'. The 09:00 one must be passed over because its store differs.
    web.makeServer(QString::fromLatin1(storeServer),
                   {QStringLiteral("INSERT INTO 予約テーブル VALUES ('%1', '%2', '10:05', '%3')")
                        .arg(kMember, dayText(tomorrow), kStoreNo),
                    QStringLiteral("INSERT INTO 予約テーブル VALUES ('%1', '%2', '09:00', 'other')")
                        .arg(kMember, dayText(QDate::currentDate().addDays(1)))});
    // The local file holds an earlier reservation, which the web route must not take.
    store.exec("INSERT INTO 予約テーブル VALUES (?, ?, '07:00')", {kMember, dayText(tomorrow)});

    const auto printed = write(QStringLiteral("V"));
    // Pattern V prints at 20/235. It must pick 10:05 over the local 07:00 and the other store's
    // 09:00.
    EXPECT_TRUE(printed.contains({QStringLiteral("PD:0/20/235/"), expectedLine}))
        << reports.join(u'\n').toStdString() << web.logLines().join(u'\n').toStdString();
    for (const QString& secret : {WebStandIns::kAuthPassword, WebStandIns::kStorePassword}) {
        EXPECT_FALSE(reports.join(u'\n').contains(secret));
        EXPECT_FALSE(web.logLines().join(u'\n').contains(secret));
    }
}

} // namespace
