// devodiv-check as the person installing runs it: against the simulated device and
// against set-ups broken in the ways installations break.

#include "check_fixture.h"
#include "tds_stand_in.h"
#include "web_stand_ins.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <functional>
#include <gtest/gtest.h>

namespace {

// In a working set-up with the fixture's simulator, the run must exit 0. The device line must
// begin with the fixed columns "ok" plus four spaces and "device" plus four spaces. The database
// check must report skip.
TEST_F(CheckTool, AWorkingSetUpHoldsAndTheDeviceAnswers) {
    const CheckOutput r = check();
    EXPECT_EQ(r.status, 0) << r.out.toStdString();
    EXPECT_TRUE(r.line(QStringLiteral("device")).startsWith(QStringLiteral("ok    device    ")))
        << r.out.toStdString();
    EXPECT_TRUE(r.line(QStringLiteral("database")).startsWith(QStringLiteral("skip")));
    // The device check sends exactly one command frame, MS, and nothing further.
    EXPECT_EQ(sim.hostEchoes(), QStringList{QStringLiteral("MS")});
    // Nothing is left behind in the program folder.
    EXPECT_EQ(QDir(programFolder.path()).entryList(QDir::Files),
              (QStringList{QStringLiteral("clients.ini"), QStringLiteral("devodiv.ini")}));
}

// The same set-up is run as text and as --json. Both must give the same exit status and the same
// checks in the same order.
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
    // Empty parts are skipped, so a trailing newline adds no entry and index i pairs the i-th line
    // with the i-th JSON check.
    const QStringList lines = text.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(checks.size(), lines.size());
    for (qsizetype i = 0; i < checks.size(); ++i) {
        // mid(6) drops the six-character result column ("ok    ", "FAIL  "), so what remains must
        // begin with the check's name.
        EXPECT_TRUE(lines[i].mid(6).startsWith(checks[i][QStringLiteral("name")].toString()));
        EXPECT_TRUE(lines[i].endsWith(checks[i][QStringLiteral("detail")].toString()))
            << lines[i].toStdString();
    }
    // Besides its name and detail, the "ports" check carries an array of its own under the key
    // "ports".
    const auto ports = std::find_if(checks.begin(), checks.end(), [](const QJsonValue& c) {
        return c[QStringLiteral("name")] == QStringLiteral("ports");
    });
    ASSERT_NE(ports, checks.end());
    EXPECT_TRUE((*ports)[QStringLiteral("ports")].isArray());
}

// With --no-device, the run still passes, the device line reads skip and the simulator's
// transcript holds no command frame from the host.
TEST_F(CheckTool, NoDeviceLeavesTheDeviceAlone) {
    const CheckOutput r = check({QStringLiteral("--no-device")});
    EXPECT_EQ(r.status, 0) << r.out.toStdString();
    EXPECT_TRUE(r.line(QStringLiteral("device")).startsWith(QStringLiteral("skip")));
    EXPECT_TRUE(sim.hostEchoes().isEmpty());
}

// --version prints a line starting with the program's name and --help exits 0. An unknown option
// exits 2, prints nothing on standard output and names the option on standard error.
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

// One way to spoil the working set-up, and the check whose line must then fail.
struct BrokenSetUp {
    const char* name;
    std::function<void()> spoil;
    const char* check;  // the check that fails
    const char* detail; // a part of its line
};

TEST_F(CheckTool, EachBrokenSetUpIsNamedByTheCheckThatFails) {
    // No WHERE clause, so every row of the settings table gets the port.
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
        {"two settings rows",
         [this] {
             // A second row pointing at the same simulator makes the count 2, which the store
             // check reports as a failure.
             store.exec("INSERT INTO devodiv_kanri_TBL (com_port, patern) VALUES (?, 'A')",
                        {sim.link()});
         },
         "store", "devodiv_kanri_TBL has 2 rows, of which the program reads whichever comes first"},
        {"patern names no layout",
         [this] { store.exec("UPDATE devodiv_kanri_TBL SET patern = 'Q9'"); }, "store",
         "patern \"Q9\" names no layout, so a write is refused"},
        {"Err.log unwritable",
         [this] { QDir(programFolder.path()).mkdir(QStringLiteral("Err.log")); }, "log",
         "Err.log is a folder"},
        // Last: the store is not made again.
        {"missing store", [this] { QFile::remove(store.path()); }, "store", "no local store at"},
    };
    // The cases run in one test, so each one must undo what the previous one spoiled before
    // spoiling its own part.
    for (const BrokenSetUp& broken : cases) {
        SCOPED_TRACE(broken.name);
        // Each starts from the working set-up.
        QDir(program(u"Err.log")).removeRecursively();
        writeProgramFile(u"devodiv.ini", "[Serial]\nFlowControl=\n");
        store.exec("DELETE FROM devodiv_kanri_TBL");
        store.exec("INSERT INTO devodiv_kanri_TBL (com_port, patern) VALUES (?, 'E')",
                   {sim.link()});
        // Passing before the spoil proves the reset worked, so the failure that follows comes from
        // this case alone.
        ASSERT_EQ(check({QStringLiteral("--no-device")}).status, 0);

        broken.spoil();
        const CheckOutput r = check({QStringLiteral("--no-device")});
        EXPECT_EQ(r.status, 1) << r.out.toStdString();
        const QString line = r.notOk(QString::fromLatin1(broken.check));
        // Status 1 and a line beginning "FAIL" together mark the named check as the one that
        // failed.
        EXPECT_TRUE(line.startsWith(QStringLiteral("FAIL"))) << r.out.toStdString();
        EXPECT_TRUE(line.contains(QString::fromUtf8(broken.detail))) << line.toStdString();
    }
}

// A second simulator is scripted to stay silent on MS, and com_port is pointed at its link rather
// than the fixture's device.
TEST_F(CheckTool, ASilentDeviceFails) {
    CardSimRun silent(QStringLiteral("MS silent\n"));
    ASSERT_TRUE(silent.ready());
    store.exec("UPDATE devodiv_kanri_TBL SET com_port = ?", {silent.link()});
    const CheckOutput r = check();
    EXPECT_EQ(r.status, 1);
    // The device line names the port by the link path stored in com_port, followed by ": no
    // answer".
    EXPECT_TRUE(r.notOk(QStringLiteral("device"))
                    .startsWith(QStringLiteral("FAIL  device    ") + silent.link() +
                                QStringLiteral(": no answer")))
        << r.out.toStdString();
}

struct ModeAnswer {
    const char* scenario;
    bool fails;
    const char* words; // what follows "answered MS with status NN"
};

// The device's answer to the mode setting is judged as a job judges it: a status a job stops
// on, or waits on, fails the line with what the job would make of it.
TEST_F(CheckTool, TheDeviceStatusIsJudgedAsTheJobsJudgeIt) {
    // Each scenario makes the device answer MS with one status. 30, 46 and 40 must fail the run
    // with status 1, while 10 must pass with 0.
    const ModeAnswer cases[] = {
        {"MS status 30\n", true, "30, an error: a job stops at its first command with CODE=30"},
        {"MS status 46\n", true,
         "46, after which the device takes no polls: a job stops at its first command with "
         "CODE=46"},
        {"MS status 40\n", true,
         "40, not finished, and nothing final within the limit: a job polls on and ends with no "
         "answer once the device falls silent"},
        {"MS status 10\n", false,
         "10, a restart: a job sends PA and begins its operation again; the answer does not "
         "tell whether a card is inside"},
    };
    for (const ModeAnswer& c : cases) {
        SCOPED_TRACE(c.scenario);
        CardSimRun device(QString::fromLatin1(c.scenario));
        ASSERT_TRUE(device.ready());
        store.exec("UPDATE devodiv_kanri_TBL SET com_port = ?", {device.link()});
        const CheckOutput r = check();
        EXPECT_EQ(r.status, c.fails ? 1 : 0) << r.out.toStdString();
        // For "MS status 30", found reads "FAIL  device    <link> answered MS with status 30, an
        // error: a job stops…".
        const QString found =
            QStringLiteral("%1device    %2 answered MS with status %3")
                .arg(c.fails ? QStringLiteral("FAIL  ") : QStringLiteral("ok    "), device.link(),
                     QString::fromUtf8(c.words));
        // A failed line goes on with what to do.
        const QString line = r.line(QStringLiteral("device"));
        // A failed line must go on past found with ": " and more text. A passing line must equal
        // found exactly.
        EXPECT_TRUE(c.fails ? line.startsWith(found + QStringLiteral(": ")) : line == found)
            << r.out.toStdString();
    }
}

// The program itself holds the port while it waits for a card; killed, it leaves its
// lock file behind, which stays stale when another program takes its process id.
TEST_F(CheckTool, APortHeldByTheProgramAndThenItsStaleLockAreNamed) {
    // With no card in the device, the job stays running and keeps the port open.
    CardSimRun noCard(QStringLiteral("card none\n"));
    ASSERT_TRUE(noCard.ready());
    store.exec("UPDATE devodiv_kanri_TBL SET com_port = ?", {noCard.link()});
    DevodivRun job(store.frontRoot(), programFolder.path());
    job.start({QStringLiteral("x")});
    // Two command frames from the job show it has opened the port before the check looks at it.
    ASSERT_TRUE(noCard.waitForHostCommands(2));

    const CheckOutput held = check({QStringLiteral("--no-device")});
    EXPECT_EQ(held.status, 1);
    // While the job lives, the port line names the holder's process and its program name, with
    // what to do about it.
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
    // Keeps everything from the first newline of the lock file and puts this test's own process
    // id, which surely runs, in place of the killed job's.
    const QByteArray reused =
        QByteArray::number(QCoreApplication::applicationPid()) + written.mid(written.indexOf('\n'));
    struct Owner {
        const char* name;
        QByteArray lock;
    };
    // The killed job's id and a live id that does not hold the port must both be reported as a
    // stale lock file.
    for (const Owner& owner : {Owner{"its process has ended", written},
                               Owner{"its process id runs this test now", reused}}) {
        SCOPED_TRACE(owner.name);
        // Truncate makes each owner's text replace the file rather than extend it.
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
        lock.write(owner.lock);
        lock.close();
        // The JSON output is read because it carries the holder and stale_lock_file fields the
        // text line does not separate.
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
    // The lock file is removed so a later simulator given the same terminal does not find its port
    // locked.
    QFile::remove(lockFile);
}

TEST_F(CheckTool, AnUnreachableStoreServerFailsWithoutShowingAPassword) {
    // A loopback address of this test's own, on a port nothing listens on.
    const QString server = QStringLiteral("127.0.0.57,1");
    // One password per secret key, each distinct, so a failure names exactly which secret leaked.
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
    // No password may appear on standard output or standard error.
    for (const QString& password : passwords)
        EXPECT_FALSE((r.out + r.err).contains(password)) << password.toStdString();
    // A failed check must leave no Err.log in the program folder.
    EXPECT_FALSE(QFile::exists(program(u"Err.log")));
}

// A store server that takes the login and then never answers: the check gives the login
// up at its bound while the driver's thread still waits on the server, and ends all the
// same, with its whole report.
TEST_F(CheckTool, AStoreServerSilentAfterTheLoginIsGivenUpAndTheCheckEnds) {
    const QString server = QStringLiteral("127.0.0.58");
    // QueryTimeout=1 keeps the statement time-out short, so the run's duration is bounded mostly
    // by the login's wait.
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
    // Exactly one login request reaches the server: the check gives up rather than trying the
    // login again.
    EXPECT_EQ(stallingServer.requests(QStringLiteral("login")).size(), 1);
    EXPECT_EQ(r.status, 1) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(
        r.notOk(QStringLiteral("database"))
            .contains(QStringLiteral("store server %1 does not take the login").arg(server)))
        << r.out.toStdString();
}

} // namespace
