// What the store database routines report when the web route or a store database fails:
// no password of devodiv.ini reaches Err.log, a message box or standard error, and no
// entry can pass for two; and what another account of the group may put in place of the logs
// takes no record.

#include "cardsim_run.h"
#include "demo_member.h"
#include "harness.h"
#include "local_store.h"
#include "loopback_listener.h"
#include "web_stand_ins.h"

#include <QDate>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const QString kStoreNo = QStringLiteral("0000123456");

const QStringList kPasswords{QStringLiteral("access-Vq7Lm2Xr"), QStringLiteral("server-Kd4Wn8Tz"),
                             QStringLiteral("auth-Hq3TzW8nLc"), QStringLiteral("store-Lm8PwK2xTd")};

// Each test takes servers of its own, so tests can run side by side.
struct Servers {
    explicit Servers(int site)
        : auth(address(site, 0)), webStore(address(site, 1)), store(address(site, 2)) {}
    static QByteArray address(int site, int server) {
        return "127.0.0." + QByteArray::number(100 + 3 * site + server);
    }
    QByteArray auth, webStore, store;
};

// A store whose card of pattern V takes the next reservation from the web, with stand-ins
// of the servers that the cases below break one way or another.
class StoreFailures : public testing::Test {
public:
    explicit StoreFailures(int site) : servers(site) {
        WebStandIns::writeIni(
            web.programFolder() + QStringLiteral("/devodiv.ini"),
            QStringLiteral("[Secrets]\nAccessPassword=%1\nStoreServerUser=sa\n"
                           "StoreServerPassword=%2\nWebAuthUser=NinsyoID\nWebAuthPassword=%3\n"
                           "WebStoreUser=TenpoLoginID\nWebStorePassword=%4\n[Database]\n"
                           "SqlServerOdbc=DRIVER=SQLite3;Database=%5/{address}.sqlite;NoCreat=1;"
                           "Catalog={catalog};UID={user};PWD={password}\n")
                .arg(kPasswords[0], kPasswords[1], kPasswords[2], kPasswords[3], web.webFolder()));
        web.setNetwork(servers.auth, servers.auth);
        storeDatabase({});
        routeTo(QStringLiteral("'tenpo'"));
        for (const QString& statement : DemoMemberStatements())
            local.exec(statement);
    }

    // The store database in the front folder, with the switch to the web reservations.
    void storeDatabase(const QStringList& more) const {
        WebStandIns::makeDatabase(
            web.frontRoot() + QStringLiteral("/Ondrel.mdb"),
            QStringList{
                QStringLiteral("INSERT INTO 管理テーブル (会員番号) VALUES ('%1')").arg(kStoreNo),
                QStringLiteral("INSERT INTO 変数テーブル VALUES ('%1', '90507', '1')")
                    .arg(kStoreNo)} +
                more);
    }

    // The authentication database's route from the store to its web database, whose name
    // is an SQL expression.
    void routeTo(const QString& databaseName) const {
        web.makeServer(servers.auth, {QStringLiteral("INSERT INTO T_サーバ管理 VALUES (1, '%1')")
                                          .arg(QString::fromLatin1(servers.webStore)),
                                      QStringLiteral("INSERT INTO T_DB管理 VALUES ('%1', 1, %2)")
                                          .arg(kStoreNo, databaseName)});
    }

    // Puts the store in the client group KESTREL, whose route failures are logged in detail.
    void kestrel() const {
        WebStandIns::writeIni(web.programFolder() + QStringLiteral("/clients.ini"),
                              QStringLiteral("[FirstMatch]\n1=KESTREL: %1\n").arg(kStoreNo));
    }

    // Writes the card; the reports on standard error.
    QStringList writeCard() {
        CardSimRun sim(QStringLiteral("card in\n"));
        EXPECT_TRUE(sim.ready());
        local.exec("UPDATE devodiv_kanri_TBL SET com_port = ?, patern = 'V'", {sim.link()});
        DevodivRun run(web.frontRoot(), web.programFolder());
        run.start({QStringLiteral("w00012345")});
        EXPECT_EQ(run.finish(), 0);
        return run.reports();
    }

    const Servers servers;
    LoopbackListener auth{servers.auth.constData(), 1433};
    LoopbackListener webStore{servers.webStore.constData(), 1433};
    WebStandIns web;
    LocalStore local{web.frontRoot()};
};

struct FailurePath {
    const char* name;
    int site;
    std::function<void(StoreFailures&)> breakIt;
    const char* logged; // what the failure leaves in Err.log; %1 stands for the web store
};

void PrintTo(const FailurePath& path, std::ostream* os) {
    *os << path.name;
}

class NoSecretInTheClear : public StoreFailures, public testing::WithParamInterface<FailurePath> {
public:
    NoSecretInTheClear() : StoreFailures(GetParam().site) {}
};

TEST_P(NoSecretInTheClear, InTheLogTheBoxesOrStandardError) {
    GetParam().breakIt(*this);
    const QString reports = writeCard().join(u'\n');
    const QString log = web.logLines().join(u'\n');

    EXPECT_TRUE(
        log.contains(QString::fromUtf8(GetParam().logged)
                         .replace(QStringLiteral("%1"), QString::fromLatin1(servers.webStore))))
        << log.toStdString();
    for (const QString& password : kPasswords) {
        EXPECT_FALSE(log.contains(password)) << log.toStdString();
        EXPECT_FALSE(reports.contains(password)) << reports.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, NoSecretInTheClear,
    testing::Values(
        FailurePath{"web_authentication_refuses_the_login", 0,
                    [](StoreFailures& f) { QFile::remove(f.web.serverFile(f.servers.auth)); },
                    "devodiv(WEBSqlConnect):"},
        FailurePath{"web_authentication_without_route_tables", 1,
                    [](StoreFailures& f) {
                        f.web.makeServer(f.servers.auth, {QStringLiteral("DROP TABLE T_DB管理")});
                    },
                    "devodiv(LoginCheck_New):"},
        FailurePath{"web_store_refuses_the_login", 2, [](StoreFailures& f) { f.kestrel(); },
                    "(WEBConnect):WEBSqlConnectで失敗しました。%1：TenpoLoginID：****：tenpo"},
        FailurePath{"store_server_refuses_the_login", 3,
                    [](StoreFailures& f) {
                        f.storeDatabase({QStringLiteral("INSERT INTO 変数テーブル VALUES "
                                                        "('%1', '00004', '%2')")
                                             .arg(kStoreNo, QString::fromLatin1(f.servers.store))});
                    },
                    "devodiv(MsdeConnect):"},
        FailurePath{"access_file_without_a_driver", 4,
                    [](StoreFailures& f) {
                        QFile file(f.web.frontRoot() + QStringLiteral("/Ondrel.mdb"));
                        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                        file.write(QByteArray("\0\x01\0\0Standard Jet DB\0", 20) +
                                   QByteArray(2048, '\0'));
                    },
                    "devodiv(MdbConnect):"}),
    [](const auto& info) { return std::string(info.param.name); });

class ForgedEntry : public StoreFailures {
public:
    ForgedEntry() : StoreFailures(5) {}
};

// A route row whose database name carries a line break and a stamped entry of its own, as a
// web database open to others could: the failure line that names it stays one line.
TEST_F(ForgedEntry, ALineBreakInAValueStaysInItsOwnLine) {
    kestrel();
    const QString forged = QStringLiteral("2099年1月1日0:00:00 - devodiv(InitTreat):偽の記録");
    routeTo(QStringLiteral("'tenpo' || char(13, 10) || '%1'").arg(forged));
    const QStringList reports = writeCard();

    const QDate today = QDate::currentDate();
    const QString stamp =
        QStringLiteral("%1年%2月%3日").arg(today.year()).arg(today.month()).arg(today.day());
    const QStringList entries = cp932::decode(web.logBytes()).split(QStringLiteral("\r\n"));
    ASSERT_GE(entries.size(), 2) << "nothing was logged";
    EXPECT_TRUE(entries.last().isEmpty());
    for (const QString& entry : entries.first(entries.size() - 1))
        EXPECT_TRUE(entry.startsWith(stamp) && !entry.contains(u'\n') && !entry.contains(u'\r'))
            << entry.toStdString();
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [&](const QString& e) {
        return e.contains(QStringLiteral("tenpo ") + forged);
    }));
    for (const QString& report : reports)
        EXPECT_TRUE(report.startsWith(QStringLiteral("status: ")) ||
                    report.startsWith(QStringLiteral("box: ")))
            << report.toStdString();
}

// What an account of the group can leave in a shared log folder in place of a log.
enum class Planted {
    LinkOfAnotherAccount, // to a file of that account's choosing
    FifoNeverRead,        // with a reader that never reads, the pipe full
};

struct PlantedLogs {
    const char* name;
    int site;
    Planted errLog;
    Planted jobs;
};

void PrintTo(const PlantedLogs& logs, std::ostream* os) {
    *os << logs.name;
}

class PlantedInPlaceOfTheLogs : public StoreFailures,
                                public testing::WithParamInterface<PlantedLogs> {
public:
    PlantedInPlaceOfTheLogs() : StoreFailures(GetParam().site) {}
    ~PlantedInPlaceOfTheLogs() override {
        for (const int reader : readers_)
            ::close(reader);
    }

    // The file that a planted link leads to, with what it held before.
    QString target(const QString& log) const {
        return web.frontRoot() + QStringLiteral("/target-") + log;
    }
    static constexpr mode_t kTargetMode = 0644;
    static constexpr const char* kTargetText = "kept\n";

    void plant(Planted what, const QString& log) {
        const QByteArray name = QFile::encodeName(web.programFolder() + u'/' + log);
        if (what == Planted::LinkOfAnotherAccount) {
            QFile file(target(log));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(kTargetText);
            file.close();
            ASSERT_EQ(::chmod(QFile::encodeName(target(log)).constData(), kTargetMode), 0);
            ASSERT_EQ(::symlink(QFile::encodeName(target(log)).constData(), name.constData()), 0);
            constexpr uid_t kOtherAccount = 4242;
            ASSERT_EQ(::lchown(name.constData(), kOtherAccount, kOtherAccount), 0);
            return;
        }
        ASSERT_EQ(::mkfifo(name.constData(), 0666), 0);
        const int reader = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        readers_.push_back(reader);
        const int writer = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        const QByteArray block(4096, 'x');
        while (::write(writer, block.constData(), size_t(block.size())) > 0) {
        }
        ::close(writer);
    }

private:
    std::vector<int> readers_;
};

QString refusalOf(Planted what) {
    return what == Planted::LinkOfAnotherAccount ? QStringLiteral("a link made by another account")
                                                 : QStringLiteral("not a regular file");
}

TEST_P(PlantedInPlaceOfTheLogs, TakesNoRecordAndTheRunEnds) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a link of another account is made by the superuser only";
    const PlantedLogs& logs = GetParam();
    const QString errLog = QStringLiteral("Err.log");
    const QString jobs = QStringLiteral("jobs.jsonl");
    plant(logs.errLog, errLog);
    plant(logs.jobs, jobs);
    // The web authentication refuses the login: a line for Err.log only.
    QFile::remove(web.serverFile(servers.auth));

    // Ends in time with its status (writeCard): a FIFO would hold it for ever.
    const QString reports = writeCard().join(u'\n');

    EXPECT_TRUE(reports.contains(QStringLiteral("Err.log に書き込めませんでした: ") +
                                 refusalOf(logs.errLog) + u')'))
        << reports.toStdString();
    EXPECT_TRUE(reports.contains(QStringLiteral("devodiv: cannot write %1/%2: %3")
                                     .arg(web.programFolder(), jobs, refusalOf(logs.jobs))))
        << reports.toStdString();
    for (const QString& log : {errLog, jobs}) {
        SCOPED_TRACE(log.toStdString());
        QFile file(target(log));
        if (!file.open(QIODevice::ReadOnly))
            continue; // no link there
        EXPECT_EQ(file.readAll(), kTargetText);
        EXPECT_EQ(file.permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ReadUser | QFileDevice::WriteUser |
                                          QFileDevice::ReadGroup | QFileDevice::ReadOther);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Logs, PlantedInPlaceOfTheLogs,
    testing::Values(PlantedLogs{"link_to_err_log_fifo_for_jobs", 6, Planted::LinkOfAnotherAccount,
                                Planted::FifoNeverRead},
                    PlantedLogs{"fifo_for_err_log_link_to_jobs", 7, Planted::FifoNeverRead,
                                Planted::LinkOfAnotherAccount}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
