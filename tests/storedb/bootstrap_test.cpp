/*
 * Tests the start-up of a store session. InitTreat opens the store database through MdbConnect,
 * reads the first row of 管理テーブル through T_MasterGet into StoreMemberNo, then runs the server step
 * that sets ClientTag. A step that fails is logged to Err.log with a devodiv(step): prefix and
 * shown once in a time-stamped box, while InitTreat still returns true. The SlowOpener installed
 * in the fake platform counts opens and queries and injects time-outs, which are retried up to
 * kTimeoutAttempts times.
 */
#include "storedb/bootstrap.h"

#include "platform/database.h"
#include "store_fixture.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

// Rows go in with bound parameters; the record read takes the first one inserted.
const QString kMaster =
    QStringLiteral("INSERT INTO 管理テーブル (会員番号, 電話番号) VALUES (?, ?)");
// The log text of a time-out that used up every attempt.
const QString kTimeoutLine = QStringLiteral("時間切れになりました。");
// The store that issued the card; it has no variables here, so no server of its own.
const QString kIssuingStore = QStringLiteral("0000123456");

class BootstrapTest : public ::testing::Test {
protected:
    // ANY: * puts every store in the ANY group, so ClientTag shows whether the server step ran;
    // StoreMemberNo starts as previous so a failed read shows it was left alone.
    void SetUp() override {
        // Every store is in this group, so a tag shows that the server step ran.
        files.writeProgramFile(QStringLiteral("clients.ini"),
                               QStringLiteral("[Overrides]\r\n1=ANY: *\r\n"));
        s.StoreMemberNo = QStringLiteral("previous");
    }

    StoreFixture files;
    FakePlatform fake;
    // Declared before p, so it is installed before the platform is made from fake.
    SlowOpener& databases = installSlowOpener(fake);
    Platform p = fake.platform(files.frontRoot(), files.programFolder());
    StoreSession s;
};

TEST_F(BootstrapTest, OpensTheStoreDatabaseAndReadsItsManagementRecord) {
    const QString store = files.accessStore();
    StoreFixture::exec(store, kMaster, {"0000123456", "03-1234-5678"});
    StoreFixture::exec(store, kMaster, {"0000999999", "second row"});

    EXPECT_TRUE(InitTreat(s, p, kIssuingStore));

    ASSERT_TRUE(s.MdbCon);
    EXPECT_TRUE(s.MdbCon->isOpen());
    ASSERT_TRUE(s.MasterRs);
    // Of the two rows, the first one inserted is read.
    EXPECT_EQ(s.MasterRs->text("電話番号"), "03-1234-5678");
    EXPECT_EQ(s.StoreMemberNo, "0000123456");
    EXPECT_EQ(s.ClientTag, "ANY");
    EXPECT_EQ(s.StoreServer, "");
    EXPECT_FALSE(s.SvrCon);
    // A clean start writes no log and shows no box.
    EXPECT_TRUE(files.logBytes().isEmpty());
    EXPECT_TRUE(fake.view.boxes.empty());
}

TEST_F(BootstrapTest, AStoreDatabaseThatCannotBeOpenedSkipsTheOtherSteps) {
    const QString path = files.front(QStringLiteral("Ondrel.mdb"));
    const struct {
        const char* what;
        QByteArray content; // empty: no file
        QString description;
    } cases[] = {
        {"missing",
         {},
         QStringLiteral(
             "Accessデータベースが存在しません。アプリケーションを再インストールしてください。")},
        {"not a database", "plain text, no database",
         QStringLiteral("データベースの形式 '%1' を認識できません。").arg(path)},
    };
    // Each case starts without the store file or log and with no boxes, so one case's messages
    // cannot reach the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path);
        QFile::remove(files.program(QStringLiteral("Err.log")));
        fake.view.boxes.clear();
        if (!c.content.isEmpty())
            StoreFixture::writeFile(path, c.content);

        EXPECT_TRUE(InitTreat(s, p, kIssuingStore));

        EXPECT_FALSE(s.MdbCon);
        EXPECT_EQ(s.StoreMemberNo, "previous");
        // An unopened store skips the server step, so ClientTag stays empty.
        EXPECT_EQ(s.ClientTag, "") << "the server step ran";
        const QString line = "devodiv(MdbConnect):" + c.description;
        EXPECT_EQ(files.logMessages(), QStringList{line});
        // The box shows the log line after the platform's time stamp.
        ASSERT_EQ(boxTexts(fake.view), QStringList{"2024年3月5日9:05:07 - " + line});
    }
}

TEST_F(BootstrapTest, AManagementRecordThatCannotBeReadIsLoggedAndTheServerStepRuns) {
    const QString store = files.front(QStringLiteral("Ondrel.mdb"));
    const struct {
        const char* what;
        QStringList statements;
        int number;
    } cases[] = {
        {"empty table", {}, dberr::NoCurrentRecord},
        {"null member number",
         {"INSERT INTO 管理テーブル (電話番号) VALUES ('03')"},
         dberr::InvalidUseOfNull},
        {"no member number column",
         {"DROP TABLE 管理テーブル", "CREATE TABLE 管理テーブル (電話番号 TEXT)",
          "INSERT INTO 管理テーブル VALUES ('03')"},
         dberr::ColumnNotFound},
        {"no table", {"DROP TABLE 管理テーブル"}, dberr::TableNotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(store);
        QFile::remove(files.program(QStringLiteral("Err.log")));
        fake.view.boxes.clear();
        // A fresh session per case, so one case's read cannot see another's state.
        s = StoreSession();
        s.StoreMemberNo = QStringLiteral("previous");
        files.accessStore();
        for (const QString& statement : c.statements)
            StoreFixture::exec(store, statement);

        EXPECT_TRUE(InitTreat(s, p, kIssuingStore));

        EXPECT_EQ(s.StoreMemberNo, "previous");
        EXPECT_EQ(s.ClientTag, "ANY") << "the server step did not run";
        const QStringList messages = files.logMessages();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].startsWith("devodiv(T_MasterGet):")) << messages[0].toStdString();
        // mid(21) drops devodiv(T_MasterGet):, which is 21 characters, leaving the description
        // makeDbError gives for the case's number and the table.
        EXPECT_EQ(messages[0].mid(21), makeDbError(c.number, "管理テーブル").description);
        EXPECT_EQ(fake.view.boxes.size(), 1u);
    }
}

TEST_F(BootstrapTest, AStoreDatabaseLockedByTheFrontSystemFailsTheRecordRead) {
    const QString store = files.accessStore();
    StoreFixture::exec(store, kMaster, {"0000123456", "03"});
    const QString holder = QStringLiteral("front-system");
    {
        // A second SQLite connection stands for the front system; BEGIN EXCLUSIVE holds the file's
        // lock while InitTreat runs.
        QSqlDatabase front = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), holder);
        front.setDatabaseName(store);
        ASSERT_TRUE(front.open());
        ASSERT_TRUE(QSqlQuery(front).exec(QStringLiteral("BEGIN EXCLUSIVE")));

        EXPECT_TRUE(InitTreat(s, p, kIssuingStore));
        front.close();
    }
    // Removed after the block, so the QSqlDatabase handle is destroyed before its connection is
    // removed.
    QSqlDatabase::removeDatabase(holder);

    // Only the record read is logged, as Locked; the open itself went through.
    EXPECT_EQ(files.logMessages(),
              QStringList{"devodiv(T_MasterGet):" + makeDbError(dberr::Locked).description});
    EXPECT_EQ(s.StoreMemberNo, "previous");
}

TEST_F(BootstrapTest, TimeoutsOfTheOpenAreRetriedAndLoggedWithoutABox) {
    files.accessStore();
    // One injected time-out, so the second open succeeds.
    databases.fileTimeouts = 1;

    EXPECT_TRUE(MdbConnect(s, p));

    EXPECT_EQ(databases.fileOpens, 2);
    // The retry logs MDB再接続, and a success after a retry shows no box.
    EXPECT_EQ(files.logMessages(), QStringList{"MDB再接続"});
    EXPECT_TRUE(fake.view.boxes.empty());
}

TEST_F(BootstrapTest, TimeoutsOfTheOpenEndAsAFailureOnceTheAttemptsAreUsedUp) {
    files.accessStore();
    databases.fileTimeouts = SlowOpener::kAlways;

    EXPECT_TRUE(InitTreat(s, p, kIssuingStore));

    // One open per attempt, with a reconnect line for each attempt but the last, which logs the
    // time-out instead.
    EXPECT_EQ(databases.fileOpens, kTimeoutAttempts);
    QStringList expected;
    for (int i = 1; i < kTimeoutAttempts; ++i)
        expected << "MDB再接続";
    expected << "devodiv(MdbConnect):" + kTimeoutLine;
    EXPECT_EQ(files.logMessages(), expected);
    // Only the final failure reaches a box.
    EXPECT_EQ(boxTexts(fake.view), QStringList{"2024年3月5日9:05:07 - " + expected.back()});
    EXPECT_EQ(s.StoreMemberNo, "previous");
}

TEST_F(BootstrapTest, TimeoutsOfTheRecordReadAreRetriedSilentlyThenLoggedOnce) {
    const QString store = files.accessStore();
    StoreFixture::exec(store, kMaster, {"0000123456", "03"});
    ASSERT_TRUE(MdbConnect(s, p));

    // The first query times out and the retry reads the row, with nothing logged.
    databases.queryTimeouts = 1;
    EXPECT_TRUE(T_MasterGet(s, p));
    EXPECT_EQ(databases.queries, 2);
    EXPECT_EQ(s.StoreMemberNo, "0000123456");
    EXPECT_TRUE(files.logBytes().isEmpty());

    s.StoreMemberNo = QStringLiteral("previous");
    // Reset so the second half counts only its own queries.
    databases.queries = 0;
    databases.queryTimeouts = SlowOpener::kAlways;
    EXPECT_FALSE(T_MasterGet(s, p));
    EXPECT_EQ(databases.queries, kTimeoutAttempts);
    EXPECT_EQ(files.logMessages(), QStringList{"devodiv(T_MasterGet):" + kTimeoutLine});
    EXPECT_EQ(fake.view.boxes.size(), 1u);
    EXPECT_EQ(s.StoreMemberNo, "previous");
}

TEST_F(BootstrapTest, ALogThatCannotBeWrittenLeavesTheFailureShown) {
    // A folder named Err.log makes writing the log fail; no store database is made, so MdbConnect
    // fails.
    ASSERT_TRUE(QDir(files.programFolder()).mkdir(QStringLiteral("Err.log")));

    EXPECT_TRUE(InitTreat(s, p, kIssuingStore));

    EXPECT_FALSE(s.MdbCon);
    ASSERT_EQ(fake.view.boxes.size(), 1u);
    // The box holds the failure and a second line saying Err.log could not be written.
    const QStringList lines = fake.view.boxes[0].text.split(u'\n');
    ASSERT_EQ(lines.size(), 2) << fake.view.boxes[0].text.toStdString();
    EXPECT_TRUE(
        lines[0].endsWith(QStringLiteral(" - devodiv(MdbConnect):Accessデータベースが存在しません。"
                                         "アプリケーションを再インストールしてください。")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Err.log に書き込めませんでした: ")))
        << lines[1].toStdString();
}

} // namespace
