/*
 * Tests InitTreat and MsdeConnect, which read the issuing store's server address from variable
 * 00004 in the Access database. They open that server's catalog and take its management record and
 * member number in place of the Access ones. Each server here is a SQLite file named
 * address-catalog in the servers folder, reached through the template written to devodiv.ini.
 * SlowOpener counts connection opens and can make them time out. Failures are expected as
 * MsdeConnect and InitTreat log lines whose boxes never show the password, with the Access record
 * kept. Later tests cover the clients.ini table that sets ClientTag and addresses reached through
 * FreeTDS.
 */
#include "storedb/internal/server_connection.h"

#include "platform/database.h"
#include "qt_application.h"
#include "store_fixture.h"
#include "storedb/bootstrap.h"
#include "tds_stand_in.h"

#include <gtest/gtest.h>

namespace {

const QString kPassword = QStringLiteral("S3cret-Pw");
const QString kMaster =
    QStringLiteral("INSERT INTO 管理テーブル (会員番号, 電話番号, 店舗切替FLG) VALUES (?, ?, ?)");
const QString kVariable = QStringLiteral("INSERT INTO 変数テーブル VALUES (?, ?, ?)");

// Stand-in servers are SQLite files named after the address and the catalog, reached
// through the SQLite ODBC driver with the login of devodiv.ini in the connection text.
class ServerConnectionTest : public ::testing::Test {
protected:
    // The template places the servers folder, address and catalog into the SQLite file path, so
    // server() can create exactly the file a given address and catalog will open.
    void SetUp() override {
        files.writeProgramFile(
            QStringLiteral("devodiv.ini"),
            QStringLiteral("[Secrets]\r\nStoreServerUser=sa\r\nStoreServerPassword=%1\r\n"
                           "[Database]\r\nSqlServerOdbc=DRIVER=SQLite3;Database=%2/"
                           "{address}-{catalog}.sqlite;UID={user};PWD={password}\r\n")
                .arg(kPassword, files.servers()));
        access = files.accessStore();
    }

    // The inserted row's phone-number column holds "access", which tells the Access record apart
    // from a server's. The catalog goes into the switch column, and the member becomes the issuing
    // store for later variable rows.
    void store(const QString& member, const QVariant& catalog = {}) {
        StoreFixture::exec(access, kMaster, {member, "access", catalog});
        issuingStore = member;
    }
    void variable(const QString& code, const QString& value) const {
        // Each variable row belongs to the current issuing store; tests put the server address
        // under code 00004.
        StoreFixture::exec(access, kVariable, {issuingStore, code, value});
    }
    // Creates an empty store at the path the template produces for this address and catalog, and
    // returns that path for inserting rows.
    QString server(const QString& address, const QString& catalog) const {
        const QString path =
            files.servers() + QStringLiteral("/%1-%2.sqlite").arg(address, catalog);
        files.makeStore(path);
        return path;
    }

    // No line, no box carries the server password.
    void expectNoPasswordShown() const {
        EXPECT_FALSE(cp932::decode(files.logBytes()).contains(kPassword));
        for (const Box& box : fake.view.boxes)
            EXPECT_FALSE(box.text.contains(kPassword) || box.title.contains(kPassword));
    }

    StoreFixture files;
    QString access;
    FakePlatform fake;
    // Counts connection opens and can make them time out, for the checks below.
    SlowOpener& databases = installSlowOpener(fake);
    Platform p = fake.platform(files.frontRoot(), files.programFolder());
    StoreSession s;
    // The store that issued the card, whose variables are read.
    QString issuingStore;
};

// The phone number "server" and the member number show that both values came from the server's
// record, with nothing logged and no box shown.
TEST_F(ServerConnectionTest, TheStoresServerGivesTheManagementRecord) {
    store("0000500001");
    variable("00004", "127.0.0.9");
    StoreFixture::exec(server("127.0.0.9", "ondrelSQL"), kMaster, {"0000500002", "server", {}});

    EXPECT_TRUE(InitTreat(s, p, issuingStore));

    EXPECT_EQ(s.StoreServer, "127.0.0.9");
    ASSERT_TRUE(s.SvrCon);
    EXPECT_TRUE(s.SvrCon->isOpen());
    ASSERT_TRUE(s.MasterRs);
    EXPECT_EQ(s.MasterRs->text("電話番号"), "server");
    EXPECT_EQ(s.StoreMemberNo, "0000500002");
    EXPECT_TRUE(files.logBytes().isEmpty());
    EXPECT_TRUE(fake.view.boxes.empty());
}

// With no 00004 variable, the session keeps the Access record and opens no connection.
TEST_F(ServerConnectionTest, WithoutAServerNothingIsOpenedOrLogged) {
    store("0000500001");
    EXPECT_TRUE(InitTreat(s, p, issuingStore));
    EXPECT_EQ(s.StoreServer, "");
    EXPECT_FALSE(s.SvrCon);
    EXPECT_EQ(databases.connectionOpens, 0);
    ASSERT_TRUE(s.MasterRs);
    EXPECT_EQ(s.MasterRs->text("電話番号"), "access");
    EXPECT_TRUE(files.logBytes().isEmpty());
}

// For members in the switch group, the trimmed switch value names the catalog, and null or blank
// falls back to ondrelSQL. Member 0000668001 has shop2 set but is outside the group and still gets
// ondrelSQL. Each case clears the table and the session, and uses its member number as the server
// address.
TEST_F(ServerConnectionTest, TheCatalogSwitchGroupTakesItsDatabaseFromTheAccessRecord) {
    const struct {
        const char* what;
        QString member;
        QVariant flag;
        QString catalog;
    } cases[] = {
        {"named, with blanks", "0000667001", " shop2 ", "shop2"},
        {"null", "0000667002", QVariant(), "ondrelSQL"},
        {"blank", "0000667003", "   ", "ondrelSQL"},
        {"another store", "0000668001", "shop2", "ondrelSQL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StoreFixture::exec(access, "DELETE FROM 管理テーブル");
        s = StoreSession();
        store(c.member, c.flag);
        variable("00004", c.member);
        StoreFixture::exec(server(c.member, c.catalog), kMaster, {c.member, c.catalog, {}});

        EXPECT_TRUE(InitTreat(s, p, issuingStore));

        ASSERT_TRUE(s.MasterRs);
        EXPECT_EQ(s.MasterRs->text("電話番号"), c.catalog);
    }
    EXPECT_TRUE(files.logBytes().isEmpty());
}

TEST_F(ServerConnectionTest, AnAccessRecordWithoutTheSwitchColumnUsesTheStandardDatabase) {
    // The table is rebuilt with only the member column, so reading a missing switch column must
    // not fail.
    StoreFixture::exec(access, "DROP TABLE 管理テーブル");
    StoreFixture::exec(access, "CREATE TABLE 管理テーブル (会員番号 TEXT)");
    StoreFixture::exec(access, "INSERT INTO 管理テーブル VALUES ('0000667001')");
    issuingStore = "0000667001";
    variable("00004", "127.0.0.9");
    StoreFixture::exec(server("127.0.0.9", "ondrelSQL"), kMaster, {"0000667001", "standard", {}});

    EXPECT_TRUE(InitTreat(s, p, issuingStore));
    EXPECT_EQ(s.CatalogName, "ondrelSQL");
    ASSERT_TRUE(s.MasterRs);
    EXPECT_EQ(s.MasterRs->text("電話番号"), "standard");
}

// The server file's folder does not exist, so every open fails. There are two opens, and two log
// lines whose MsdeConnect and InitTreat prefixes carry the driver failure. Two boxes appear, no
// server connection stays, and the Access record and member number remain.
TEST_F(ServerConnectionTest, AServerThatCannotBeOpenedIsTriedTwiceThenLeftToInitTreat) {
    store("0000500001");
    variable("00004", "no-such-folder/sv"); // the stand-in's folder is missing

    EXPECT_FALSE(InitTreat(s, p, issuingStore));

    EXPECT_EQ(databases.connectionOpens, 2);
    const QStringList messages = files.logMessages();
    ASSERT_EQ(messages.size(), 2);
    const QString failure = makeDbError(dberr::DriverFailed).description;
    EXPECT_TRUE(messages[0].startsWith("devodiv(MsdeConnect):" + failure))
        << messages[0].toStdString();
    EXPECT_TRUE(messages[1].startsWith("devodiv(InitTreat):" + failure))
        << messages[1].toStdString();
    EXPECT_EQ(fake.view.boxes.size(), 2u);
    EXPECT_FALSE(s.SvrCon);
    ASSERT_TRUE(s.MasterRs);
    EXPECT_EQ(s.MasterRs->text("電話番号"), "access");
    EXPECT_EQ(s.StoreMemberNo, "0000500001");
    expectNoPasswordShown();
}

// A server catalog without a management row gives the no-current-record error under both routines.
// InitTreat returns false and the Access member number is kept.
TEST_F(ServerConnectionTest, AnEmptyRecordOnTheServerKeepsTheAccessMemberNumber) {
    store("0000500001");
    variable("00004", "127.0.0.9");
    server("127.0.0.9", "ondrelSQL");

    EXPECT_FALSE(InitTreat(s, p, issuingStore));

    const QString noRecord = makeDbError(dberr::NoCurrentRecord).description;
    EXPECT_EQ(files.logMessages(),
              (QStringList{"devodiv(MsdeConnect):" + noRecord, "devodiv(InitTreat):" + noRecord}));
    EXPECT_EQ(s.StoreMemberNo, "0000500001");
    expectNoPasswordShown();
}

TEST_F(ServerConnectionTest, ServerTimeoutsAreBoundedThenHandledAsAFailure) {
    store("0000500001");
    variable("00004", "127.0.0.9");
    StoreFixture::exec(server("127.0.0.9", "ondrelSQL"), kMaster, {"0000500002", "server", {}});

    // One timeout is absorbed by the retry: the second open succeeds, the server's member number
    // is used and nothing is logged.
    databases.connectionTimeouts = 1;
    EXPECT_TRUE(InitTreat(s, p, issuingStore));
    EXPECT_EQ(databases.connectionOpens, 2);
    EXPECT_EQ(s.StoreMemberNo, "0000500002");
    EXPECT_TRUE(files.logBytes().isEmpty());

    // The session and the open count are reset so the second half counts from zero.
    s = StoreSession();
    issuingStore = "0000500001";
    databases.connectionOpens = 0;
    databases.connectionTimeouts = SlowOpener::kAlways;
    EXPECT_FALSE(InitTreat(s, p, issuingStore));
    // The attempts of the time-out rule, then the one more run after a logged failure.
    EXPECT_EQ(databases.connectionOpens, kTimeoutAttempts + 1);
    EXPECT_EQ(files.logMessages(), (QStringList{"devodiv(MsdeConnect):時間切れになりました。",
                                                "devodiv(InitTreat):時間切れになりました。"}));
    EXPECT_EQ(s.StoreMemberNo, "0000500001");
}

// The address SVDB opens nothing and leaves StoreServer empty. It logs one MsdeConnect line that
// names SVDB and shows no box, while InitTreat still returns true.
TEST_F(ServerConnectionTest, TheServerNamedSvdbIsNoServerToConnectTo) {
    store("0000500001");
    variable("00004", "SVDB");

    EXPECT_TRUE(InitTreat(s, p, issuingStore));

    EXPECT_EQ(databases.connectionOpens, 0);
    EXPECT_FALSE(s.SvrCon);
    EXPECT_EQ(s.StoreServer, "") << "later lookups go to the Access database";
    EXPECT_EQ(s.StoreMemberNo, "0000500001");
    const QStringList messages = files.logMessages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("devodiv(MsdeConnect):"));
    EXPECT_TRUE(messages[0].contains("SVDB"));
    EXPECT_TRUE(fake.view.boxes.empty());
}

// --- the client table ---

const QString kClients = QStringLiteral("[FirstMatch]\r\n"
                                        "1=FIRST: 0000111*, 0000222333\r\n"
                                        "2=SECOND: 0000444555, 0000444666\r\n"
                                        "3=THIRD: 0000777*\r\n"
                                        "4=FOURTH: 0000888111\r\n"
                                        "[Variables]\r\n"
                                        "1=90001: 1 = VARONE\r\n"
                                        "2=90002: WORDA, WORDB = HALCYON; 0000999999 = HALCYON2\r\n"
                                        "3=90003: 1 = VARTHREE\r\n"
                                        "[Overrides]\r\n"
                                        "1=KESTREL: 000088*\r\n"
                                        "2=LATE: 0000888*\r\n");

// FirstMatch rows match a member by its exact number or by a prefix ending in a star, and a hit
// skips the Variables stage. Variables rows match on a variable's value, and a later matching row
// replaces an earlier one. In the 90002 row, the entry for member 0000999999 wins over the WORDA
// entry. Overrides come last, and the last matching row wins even over a FirstMatch exact number,
// so 0000888111 gives LATE, not FOURTH.
TEST_F(ServerConnectionTest, TheClientTableStagesInTheirOrder) {
    files.writeProgramFile(QStringLiteral("clients.ini"), kClients);
    const struct {
        QString member;
        std::vector<std::pair<QString, QString>> variables;
        QString tag;
    } cases[] = {
        {"0000111999", {{"90001", "1"}}, "FIRST"},
        {"0000222333", {}, "FIRST"},
        {"0000222334", {}, ""},
        {"0000444666", {{"90003", "1"}}, "SECOND"},
        {"0000777000", {}, "THIRD"},
        {"0000555000", {{"90001", "1"}}, "VARONE"},
        {"0000555000", {{"90001", "1"}, {"90002", "WORDB"}}, "HALCYON"},
        {"0000555000", {{"90001", "1"}, {"90002", "WORDC"}}, "VARONE"},
        {"0000555000", {{"90001", "0"}, {"90003", "1"}}, "VARTHREE"},
        {"0000999999", {{"90002", "WORDA"}}, "HALCYON2"},
        {"0000555000", {}, ""},
        {"0000881000", {{"90001", "1"}}, "KESTREL"},
        {"0000888000", {}, "LATE"},
        {"0000888111", {}, "LATE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member.toStdString() + " " + c.tag.toStdString());
        StoreFixture::exec(access, "DELETE FROM 変数テーブル");
        s = StoreSession();
        issuingStore = c.member;
        for (const auto& [code, value] : c.variables)
            variable(code, value);
        // MsdeConnect is called on its own here, so the session is first given its Access
        // connection and member number.
        ASSERT_TRUE(MdbConnect(s, p));
        s.StoreMemberNo = c.member;

        MsdeConnect(s, p, issuingStore);

        EXPECT_EQ(s.ClientTag, c.tag);
    }
}

// clients.ini is read with the profile rules. These are case-insensitive sections, trimmed keys
// and values, quotes removed and ';' comment lines. Numbered rows are read from 1 until the first
// missing number, so row 3 after a gap is never seen. A row without a colon matches nothing, and
// later rows still apply.
TEST_F(ServerConnectionTest, TheClientTableFileReadsLikeAnyProfile) {
    const struct {
        const char* what;
        QString text; // empty: no file
        QString tag;
    } cases[] = {
        {"no file", {}, ""},
        {"no sections", "; nothing here\r\n", ""},
        {"odd case and blanks", "[firstmatch]\r\n 1 =  Shop :  0000123* \r\n", "Shop"},
        {"rows end at a gap", "[FirstMatch]\r\n1=A: 1*\r\n3=B: 0000123*\r\n", ""},
        {"a row without a colon matches nothing", "[Overrides]\r\n1=0000123*\r\n2=B: 0*\r\n", "B"},
        {"quoted", "[Overrides]\r\n1=\"Q: 0000123456\"\r\n", "Q"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(files.program(QStringLiteral("clients.ini")));
        if (!c.text.isEmpty())
            files.writeProgramFile(QStringLiteral("clients.ini"), c.text);
        s = StoreSession();
        // Member and issuing store share one number, so only the table's rules decide the tag.
        s.StoreMemberNo = issuingStore = QStringLiteral("0000123456");
        MsdeConnect(s, p, issuingStore);
        EXPECT_EQ(s.ClientTag, c.tag);
    }
}

// A null variant and a null string both give empty text. Spaces are trimmed from both ends while a
// leading tab stays, and a number is turned into its text.
TEST(NullTrimGet, EmptyForNullElseTheTextWithoutItsEndBlanks) {
    EXPECT_EQ(NullTrimGet(QVariant()), "");
    EXPECT_EQ(NullTrimGet(QVariant(QMetaType::fromType<QString>())), "");
    EXPECT_EQ(NullTrimGet(QStringLiteral("  shop 2  ")), "shop 2");
    EXPECT_EQ(NullTrimGet(QStringLiteral("\tshop ")), "\tshop");
    EXPECT_EQ(NullTrimGet(12), "12");
}

// The standard connection text, through FreeTDS to a stand-in that speaks the server's wire
// protocol: a bare host, a host with its port and a named instance all reach their server.
TEST_F(ServerConnectionTest, EveryAddressFormReachesTheStoresServer) {
    // The Qt application must exist before the servers start. This settings file has no template,
    // so the standard FreeTDS text is used.
    EnsureQtApplication();
    files.writeProgramFile(
        QStringLiteral("devodiv.ini"),
        QStringLiteral("[Secrets]\r\nStoreServerUser=sa\r\nStoreServerPassword=%1\r\n")
            .arg(kPassword));
    // Every server gets the same script, which answers any query containing FROM 管理テーブル with one
    // row holding member 0000500009.
    const QJsonObject script = TdsStandIn::script(
        kPassword,
        {{QStringLiteral("tables"),
          QJsonObject{
              {QStringLiteral("管理テーブル"),
               QJsonObject{
                   {QStringLiteral("columns"), TdsStandIn::columns({{"会員番号", "nvarchar"}})},
                   {QStringLiteral("rows"), TdsStandIn::rows({QJsonArray{"0000500009"}})}}}}},
         {QStringLiteral("answers"),
          QJsonArray{QJsonObject{{QStringLiteral("match"), QStringLiteral("FROM 管理テーブル")},
                                 {QStringLiteral("table"), QStringLiteral("管理テーブル")}}}}});
    const QString host = QStringLiteral("127.0.0.247");
    // There are three servers on one host: the default port, port 14331, and port 14332 under
    // instance TENPO, one for each address form below.
    const TdsStandIn standard({host}, script);
    const TdsStandIn ported({host, 14331}, script);
    const TdsStandIn named({host, 14332, QStringLiteral("TENPO")}, script);
    ASSERT_TRUE(standard.ready() && ported.ready() && named.ready());
    store("0000500001");
    const struct {
        QString address;
        const TdsStandIn& server;
    } cases[] = {{host, standard},
                 {host + QStringLiteral(",14331"), ported},
                 {host + QStringLiteral("\\TENPO"), named}};
    // Each address gets a fresh session on the same Access file. The 00004 row is deleted after
    // each run, so the next insert is the only address present.
    for (const auto& c : cases) {
        StoreSession run;
        run.MdbCon = p.databases.openFile(access);
        variable("00004", c.address);
        MsdeConnect(run, p, issuingStore);
        EXPECT_EQ(run.StoreMemberNo, "0000500009") << c.address.toStdString();
        // Exactly one login on each server shows that its address form reached that server and no
        // other.
        EXPECT_EQ(c.server.requests(QStringLiteral("login")).size(), 1) << c.address.toStdString();
        StoreFixture::exec(access, QStringLiteral("DELETE FROM 変数テーブル"));
    }
    EXPECT_TRUE(files.logBytes().isEmpty()) << cp932::decode(files.logBytes()).toStdString();
}

} // namespace
