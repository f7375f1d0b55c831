// Err.log and jobs.jsonl under logrotate. A run opens a log for each line and closes it again,
// so once logrotate has renamed the logs, the next run's lines go whole to the new ones, made
// by logrotate ("create 0664 root devodiv") or, without it, by the run as it makes every log;
// the renamed logs keep what they had. The logs lie as the package lays them out: links in the
// program folder, the files in a sticky log folder of the group, written by an account of the
// group that is not the superuser.

#include "job_fixture.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kLogs[] = {QStringLiteral("Err.log"), QStringLiteral("jobs.jsonl")};

// The group of the log folder, which the front-desk accounts share ("devodiv" in the package).
constexpr gid_t kLogGroup = 65534;

// Where logrotate leaves the logs it renames, as the package's settings have it.
QString rotated(const QString& log) {
    return log + QStringLiteral(".1");
}

QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct FileRights {
    mode_t mode;
    gid_t group;
    bool operator==(const FileRights&) const = default;
};

void PrintTo(const FileRights& rights, std::ostream* out) {
    *out << "mode 0" << std::oct << rights.mode << std::dec << ", group " << rights.group;
}

FileRights rightsOf(const QString& path) {
    struct stat info {};
    if (::stat(qPrintable(path), &info) != 0)
        return {0, 0};
    return {info.st_mode & 07777, info.st_gid};
}

struct Rotation {
    const char* name;
    bool created; // logrotate's "create": the new logs stand empty before the next run
};

void PrintTo(const Rotation& rotation, std::ostream* out) {
    *out << rotation.name;
}

class LogRotation : public JobFixture, public testing::WithParamInterface<Rotation> {
protected:
    void SetUp() override {
        ASSERT_TRUE(logFolder.isValid());
        // The front folder and the store as the front-desk account reaches them.
        for (const QString& folder :
             {store.frontRoot(), store.frontRoot() + QStringLiteral("/devodiv"),
              programFolder.path()})
            ASSERT_EQ(::chmod(qPrintable(folder), 0777), 0);
        ASSERT_EQ(::chmod(qPrintable(store.path()), 0666), 0);
        // The folder as the package's configure step leaves it.
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(qPrintable(logFolder.path()), 0, kLogGroup), 0);
        }
        ASSERT_EQ(::chmod(qPrintable(logFolder.path()), 03775), 0);
        for (const QString& log : kLogs)
            ASSERT_TRUE(QFile::link(logPath(log), programFolder.filePath(log)));
        // An Access store database with no driver to open it: each write job of pattern V
        // logs one line.
        QFile storeDatabase(store.frontRoot() + QStringLiteral("/Ondrel.mdb"));
        ASSERT_TRUE(storeDatabase.open(QIODevice::WriteOnly));
        storeDatabase.write(QByteArray("\0\x01\0\0Standard Jet DB\0", 20) + QByteArray(2048, '\0'));
    }

    QString logPath(const QString& log) const { return logFolder.filePath(log); }

    // A write job of pattern V as a front-desk account: "nobody" in the log folder's group,
    // where the tests run as the superuser.
    void writeJob() {
        CardSimRun sim(QStringLiteral("card in\n"));
        ASSERT_TRUE(sim.ready());
        // The account opens the simulator's terminal by its own path.
        const QString terminal = QFileInfo(sim.link()).canonicalFilePath();
        ASSERT_EQ(::chmod(qPrintable(terminal), 0666), 0);
        store.exec("UPDATE devodiv_kanri_TBL SET com_port = ?, patern = 'V'", {terminal});
        QStringList account;
        if (::geteuid() == 0)
            account = {QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"),
                       QStringLiteral("--regid=%1").arg(kLogGroup),
                       QStringLiteral("--clear-groups"), QStringLiteral("--")};
        DevodivRun job(store.frontRoot(), programFolder.path());
        // The account's own umask takes nothing from the group's rights on a log it makes.
        const mode_t ownUmask = ::umask(077);
        if (account.isEmpty())
            job.start({QStringLiteral("w00012345")});
        else
            job.startUnder(account, {QStringLiteral("w00012345")});
        ::umask(ownUmask);
        ASSERT_EQ(job.finish(), 0) << job.reports().join(u'\n').toStdString();
    }

    // Renames the logs as logrotate does, and makes the new ones as its "create 0664 root
    // devodiv" does when the case has it.
    void rotate(bool created) const {
        for (const QString& log : kLogs) {
            ASSERT_TRUE(QFile::rename(logPath(log), logPath(rotated(log))));
            if (!created)
                continue;
            QFile made(logPath(log));
            ASSERT_TRUE(made.open(QIODevice::WriteOnly));
            ASSERT_EQ(::fchmod(made.handle(), 0664), 0);
        }
    }

    QTemporaryDir logFolder;
};

TEST_P(LogRotation, TheNextRunWritesTheNewLogsWholeAndTheRenamedKeepTheirLines) {
    ASSERT_NO_FATAL_FAILURE(writeJob());
    QByteArray before[std::size(kLogs)];
    FileRights madeByTheRun[std::size(kLogs)];
    for (std::size_t i = 0; i < std::size(kLogs); ++i) {
        SCOPED_TRACE(kLogs[i].toStdString());
        before[i] = contentsOf(logPath(kLogs[i]));
        ASSERT_EQ(before[i].count('\n'), 1) << before[i].toStdString();
        madeByTheRun[i] = rightsOf(logPath(kLogs[i]));
        // Every account of the group appends to a log that one of them made.
        EXPECT_EQ(madeByTheRun[i].mode & 0660, 0660u);
        EXPECT_EQ(madeByTheRun[i].group, rightsOf(logFolder.path()).group);
    }

    ASSERT_NO_FATAL_FAILURE(rotate(GetParam().created));
    ASSERT_NO_FATAL_FAILURE(writeJob());

    for (std::size_t i = 0; i < std::size(kLogs); ++i) {
        SCOPED_TRACE(kLogs[i].toStdString());
        EXPECT_EQ(contentsOf(logPath(rotated(kLogs[i]))), before[i]);
        // The run keeps the rights logrotate gave; a log it makes gets the rights of the first.
        const FileRights expected = GetParam().created
                                        ? FileRights{0664, rightsOf(logFolder.path()).group}
                                        : madeByTheRun[i];
        EXPECT_EQ(rightsOf(logPath(kLogs[i])), expected);
    }
    // One whole line each: the failure that the job logs, the record of the job.
    const QByteArray errLog = contentsOf(logPath(QStringLiteral("Err.log")));
    EXPECT_EQ(errLog.count('\n'), 1);
    EXPECT_TRUE(errLog.endsWith("\r\n"));
    EXPECT_TRUE(errLog.contains("devodiv(MdbConnect):")) << errLog.toStdString();
    const QByteArray records = contentsOf(logPath(QStringLiteral("jobs.jsonl")));
    EXPECT_EQ(records.count('\n'), 1);
    ASSERT_TRUE(records.endsWith('\n')) << records.toStdString();
    const QJsonObject record = QJsonDocument::fromJson(records).object();
    EXPECT_EQ(record.value(QStringLiteral("job")).toString(), QStringLiteral("w"));
    EXPECT_EQ(record.value(QStringLiteral("outcome")).toString(), QStringLiteral("done"));
}

INSTANTIATE_TEST_SUITE_P(Logrotate, LogRotation,
                         testing::Values(Rotation{"NewLogsCreated", true},
                                         Rotation{"NewLogsLeftToTheRun", false}),
                         [](const testing::TestParamInfo<Rotation>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
