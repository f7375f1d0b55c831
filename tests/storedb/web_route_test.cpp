// The web route against SQLite stand-ins of the authentication server and the store's web
// server, reached through the SQLite ODBC driver. The probes run on the fake socket with no
// real time passing, except for one whole route on real loopback listeners.

#include "storedb/web_route.h"

#include "fakes.h"
#include "loopback_listener.h"
#include "qt_application.h"
#include "storedb/network.h"
#include "tds_stand_in.h"
#include "web_stand_ins.h"

#include <QCoreApplication>

namespace {

// kStore equals the member number the fixture inserts into 管理テーブル; kServer and kDbName are what a
// route row names for it.
const QString kStore = QStringLiteral("0000123456");
const QString kPrimary = QStringLiteral("127.0.0.41");
const QString kSecondary = QStringLiteral("127.0.0.42");
const QString kServer = QStringLiteral("127.0.0.49");
const QString kDbName = QStringLiteral("tenpo01");

// The route of one store on an authentication server: its database on one web server.
QStringList RouteRows(const QString& store, const QString& server, const QString& db) {
    // Server id 7 links the two tables; the arguments are spliced into the SQL unescaped, so they
    // must carry no single quotes.
    return {QStringLiteral("INSERT INTO T_サーバ管理 VALUES (7, '%1')").arg(server),
            QStringLiteral("INSERT INTO T_DB管理 VALUES ('%1', 7, '%2')").arg(store, db)};
}

// The form in which the fake socket records a probe of port 1433 on a host.
QString Connect(const QString& host) {
    return QStringLiteral("connect %1:1433").arg(host);
}

class WebRoute : public testing::Test {
protected:
    // Timers expire without real time passing, and each dial timer tick runs DialTimerTick on this
    // session. The store row sets only 会員番号, so the emergency flag keeps its default.
    WebRoute() {
        fp.letTimersRunOut();
        fp.dialTimer.onTick = [this] { DialTimerTick(s); };
        folders.setNetwork(kPrimary, kSecondary);
        s.StoreMemberNo = kStore;
        useStore({QStringLiteral("INSERT INTO 管理テーブル (会員番号) VALUES ('0000123456')")});
    }

    // The returned pointer is owned by fp.databases and stays valid only while that opener is not
    // replaced; it runs as a member initializer, after fp is built.
    RecordingOpener* recordConnections() {
        auto opener = std::make_unique<RecordingOpener>(std::move(fp.databases));
        RecordingOpener* recorder = opener.get();
        fp.databases = std::move(opener);
        return recorder;
    }

    // The old store connection is released before the new one is opened through the recording
    // opener.
    void useStore(const QStringList& statements) {
        s.MdbCon.reset();
        s.MdbCon = folders.openStore(*fp.databases, statements);
    }

    // The primary address answers and routes the store to its server, which answers too.
    void routeByPrimary() {
        // The primary's authentication data routes kStore to kServer; kServer gets a file with no
        // rows, and both addresses accept probes.
        folders.makeServer(kPrimary, RouteRows(kStore, kServer, kDbName));
        folders.makeServer(kServer, {});
        fp.tcp.answering << kPrimary << kServer;
    }

    // The connection text expected for an authentication server: catalog 認証 as NinsyoID.
    QString authText(const QString& address) const {
        return QStringLiteral("DRIVER=SQLite3;Database=%1;NoCreat=1;Catalog=認証;UID=NinsyoID;"
                              "PWD=%2")
            .arg(folders.serverFile(address), WebStandIns::kAuthPassword);
    }
    // The connection text expected for the routed store database on kServer as TenpoLoginID.
    QString storeText() const {
        return QStringLiteral("DRIVER=SQLite3;Database=%1;NoCreat=1;Catalog=%2;"
                              "UID=TenpoLoginID;PWD=%3")
            .arg(folders.serverFile(kServer), kDbName, WebStandIns::kStorePassword);
    }

    void expectNoRoute() const {
        EXPECT_TRUE(s.WebServerName.isEmpty());
        EXPECT_TRUE(s.WebDbName.isEmpty());
    }

    // Declaration order matters: connections wraps fp.databases, so fp must be built first.
    WebStandIns folders;
    FakePlatform fp;
    RecordingOpener* connections = recordConnections();
    Platform p = fp.platform(folders.frontRoot(), folders.programFolder());
    StoreSession s;
};

// The authentication server is opened before the store database; each probe connects and then
// closes, and the dial-up object is kept in the session.
TEST_F(WebRoute, OpensTheStoresDatabaseThatThePrimaryAddressNames) {
    routeByPrimary();

    EXPECT_TRUE(WEBConnect(s, p));
    EXPECT_EQ(s.WebServerName, kServer);
    EXPECT_EQ(s.WebDbName, kDbName);
    ASSERT_TRUE(s.WebCon);
    EXPECT_TRUE(s.WebCon->isOpen());
    EXPECT_EQ(connections->texts, (QStringList{authText(kPrimary), storeText()}));
    EXPECT_EQ(fp.tcp.calls, (QStringList{Connect(kPrimary), QStringLiteral("close"),
                                         Connect(kServer), QStringLiteral("close")}));
    EXPECT_EQ(s.DialObject, fp.dialUp);
    EXPECT_EQ(folders.logLines(), QStringList());
    EXPECT_TRUE(fp.view.boxes.empty());
}

TEST_F(WebRoute, AnEmergencyStopAsksNoServer) {
    routeByPrimary();
    // A fourth 管理テーブル column of '1' stops the route before any probe or connection.
    useStore({QStringLiteral("INSERT INTO 管理テーブル VALUES ('0000123456', '', '', '1')")});

    EXPECT_FALSE(WEBConnect(s, p));
    expectNoRoute();
    EXPECT_TRUE(connections->texts.isEmpty());
    EXPECT_TRUE(fp.tcp.calls.isEmpty());
}

TEST_F(WebRoute, AnEmergencyFlagOtherThanOneLetsTheRouteGoOn) {
    routeByPrimary();
    useStore({QStringLiteral("INSERT INTO 管理テーブル VALUES ('0000123456', '', '', '0')")});
    EXPECT_TRUE(WEBConnect(s, p));
}

TEST_F(WebRoute, AnUnreachablePrimaryLeadsToTheSecondary) {
    // kPrimary is left out of answering, so its probe fails and the secondary's route is used.
    folders.makeServer(kSecondary, RouteRows(kStore, kServer, kDbName));
    folders.makeServer(kServer, {});
    fp.tcp.answering << kSecondary << kServer;

    EXPECT_TRUE(WEBConnect(s, p));
    EXPECT_EQ(connections->texts, (QStringList{authText(kSecondary), storeText()}));
    EXPECT_EQ(fp.tcp.calls.filter(QStringLiteral("connect")),
              (QStringList{Connect(kPrimary), Connect(kSecondary), Connect(kServer)}));
}

TEST_F(WebRoute, ASecondaryThatIsThePrimaryIsNotProbedTwice) {
    // With both addresses equal and no address answering, only one probe is made and the route
    // fails.
    folders.setNetwork(kPrimary, kPrimary);

    EXPECT_FALSE(WEBConnect(s, p));
    EXPECT_EQ(fp.tcp.calls.filter(QStringLiteral("connect")), QStringList{Connect(kPrimary)});
    EXPECT_TRUE(connections->texts.isEmpty());
    // Only the KESTREL group logs a route that was not found.
    EXPECT_TRUE(folders.logLines().isEmpty());
}

// kPrimary answers but has no server file, so its login fails and is logged once before the
// secondary is tried.
TEST_F(WebRoute, APrimaryLoginThatFailsLeadsToTheSecondary) {
    // The primary answers the probe but has no authentication database.
    folders.makeServer(kSecondary, RouteRows(kStore, kServer, kDbName));
    folders.makeServer(kServer, {});
    fp.tcp.answering << kPrimary << kSecondary << kServer;

    EXPECT_TRUE(WEBConnect(s, p));
    EXPECT_EQ(connections->texts,
              (QStringList{authText(kPrimary), authText(kSecondary), storeText()}));
    const QStringList lines = folders.logLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("devodiv(WEBSqlConnect):")));
    EXPECT_TRUE(fp.view.boxes.empty());
}

TEST_F(WebRoute, ARouteQueryWithoutRowsEndsTheSearch) {
    // The primary answers for another store only; its empty result stops the search, so the
    // secondary is neither probed nor opened.
    folders.makeServer(kPrimary, RouteRows(QStringLiteral("0000999999"), kServer, kDbName));
    folders.makeServer(kSecondary, RouteRows(kStore, kServer, kDbName));
    fp.tcp.answering << kPrimary << kSecondary << kServer;

    EXPECT_FALSE(WEBConnect(s, p));
    expectNoRoute();
    EXPECT_EQ(connections->texts, QStringList{authText(kPrimary)});
    EXPECT_FALSE(fp.tcp.calls.contains(Connect(kSecondary)));
}

TEST_F(WebRoute, AServerThatDoesNotAnswerIsNoRoute) {
    routeByPrimary();
    // The routed server's probe fails, so LoginCheck_New reports no route and clears both output
    // names from "old" to empty.
    fp.tcp.answering.removeAll(kServer);

    QString serverName = QStringLiteral("old");
    QString dbName = QStringLiteral("old");
    EXPECT_FALSE(LoginCheck_New(s, p, serverName, dbName));
    EXPECT_TRUE(serverName.isEmpty());
    EXPECT_TRUE(dbName.isEmpty());
    EXPECT_FALSE(WEBConnect(s, p));
    expectNoRoute();
}

// For the HALCYON tag, WEBSqlConnect returns NotTried and opens nothing, so WEBConnect fails and
// WebCon stays unset.
TEST_F(WebRoute, TheHalcyonGroupIsNeverConnected) {
    routeByPrimary();
    s.ClientTag = QStringLiteral("HALCYON");

    EXPECT_EQ(WEBSqlConnect(s, p, kPrimary, {QStringLiteral("u"), QStringLiteral("p")},
                            QStringLiteral("認証")),
              WebLogin::NotTried);
    EXPECT_FALSE(WEBConnect(s, p));
    EXPECT_TRUE(connections->texts.isEmpty());
    EXPECT_FALSE(s.WebCon);
}

TEST_F(WebRoute, ProbeExemptStoresUseThePrimaryWithoutProbingIt) {
    // kPrimary is not answering, yet the route succeeds, which shows this member number skips the
    // primary's probe; only kServer is probed.
    const QString exempt = QStringLiteral("0000390517");
    s.StoreMemberNo = exempt;
    folders.makeServer(kPrimary, RouteRows(exempt, kServer, kDbName));
    folders.makeServer(kServer, {});
    fp.tcp.answering << kServer;

    EXPECT_TRUE(WEBConnect(s, p));
    EXPECT_EQ(fp.tcp.calls.filter(QStringLiteral("connect")), QStringList{Connect(kServer)});
}

TEST_F(WebRoute, KestrelLogsWhyTheRouteFailedWithoutAPassword) {
    s.ClientTag = QStringLiteral("KESTREL");
    // With no server answering, this call finds no route; it gives the first log line, whose
    // server and database fields are empty.
    EXPECT_FALSE(WEBConnect(s, p));

    // The route names a server that answers but has no database for the store login.
    folders.makeServer(kPrimary, RouteRows(kStore, kServer, kDbName));
    fp.tcp.answering << kPrimary << kServer;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(WEBConnect(s, p));
    const std::string standardError = testing::internal::GetCapturedStderr();

    expectNoRoute();
    const QStringList lines = folders.logLines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("(WEBConnect):LoginCheck_Newで失敗しました。：：MainForm"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("devodiv(WEBSqlConnect):")));
    EXPECT_EQ(lines[2], QStringLiteral("(WEBConnect):WEBSqlConnectで失敗しました。127.0.0.49："
                                       "TenpoLoginID：****：tenpo01"));
    EXPECT_TRUE(fp.view.boxes.empty());
    for (const QString& password : {WebStandIns::kAuthPassword, WebStandIns::kStorePassword}) {
        EXPECT_FALSE(folders.logBytes().contains(password.toUtf8()));
        EXPECT_EQ(standardError.find(password.toStdString()), std::string::npos);
    }
}

// A closed store connection makes the emergency column unreadable before any probe is made.
TEST_F(WebRoute, AnEmergencyColumnThatCannotBeReadFailsTheRouteWithBoxes) {
    routeByPrimary();
    s.MdbCon->close();

    EXPECT_FALSE(WEBConnect(s, p));
    const QStringList lines = folders.logLines();
    ASSERT_EQ(lines.size(), 3);
    // The failure is logged with its description and its source, run once more, and its
    // second failure reaches WEBConnect.
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("devodiv(LoginCheck_New):")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("devodiv(LoginCheck_New):")));
    EXPECT_EQ(lines[2],
              QStringLiteral("(WEBConnect):") + makeDbError(dberr::ObjectClosed).description);
    EXPECT_EQ(fp.view.boxes.size(), 3u);
    EXPECT_TRUE(fp.tcp.calls.isEmpty());
}

TEST_F(WebRoute, ADialUpThatDoesNotComeUpEndsTheRouteWithABox) {
    // The third argument makes the dial-up fail to come up, so the route ends after logging
    // DialSet and showing two boxes.
    folders.setNetwork(kPrimary, kSecondary, 1);

    EXPECT_FALSE(WEBConnect(s, p));
    EXPECT_EQ(folders.logLines(),
              QStringList{QStringLiteral("devodiv(DialSet):接続できませんでした(Wavepost.exe)")});
    ASSERT_EQ(fp.view.boxes.size(), 2u);
    EXPECT_EQ(fp.view.boxes[1],
              (Box{QStringLiteral("接続できませんでした"), QStringLiteral("確認メッセージ"),
                   BoxIcon::Error, BoxModality::Application}));
    EXPECT_TRUE(fp.tcp.calls.isEmpty());
}

TEST_F(WebRoute, ADialUpFacilityThatCannotBeHadIsLoggedWithABox) {
    // Failing to obtain the dial-up object is logged with its description under WEBConnect and
    // shows one box.
    fp.newDialUp = []() -> std::shared_ptr<DialUp> {
        throw DbError{429,
                      QStringLiteral("ActiveX コンポーネントはオブジェクトを作成できません。")};
    };
    EXPECT_FALSE(WEBConnect(s, p));
    EXPECT_EQ(folders.logLines(),
              QStringList{QStringLiteral(
                  "(WEBConnect):ActiveX コンポーネントはオブジェクトを作成できません。")});
    EXPECT_EQ(fp.view.boxes.size(), 1u);
}

TEST_F(WebRoute, FeildCheckSaysNoOnlyWhenTheSchemaWasReadWithoutTheColumn) {
    // WEB kind columns are checked through WebCon, which here is the store connection.
    s.WebCon = s.MdbCon;
    struct Case {
        const char* table;
        const char* column;
        const char* kind;
        bool found;
    };
    for (const Case& c :
         {Case{"管理テーブル", "緊急停止", "", true}, Case{"管理テーブル", "停止", "", false},
          Case{"予約テーブル", "店舗コード", "WEB", true},
          Case{"予約テーブル", "店舗", "WEB", false},
          // No connection for an unknown kind: the schema is not read.
          Case{"予約テーブル", "店舗", "LOCAL", true}}) {
        SCOPED_TRACE(c.column);
        EXPECT_EQ(Feild_check(s, QString::fromUtf8(c.table), QString::fromUtf8(c.column),
                              QString::fromUtf8(c.kind)),
                  c.found);
    }
    // A store with a server of its own is asked there; one never opened cannot say no.
    s.StoreServer = QStringLiteral("SVDB");
    // SvrCon was never opened, so the schema cannot be read and the check answers yes.
    EXPECT_TRUE(Feild_check(s, QStringLiteral("管理テーブル"), QStringLiteral("停止"), {}));
    // The local file's tables are always asked of the store database connection.
    EXPECT_FALSE(Feild_check(s, QStringLiteral("devodiv_kanri_TBL"), QStringLiteral("x"), {}));
}

// Because sp_columns is refused, Feild_check cannot rule the column out and answers yes. The flag
// query then reads 1 from SvrCon, so LoginCheck_New fails without probing or logging.
TEST_F(WebRoute, AnEmergencyStopStandsWhenTheServerRefusesItsSchema) {
    // The store's own server, which will not describe its columns but holds the stop flag.
    EnsureQtApplication();
    const QString password = QStringLiteral("tds-Qe5Wd2Rk");
    const TdsStandIn server(
        {QStringLiteral("127.0.0.248")},
        TdsStandIn::script(
            password, {{QStringLiteral("refuse"), QJsonArray{QStringLiteral("sp_columns")}},
                       {QStringLiteral("answers"),
                        QJsonArray{QJsonObject{
                            {QStringLiteral("match"), QStringLiteral("緊急停止")},
                            {QStringLiteral("columns"), TdsStandIn::columns({{"緊急停止", "int"}})},
                            {QStringLiteral("rows"), TdsStandIn::rows({QJsonArray{1}})}}}}}));
    ASSERT_TRUE(server.ready());
    routeByPrimary();
    s.StoreServer = QStringLiteral("127.0.0.248");
    s.SvrCon = makeSqlDatabaseOpener(fp.clock)->openConnection(
        TdsStandIn::freeTds(QStringLiteral("127.0.0.248,1433"), password));

    EXPECT_TRUE(Feild_check(s, QStringLiteral("管理テーブル"), QStringLiteral("緊急停止"), {}));
    QString serverName, dbName;
    EXPECT_FALSE(LoginCheck_New(s, p, serverName, dbName));
    EXPECT_TRUE(fp.tcp.calls.isEmpty()) << "no authentication server is asked";
    EXPECT_TRUE(folders.logLines().isEmpty());
}

// The whole route with the Qt socket, event loop, timer and clock against real listeners.
class WebRouteOnLoopback : public WebRoute {
protected:
    // The Qt application must exist before any fixture builds the Qt socket, timer and event loop.
    static void SetUpTestSuite() { EnsureQtApplication(); }

    QtProbeParts qt;
    // Wraps the fake platform with the Qt parts and a real dial-up factory; tests use real, not p.
    Platform real = qt.around(fp, Locations{folders.frontRoot(), folders.programFolder()},
                              [] { return makeDialUp(); });
};

TEST_F(WebRouteOnLoopback, ReachesTheStoresDatabaseThroughTheProbes) {
    const QString primary = QStringLiteral("127.0.0.51");
    const QString server = QStringLiteral("127.0.0.59");
    // Using the same address for both ensures only one authentication probe is needed.
    folders.setNetwork(primary, primary);
    folders.makeServer(primary, RouteRows(kStore, server, kDbName));
    folders.makeServer(server, {});
    // Real listeners on port 1433 let the Qt socket's probes of both addresses connect.
    const LoopbackListener authServer("127.0.0.51", 1433);
    const LoopbackListener storeServer("127.0.0.59", 1433);

    EXPECT_TRUE(WEBConnect(s, real));
    EXPECT_EQ(s.WebServerName, server);
    EXPECT_TRUE(folders.logLines().isEmpty());
}

} // namespace
