// Values from outside that read like SQL: customer codes on the command line, card tracks,
// keys in the database rows, and settings files. Each must reach the database as a bound
// value: the job finds exactly the rows it names, and every database is left as it was but
// for what the job writes.

#include "job_fixture.h"
#include "loopback_listener.h"
#include "web_stand_ins.h"

#include <QDate>
#include <QSqlRecord>
#include <gtest/gtest.h>
#include <map>

namespace {

struct Table {
    QStringList columns;
    QList<QVariantList> rows;
    bool operator==(const Table&) const = default;
};
using Tables = std::map<QString, Table>;

// Every table of a SQLite file, row by row in storage order.
Tables tablesOf(const QString& path) {
    static int serial = 0;
    const QString name = QStringLiteral("table-dump-%1").arg(++serial);
    Tables tables;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open()) << path.toStdString();
        QSqlQuery names(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"), db);
        while (names.next()) {
            const QString table = names.value(0).toString();
            QSqlQuery rows(db);
            EXPECT_TRUE(
                rows.exec(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(table)));
            Table& dump = tables[table];
            for (int i = 0; i < rows.record().count(); ++i)
                dump.columns << rows.record().fieldName(i);
            while (rows.next()) {
                QVariantList row;
                for (int i = 0; i < dump.columns.size(); ++i)
                    row << (rows.isNull(i) ? QVariant() : rows.value(i));
                dump.rows << row;
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return tables;
}

// What a job may write: columns of the settings row.
void setFirstRow(Tables& tables, const QString& table, const QString& column,
                 const QVariant& value) {
    Table& t = tables.at(table);
    ASSERT_FALSE(t.rows.isEmpty());
    t.rows[0][t.columns.indexOf(column)] = value;
}

const QString kSettings = QStringLiteral("devodiv_kanri_TBL");

// Keys that would end the quoted text of a spliced query and run statements of their own.
const QString kCustomerCode = QStringLiteral("0'); DROP TABLE 顧客マスタ; --");
const QString kStoreNo = QStringLiteral("0000'12345");
const QString kMessage = QStringLiteral("x'); DELETE FROM 顧客マスタ WHERE ('1'='1");

using Line = std::pair<QString, QString>;
using SqlKeys = JobFixture;

// Pattern Z looks the member up by the code from the command line and the issuing store by
// the number a read left in read_data1, then clears the messages it printed.
TEST_F(SqlKeys, AWriteFindsExactlyTheRowsItsKeysName) {
    CardSimRun sim(QStringLiteral("card in\n"));
    ASSERT_TRUE(sim.ready());
    useDevice(sim, QStringLiteral("Z"));
    store.exec("UPDATE devodiv_kanri_TBL SET read_data1 = ?, messege_1 = ?", {kStoreNo, kMessage});
    store.exec("INSERT INTO 顧客マスタ (顧客コード, 顧客名) VALUES (?, '引用　符子')",
               {kCustomerCode});
    store.exec("INSERT INTO 他店舗マスタ VALUES (?, '引用符店')", {kStoreNo});
    store.exec("INSERT INTO 管理テーブル VALUES (?, '03-0000-0001')", {kStoreNo});
    Tables expected = tablesOf(store.path());
    for (int n = 1; n <= 5; ++n)
        setFirstRow(expected, kSettings, QStringLiteral("messege_%1").arg(n), QVariant());

    run.start({QStringLiteral("w") + kCustomerCode});
    EXPECT_EQ(run.finish(), 0);
    sim.stop();

    const auto printed = sim.printedLines();
    for (const Line& line :
         {Line{"PD:0/06/34/", "顧客名：引用　符子様"}, Line{"PD:0/06/244/", "店舗名：引用符店"},
          Line{"PD:0/06/274/", "TEL：03-0000-0001"}, Line{"PD:0/06/154/", kMessage}})
        EXPECT_TRUE(printed.contains(line)) << line.second.toStdString();
    EXPECT_EQ(tablesOf(store.path()), expected) << run.reports().join(u'\n').toStdString();
}

// The tracks of a card are stored as they were read, whatever they say.
TEST_F(SqlKeys, ATrackReadingLikeSqlIsStoredAsItStands) {
    const QVariantList tracks{QStringLiteral("'; DROP TABLE devodiv_kanri_TBL; --"),
                              QStringLiteral(";0000'12345=N?"),
                              QStringLiteral("\"); DELETE FROM 顧客マスタ; --")};
    CardSimRun sim(QStringLiteral("card in\ntrack 1 text %1\ntrack 2 text %2\ntrack 3 text %3\n")
                       .arg(tracks[0].toString(), tracks[1].toString(), tracks[2].toString()));
    ASSERT_TRUE(sim.ready());
    useDevice(sim, QStringLiteral("A"));
    Tables expected = tablesOf(store.path());
    for (int n = 1; n <= 3; ++n)
        setFirstRow(expected, kSettings, QStringLiteral("read_data%1").arg(n), tracks[n - 1]);

    run.start({QStringLiteral("x")});
    EXPECT_EQ(run.finish(), 0);
    sim.stop();

    EXPECT_EQ(tablesOf(store.path()), expected) << run.reports().join(u'\n').toStdString();
}

// Pattern V through the web route: the store number and customer code come from the track
// record the front system prepared, the route and the reservation from the web databases,
// the logins from devodiv.ini; all of them full of quotes.
TEST(SqlKeysOnTheWebRoute, AReservationIsFoundByItsQuotedKeysAndNothingIsChanged) {
    const char* authServer = "127.0.0.91";
    const char* storeServer = "127.0.0.92";
    LoopbackListener auth(authServer, 1433);
    LoopbackListener tenpo(storeServer, 1433);
    ASSERT_TRUE(auth.listening() && tenpo.listening());
    WebStandIns web;
    WebStandIns::writeIni(
        web.programFolder() + QStringLiteral("/devodiv.ini"),
        QStringLiteral("[Secrets]\nWebAuthUser=Ninsyo'; DROP TABLE T_DB管理; --\n"
                       "WebAuthPassword=a'b\"c\nWebStoreUser=Tenpo' OR '1'='1\n"
                       "WebStorePassword=x');--\n[Database]\nSqlServerOdbc=DRIVER=SQLite3;"
                       "Database=%1/{address}.sqlite;NoCreat=1;Catalog={catalog};UID={user};"
                       "PWD={password}\n")
            .arg(web.webFolder()));
    web.setNetwork(QString::fromLatin1(authServer), QString::fromLatin1(authServer));

    const QString customer = QStringLiteral("0001'345");
    const QDate tomorrow = QDate::currentDate().addDays(1);
    const QString day = tomorrow.toString(Qt::ISODate);
    const QString storeFile = web.frontRoot() + QStringLiteral("/Ondrel.mdb");
    WebStandIns::makeDatabase(
        storeFile, {QStringLiteral("INSERT INTO 管理テーブル (会員番号) VALUES ('0000''12345')"),
                    QStringLiteral("INSERT INTO 変数テーブル VALUES ('0000''12345', '90507', '1')"),
                    QStringLiteral("INSERT INTO 変数テーブル VALUES ('0000''12345', '00005', "
                                   "'''); DROP TABLE 変数テーブル; --')")});
    web.makeServer(QString::fromLatin1(authServer),
                   {QStringLiteral("INSERT INTO T_サーバ管理 VALUES (1, '%1')").arg(storeServer),
                    QStringLiteral("INSERT INTO T_DB管理 VALUES ('0000''12345', 1, 'ten''po')"),
                    QStringLiteral("INSERT INTO T_DB管理 VALUES ('0000123456', 2, 'other')")});
    web.makeServer(
        QString::fromLatin1(storeServer),
        {QStringLiteral("INSERT INTO 予約テーブル VALUES ('00012345', '%1', '09:00', '0000123456')")
             .arg(day),
         QStringLiteral(
             "INSERT INTO 予約テーブル VALUES ('0001''345', '%1', '10:05', '0000''12345')")
             .arg(day)});

    LocalStore store(web.frontRoot());
    for (const QString& statement : DemoMemberStatements())
        store.exec(statement);
    CardSimRun sim(QStringLiteral("card in\n"));
    ASSERT_TRUE(sim.ready());
    // The track-2 record: mark, store number, customer code, then the member's figures.
    const QString track2 = u';' + kStoreNo + customer +
                           QStringLiteral("001201202304012027033120270120") + QString(20, u'0');
    store.exec("UPDATE devodiv_kanri_TBL SET com_port = ?, patern = 'V', write_data2 = ?",
               {sim.link(), track2});
    const QStringList databases{store.path(), storeFile, web.serverFile(authServer),
                                web.serverFile(storeServer)};
    std::vector<Tables> before;
    for (const QString& path : databases)
        before.push_back(tablesOf(path));

    DevodivRun run(web.frontRoot(), web.programFolder());
    run.start({QStringLiteral("w") + customer});
    EXPECT_EQ(run.finish(), 0);
    sim.stop();

    const QString reservation =
        QStringLiteral("次回予約 %1月%2日 10:05").arg(tomorrow.month()).arg(tomorrow.day());
    EXPECT_TRUE(sim.printedLines().contains(Line{"PD:0/20/235/", reservation}))
        << run.reports().join(u'\n').toStdString() << web.logLines().join(u'\n').toStdString();
    for (qsizetype i = 0; i < databases.size(); ++i)
        EXPECT_EQ(tablesOf(databases[i]), before[i]) << databases[i].toStdString();
}

} // namespace
