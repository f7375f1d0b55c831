// A write job of pattern M whose store has a SQL Server of its own (variable 00004), reached
// through the real FreeTDS driver on a stand-in that stalls: the job never freezes (the
// cancel is taken at once, headless or with the window) and never waits past its bounds.

#include "cardsim_run.h"
#include "demo_member.h"
#include "harness.h"
#include "local_store.h"
#include "tds_stand_in.h"
#include "web_stand_ins.h"

#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

const QString kStoreNo = QStringLiteral("0000123456");
const QString kMember = QStringLiteral("00012345");
// Each test has its server on an address of its own: ctest may run them side by side.
const QString kServerForTheCancel = QStringLiteral("127.0.0.249");
const QString kServerForTheWrite = QStringLiteral("127.0.0.250");
const QString kPassword = QStringLiteral("tds-Zc6Yn1Mb");

class SilentStoreServer : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim.ready());
        for (const QString& statement : DemoMemberStatements())
            store.exec(statement);
        store.exec("UPDATE devodiv_kanri_TBL SET com_port = ?, patern = 'M'", {sim.link()});
        // The standard FreeTDS connection text, statements bounded at one second.
        WebStandIns::writeIni(web.programFolder() + QStringLiteral("/devodiv.ini"),
                              QStringLiteral("[Secrets]\nStoreServerUser=sa\n"
                                             "StoreServerPassword=%1\n[Database]\nQueryTimeout=1\n")
                                  .arg(kPassword));
    }

    // The store database names the store's own SQL Server at this address.
    void storeServerAt(const QString& address) {
        WebStandIns::makeDatabase(
            web.frontRoot() + QStringLiteral("/Ondrel.mdb"),
            {QStringLiteral("INSERT INTO 管理テーブル (会員番号) VALUES ('%1')").arg(kStoreNo),
             QStringLiteral("INSERT INTO 変数テーブル VALUES ('%1', '00004', '%2')")
                 .arg(kStoreNo, address)});
    }

    static QJsonObject script(QJsonObject more) {
        more.insert(QStringLiteral("logins"), QJsonObject{{QStringLiteral("sa"), kPassword}});
        more.insert(QStringLiteral("databases"), QJsonArray{QStringLiteral("ondrelSQL")});
        return more;
    }

    // Waits until the server has taken one more login, the program's: the job is then
    // inside its store database step.
    static bool loggedIn(const TdsStandIn& server, qsizetype before) {
        for (int i = 0; i < 300; ++i) {
            if (server.requests(QStringLiteral("login")).size() > before)
                return true;
            QThread::msleep(50);
        }
        return false;
    }

    WebStandIns web;
    LocalStore store{web.frontRoot()};
    CardSimRun sim{QStringLiteral("card in\n")};
};

TEST_F(SilentStoreServer, TheCancelIsTakenWhileTheServerIsSilent) {
    storeServerAt(kServerForTheCancel);
    const TdsStandIn server({kServerForTheCancel}, script({{QStringLiteral("stall_after_login"),
                                                            QStringLiteral("silent")}}));
    ASSERT_TRUE(server.ready());
    enum class Ask { Headless, Window };
    for (const Ask ask : {Ask::Headless, Ask::Window}) {
        SCOPED_TRACE(ask == Ask::Headless ? "headless" : "window");
        const qsizetype logins = server.requests(QStringLiteral("login")).size();
        DevodivRun run(web.frontRoot(), web.programFolder());
        if (ask == Ask::Window)
            run.showWindow(web.programFolder() + QStringLiteral("/window.png"));
        run.start({QStringLiteral("w") + kMember});
        // Ctrl+C is taken once its listener is there; the terminate request from the start.
        if (ask == Ask::Headless) {
            ASSERT_TRUE(run.waitUntilCancelReady());
        }
        ASSERT_TRUE(loggedIn(server, logins));
        QElapsedTimer asked;
        asked.start();
        // Ctrl+C headless; the front system's terminate request with the window, which is
        // the cancel button's click.
        if (ask == Ask::Headless)
            run.interrupt();
        else
            run.terminate();
        // The open alone may take the login time-out and more: an answer within seconds is
        // an answer taken during the call.
        EXPECT_EQ(run.finish(10s), 1) << run.reports().join(u'\n').toStdString();
        EXPECT_LT(asked.elapsed(), 3000);
        EXPECT_TRUE(sim.printedLines().isEmpty()) << "no card was written";
    }
}

TEST_F(SilentStoreServer, ACardIsStillWrittenWithinTheBounds) {
    storeServerAt(kServerForTheWrite);
    // The server takes the login, then never answers the management record's query.
    const TdsStandIn server(
        {kServerForTheWrite},
        script({{QStringLiteral("answers"),
                 QJsonArray{QJsonObject{{QStringLiteral("match"), QStringLiteral("管理テーブル")},
                                        {QStringLiteral("stall"), QStringLiteral("silent")}}}}}));
    ASSERT_TRUE(server.ready());
    DevodivRun run(web.frontRoot(), web.programFolder());
    run.start({QStringLiteral("w") + kMember});
    EXPECT_EQ(run.finish(60s), 0) << run.reports().join(u'\n').toStdString();
    sim.stop();
    EXPECT_FALSE(sim.printedLines().isEmpty());
    // The query timed out, was run again on a link the driver had given up, and failed:
    // logged by the step and by the bootstrap, and the card goes on without the server.
    const QStringList lines = web.logLines();
    ASSERT_EQ(lines.size(), 2) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("devodiv(MsdeConnect):")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("devodiv(InitTreat):")));
}

} // namespace
