// A port kept from the program by a lock: another account's lock file, which the program may
// not remove however stale, and an flock as picocom takes one. The check, the headless note
// and the run record name it; while the program has the port, such programs find it busy.

#include "cardsim_run.h"
#include "ended_child.h"
#include "harness.h"
#include "job_fixture.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QSysInfo>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// The accounts of the lock file's owner and of the program's run, and how to run as the latter.
constexpr uid_t kDaemon = 1;
const QStringList kAsNobody = {QStringLiteral("setpriv"), QStringLiteral("--reuid=nobody"),
                               QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups")};

QString joined(const QStringList& lines) {
    return lines.join(u'\n');
}

void openToAll(const QString& path, mode_t mode) {
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

class PortLock : public JobFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim.ready());
        useDevice(sim, QStringLiteral("A"));
        device = QFileInfo(sim.link()).canonicalFilePath();
    }

    // devodiv-check on the port alone, its port check out of the JSON report.
    QJsonObject portCheck(const QStringList& wrapper = {}) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DEVODIV_FRONT_ROOT"), store.frontRoot());
        env.insert(QStringLiteral("DEVODIV_HOME"), programFolder.path());
        process.setProcessEnvironment(env);
        const QStringList arguments = {QStringLiteral(DEVODIV_CHECK), QStringLiteral("--no-device"),
                                       QStringLiteral("--json")};
        const QStringList command = wrapper + arguments;
        process.start(command.front(), command.mid(1));
        if (!process.waitForFinished(60000))
            return {};
        const QJsonArray checks = QJsonDocument::fromJson(process.readAllStandardOutput())
                                      .object()[QStringLiteral("checks")]
                                      .toArray();
        for (const QJsonValue& check : checks)
            if (check[QStringLiteral("name")] == QStringLiteral("port"))
                return check.toObject();
        return {};
    }

    // The one run's record.
    QJsonObject record() {
        const QList<QJsonObject> lines = records();
        EXPECT_EQ(lines.size(), 1);
        return lines.value(0);
    }

    // The note a headless run gives for the port it could not open.
    static QString portNote(const QStringList& reports) {
        for (const QString& line : reports)
            if (line.startsWith(QStringLiteral("note: port ")))
                return line;
        return {};
    }

    CardSimRun sim{QStringLiteral("card none\n")};
    QString device;
};

// Qt may not take another account's lock file over, stale as it is: the port check names the
// file and its fix, and so do the program's note and record, where the device check used to be
// the first to fail, with no more than Qt's words.
TEST_F(PortLock, AStaleLockFileOfAnotherAccountIsNamedWithItsFix) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "making another account's lock file needs the superuser";
    const QString lockFile = QStringLiteral("/var/lock/LCK..") +
                             device.mid(QStringLiteral("/dev/").size()).replace(u'/', u'_');
    QFile lock(lockFile);
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly | QIODevice::Truncate)) << lockFile.toStdString();
    lock.write(QByteArray::number(EndedProcess()) + "\nminicom\n" +
               QSysInfo::machineHostName().toUtf8() + '\n');
    lock.close();
    ASSERT_EQ(::chown(QFile::encodeName(lockFile).constData(), kDaemon, kDaemon), 0);
    openToAll(lockFile, 0644);
    // The run as nobody reaches the terminal and the simulator's link to it, the stores and
    // its program folder.
    openToAll(device, 0666);
    openToAll(QFileInfo(sim.link()).absolutePath(), 0755);
    for (const QString& folder :
         {store.frontRoot(), store.frontRoot() + QStringLiteral("/devodiv"), programFolder.path()})
        openToAll(folder, 0777);
    openToAll(store.frontRoot() + QStringLiteral("/devodiv/devodiv.mdb"), 0666);

    const QJsonObject check = portCheck(kAsNobody);
    run.startUnder(kAsNobody, {QStringLiteral("o")});
    const int status = run.finish(10s);
    QFile::remove(lockFile);

    const QString fix = QStringLiteral("rm ") + lockFile;
    EXPECT_EQ(check[QStringLiteral("outcome")].toString(), QStringLiteral("failed"))
        << QJsonDocument(check).toJson().toStdString();
    EXPECT_TRUE(check[QStringLiteral("detail")].toString().contains(
        QStringLiteral("is locked by ") + lockFile))
        << QJsonDocument(check).toJson().toStdString();
    EXPECT_TRUE(check[QStringLiteral("fix")].toString().endsWith(fix))
        << QJsonDocument(check).toJson().toStdString();

    EXPECT_EQ(status, 0);
    const QString note = portNote(run.reports());
    EXPECT_TRUE(note.startsWith(QStringLiteral("note: port %1 could not be opened: Permission "
                                               "error while locking the device; ")
                                    .arg(sim.link())) &&
                note.endsWith(fix))
        << joined(run.reports()).toStdString();
    const QJsonObject r = record();
    EXPECT_EQ(r[QStringLiteral("outcome")].toString(), QStringLiteral("port-unavailable"));
    EXPECT_TRUE(r[QStringLiteral("reason")].toString().endsWith(fix))
        << QJsonDocument(r).toJson().toStdString();
}

// A terminal program that locks the port with flock: Qt would open it all the same, and the
// device's answers would go to both. The check and the program name the holder; and while
// the program has the port, such a program finds it busy.
TEST_F(PortLock, AnFlockOnThePortIsHonouredBothWays) {
    const int other = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    const QString holder = QStringLiteral("process %1").arg(QCoreApplication::applicationPid());

    const QJsonObject check = portCheck();
    EXPECT_EQ(check[QStringLiteral("outcome")].toString(), QStringLiteral("failed"));
    EXPECT_TRUE(check[QStringLiteral("detail")].toString().contains(QStringLiteral(" is held by ") +
                                                                    holder))
        << QJsonDocument(check).toJson().toStdString();

    run.start({QStringLiteral("o")});
    EXPECT_EQ(run.finish(10s), 0);
    const QString failure = QStringLiteral("locked with flock; held by ") + holder;
    EXPECT_TRUE(
        portNote(run.reports())
            .startsWith(
                QStringLiteral("note: port %1 could not be opened: %2").arg(sim.link(), failure)))
        << joined(run.reports()).toStdString();
    EXPECT_TRUE(record()[QStringLiteral("reason")].toString().startsWith(failure));
    EXPECT_EQ(countEvents(sim, "ejected"), 0);

    ::flock(other, LOCK_UN);
    DevodivRun job(store.frontRoot(), programFolder.path());
    job.start({QStringLiteral("x")});
    ASSERT_TRUE(sim.waitForHostCommands(2));
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(errno, EWOULDBLOCK);
    job.killNow();
    EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    ::close(other);
}

} // namespace
