// devodiv-check as the person installing runs it: against the simulated device and
// against set-ups broken in the ways installations break.

#include "cardsim_run.h"
#include "harness.h"
#include "local_store.h"
#include "tds_stand_in.h"
#include "web_stand_ins.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <functional>
#include <gtest/gtest.h>

namespace {

struct CheckOutput {
    int status = -1;
    QString out;
    QString err;

    // The line of the first check of that name that did not come out "ok".
    QString notOk(const QString& name) const {
        for (const QString& line : out.split(u'\n'))
            if (!line.startsWith(QStringLiteral("ok ")) && line.mid(6).startsWith(name + u' '))
                return line;
        return {};
    }
    QString line(const QString& name) const {
        for (const QString& line : out.split(u'\n'))
            if (line.mid(6).startsWith(name + u' '))
                return line;
        return {};
    }
};

class CheckTool : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim.ready());
        QFile::copy(QStringLiteral(DEVODIV_SOURCE_DIR "/devodiv.ini"), program(u"devodiv.ini"));
        QFile::copy(QStringLiteral(DEVODIV_SOURCE_DIR "/clients.ini"), program(u"clients.ini"));
        QFile::setPermissions(program(u"devodiv.ini"), QFile::ReadOwner | QFile::WriteOwner);
        store.exec("INSERT INTO devodiv_kanri_TBL (com_port, patern) VALUES (?, 'E')",
                   {sim.link()});
    }

    QString program(QStringView name) const {
        return programFolder.path() + u'/' + name.toString();
    }

    void writeProgramFile(QStringView name, const QByteArray& text) const {
        QFile file(program(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    CheckOutput check(const QStringList& arguments = {}) const {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DEVODIV_FRONT_ROOT"), store.frontRoot());
        env.insert(QStringLiteral("DEVODIV_HOME"), programFolder.path());
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(DEVODIV_CHECK), arguments);
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
            return {};
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    CardSimRun sim;
    LocalStore store;
    QTemporaryDir programFolder;
};

// The store database of the front folder, naming `server` as the store's own SQL Server.
void makeStoreNamingServer(const QString& frontRoot, const QString& server) {
    const QString storeNo = QStringLiteral("0000123456");
    WebStandIns::makeDatabase(
        frontRoot + QStringLiteral("/Ondrel.mdb"),
        {QStringLiteral("INSERT INTO 管理テーブル (会員番号) VALUES ('%1')").arg(storeNo),
         QStringLiteral("INSERT INTO 変数テーブル VALUES ('%1', '00004', '%2')")
             .arg(storeNo, server)});
}

TEST_F(CheckTool, AWorkingSetUpHoldsAndTheDeviceAnswers) {
    const CheckOutput r = check();
    EXPECT_EQ(r.status, 0) << r.out.toStdString();
    EXPECT_TRUE(r.line(QStringLiteral("device")).startsWith(QStringLiteral("ok    device    ")))
        << r.out.toStdString();
    EXPECT_TRUE(r.line(QStringLiteral("database")).startsWith(QStringLiteral("skip")));
    EXPECT_EQ(sim.hostEchoes(), QStringList{QStringLiteral("MS")});
    // Nothing is left behind in the program folder.
    EXPECT_EQ(QDir(programFolder.path()).entryList(QDir::Files),
              (QStringList{QStringLiteral("clients.ini"), QStringLiteral("devodiv.ini")}));
}

TEST_F(CheckTool, JsonSaysWhatTheLinesSay) {
    const CheckOutput text = check();
    const CheckOutput json = check({QStringLiteral("--json")});
    EXPECT_EQ(json.status, text.status);
    QJsonParseError error;
    const QJsonObject doc = QJsonDocument::fromJson(json.out.toUtf8(), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.out.toStdString();
    EXPECT_EQ(doc[QStringLiteral("result")].toString(), QStringLiteral("ok"));
    EXPECT_FALSE(doc[QStringLiteral("version")].toString().isEmpty());
    const QJsonArray checks = doc[QStringLiteral("checks")].toArray();
    const QStringList lines = text.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(checks.size(), lines.size());
    for (qsizetype i = 0; i < checks.size(); ++i) {
        EXPECT_TRUE(lines[i].mid(6).startsWith(checks[i][QStringLiteral("name")].toString()));
        EXPECT_TRUE(lines[i].endsWith(checks[i][QStringLiteral("detail")].toString()))
            << lines[i].toStdString();
    }
    const auto ports = std::find_if(checks.begin(), checks.end(), [](const QJsonValue& c) {
        return c[QStringLiteral("name")] == QStringLiteral("ports");
    });
    ASSERT_NE(ports, checks.end());
    EXPECT_TRUE((*ports)[QStringLiteral("ports")].isArray());
}

TEST_F(CheckTool, NoDeviceLeavesTheDeviceAlone) {
    const CheckOutput r = check({QStringLiteral("--no-device")});
    EXPECT_EQ(r.status, 0) << r.out.toStdString();
    EXPECT_TRUE(r.line(QStringLiteral("device")).startsWith(QStringLiteral("skip")));
    EXPECT_TRUE(sim.hostEchoes().isEmpty());
}

TEST_F(CheckTool, OptionsOfItsOwn) {
    const CheckOutput version = check({QStringLiteral("--version")});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.startsWith(QStringLiteral("devodiv-check ")));
    EXPECT_EQ(check({QStringLiteral("--help")}).status, 0);
    const CheckOutput wrong = check({QStringLiteral("--jsno")});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_TRUE(wrong.out.isEmpty());
    EXPECT_TRUE(wrong.err.contains(QStringLiteral("--jsno")));
}

struct BrokenSetUp {
    const char* name;
    std::function<void()> spoil;
    const char* check;  // the check that fails
    const char* detail; // a part of its line
};

TEST_F(CheckTool, EachBrokenSetUpIsNamedByTheCheckThatFails) {
    const auto setPort = [this](const QString& port) {
        store.exec("UPDATE devodiv_kanri_TBL SET com_port = ?", {port});
    };
    const BrokenSetUp cases[] = {
        {"no settings row", [this] { store.exec("DELETE FROM devodiv_kanri_TBL"); }, "store",
         "devodiv_kanri_TBL has no row"},
        {"com_port empty", [this] { store.exec("UPDATE devodiv_kanri_TBL SET com_port = ''"); },
         "store", "com_port is empty"},
        {"port missing", [&] { setPort(program(u"no-such-tty")); }, "port",
         "is not on this machine"},
        {"COM3 on Linux", [&] { setPort(QStringLiteral("COM3")); }, "port", "COM3"},
        {"misspelt key and bad FlowControl",
         [this] {
             writeProgramFile(u"devodiv.ini", "[Serial]\nFlowControll=none\nFlowControl=hardwre\n");
         },
         "settings",
         "line 2: unknown key \"FlowControll\" in [Serial]; line 3: [Serial] FlowControl "
         "\"hardwre\""},
        {"Err.log unwritable",
         [this] { QDir(programFolder.path()).mkdir(QStringLiteral("Err.log")); }, "log",
         "Err.log is a folder"},
        // Last: the store is not made again.
        {"missing store", [this] { QFile::remove(store.path()); }, "store", "no local store at"},
    };
    for (const BrokenSetUp& broken : cases) {
        SCOPED_TRACE(broken.name);
        // Each starts from the working set-up.
        QDir(program(u"Err.log")).removeRecursively();
        writeProgramFile(u"devodiv.ini", "[Serial]\nFlowControl=\n");
        store.exec("DELETE FROM devodiv_kanri_TBL");
        store.exec("INSERT INTO devodiv_kanri_TBL (com_port, patern) VALUES (?, 'E')",
                   {sim.link()});
        ASSERT_EQ(check({QStringLiteral("--no-device")}).status, 0);

        broken.spoil();
        const CheckOutput r = check({QStringLiteral("--no-device")});
        EXPECT_EQ(r.status, 1) << r.out.toStdString();
        const QString line = r.notOk(QString::fromLatin1(broken.check));
        EXPECT_TRUE(line.startsWith(QStringLiteral("FAIL"))) << r.out.toStdString();
        EXPECT_TRUE(line.contains(QString::fromUtf8(broken.detail))) << line.toStdString();
    }
}

TEST_F(CheckTool, ASilentDeviceFails) {
    CardSimRun silent(QStringLiteral("MS silent\n"));
    ASSERT_TRUE(silent.ready());
    store.exec("UPDATE devodiv_kanri_TBL SET com_port = ?", {silent.link()});
    const CheckOutput r = check();
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.notOk(QStringLiteral("device"))
                    .startsWith(QStringLiteral("FAIL  device    ") + silent.link() +
                                QStringLiteral(": no answer")))
        << r.out.toStdString();
}

// The program itself holds the port while it waits for a card; killed, it leaves its
// lock file behind, which stays stale when another program takes its process id.
TEST_F(CheckTool, APortHeldByTheProgramAndThenItsStaleLockAreNamed) {
    CardSimRun noCard(QStringLiteral("card none\n"));
    ASSERT_TRUE(noCard.ready());
    store.exec("UPDATE devodiv_kanri_TBL SET com_port = ?", {noCard.link()});
    DevodivRun job(store.frontRoot(), programFolder.path());
    job.start({QStringLiteral("x")});
    ASSERT_TRUE(noCard.waitForHostCommands(2));

    const CheckOutput held = check({QStringLiteral("--no-device")});
    EXPECT_EQ(held.status, 1);
    const QString heldLine = held.notOk(QStringLiteral("port"));
    EXPECT_TRUE(heldLine.contains(QStringLiteral(" is held by process ")) &&
                heldLine.endsWith(QStringLiteral(" (devodiv): close that program")))
        << held.out.toStdString();

    job.killNow();
    const QString lockFile = noCard.portLockFile();
    ASSERT_FALSE(lockFile.isEmpty()) << "the killed program left no lock file";
    QFile lock(lockFile);
    ASSERT_TRUE(lock.open(QIODevice::ReadOnly));
    const QByteArray written = lock.readAll();
    lock.close();
    const QByteArray reused =
        QByteArray::number(QCoreApplication::applicationPid()) + written.mid(written.indexOf('\n'));
    struct Owner {
        const char* name;
        QByteArray lock;
    };
    for (const Owner& owner : {Owner{"its process has ended", written},
                               Owner{"its process id runs this test now", reused}}) {
        SCOPED_TRACE(owner.name);
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
        lock.write(owner.lock);
        lock.close();
        const CheckOutput stale = check({QStringLiteral("--no-device"), QStringLiteral("--json")});
        const QJsonArray checks =
            QJsonDocument::fromJson(stale.out.toUtf8())[QStringLiteral("checks")].toArray();
        const auto port = std::find_if(checks.begin(), checks.end(), [](const QJsonValue& c) {
            return c[QStringLiteral("name")] == QStringLiteral("port");
        });
        ASSERT_NE(port, checks.end());
        // The killed program may leave the terminal exclusive, which still holds it; the
        // lock file names no holder.
        EXPECT_FALSE(port->toObject().contains(QStringLiteral("holder")))
            << stale.out.toStdString();
        EXPECT_EQ((*port)[QStringLiteral("stale_lock_file")].toString(), lockFile);
        EXPECT_TRUE((*port)[QStringLiteral("detail")].toString().contains(
            QStringLiteral("the lock file %1 is left by a process that no longer runs")
                .arg(lockFile)))
            << stale.out.toStdString();
    }
    QFile::remove(lockFile);
}

TEST_F(CheckTool, AnUnreachableStoreServerFailsWithoutShowingAPassword) {
    // A loopback address of this test's own, on a port nothing listens on.
    const QString server = QStringLiteral("127.0.0.57,1");
    const QString passwords[] = {QStringLiteral("access-Pw4kQz"), QStringLiteral("server-Pw7xRt"),
                                 QStringLiteral("auth-Pw2mVb"), QStringLiteral("web-Pw9cLd")};
    writeProgramFile(u"devodiv.ini",
                     QStringLiteral("[Secrets]\nAccessPassword=%1\nStoreServerUser=sa\n"
                                    "StoreServerPassword=%2\nWebAuthPassword=%3\n"
                                    "WebStorePassword=%4\n")
                         .arg(passwords[0], passwords[1], passwords[2], passwords[3])
                         .toUtf8());
    makeStoreNamingServer(store.frontRoot(), server);
    const CheckOutput r = check({QStringLiteral("--no-device")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(
        r.notOk(QStringLiteral("database"))
            .contains(QStringLiteral("store server %1 does not take the login").arg(server)))
        << r.out.toStdString();
    for (const QString& password : passwords)
        EXPECT_FALSE((r.out + r.err).contains(password)) << password.toStdString();
    EXPECT_FALSE(QFile::exists(program(u"Err.log")));
}

// A store server that takes the login and then never answers: the check gives the login
// up at its bound while the driver's thread still waits on the server, and ends all the
// same, with its whole report.
TEST_F(CheckTool, AStoreServerSilentAfterTheLoginIsGivenUpAndTheCheckEnds) {
    const QString server = QStringLiteral("127.0.0.58");
    writeProgramFile(u"devodiv.ini",
                     "[Secrets]\nStoreServerUser=sa\nStoreServerPassword=tds-Qm4Lx8\n"
                     "[Database]\nQueryTimeout=1\n");
    const TdsStandIn stallingServer(
        {server},
        QJsonObject{{QStringLiteral("logins"),
                     QJsonObject{{QStringLiteral("sa"), QStringLiteral("tds-Qm4Lx8")}}},
                    {QStringLiteral("databases"), QJsonArray{QStringLiteral("ondrelSQL")}},
                    {QStringLiteral("stall_after_login"), QStringLiteral("silent")}});
    ASSERT_TRUE(stallingServer.ready());
    makeStoreNamingServer(store.frontRoot(), server);

    QElapsedTimer took;
    took.start();
    const CheckOutput r = check({QStringLiteral("--no-device")});
    // The login's 15 s, the statement time-out, the driver's 2 s of grace, and start-up.
    EXPECT_LT(took.elapsed(), 25000);
    EXPECT_EQ(stallingServer.requests(QStringLiteral("login")).size(), 1);
    EXPECT_EQ(r.status, 1) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(
        r.notOk(QStringLiteral("database"))
            .contains(QStringLiteral("store server %1 does not take the login").arg(server)))
        << r.out.toStdString();
}

} // namespace
