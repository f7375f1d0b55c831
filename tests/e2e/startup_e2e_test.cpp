// The real program, headless: it stays up while no job runs, the cancel button (SIGINT)
// ends it, and a start-up failure is reported and ends it with status 2.

#include "harness.h"
#include "local_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class Headless : public testing::Test {
protected:
    LocalStore store;
    QTemporaryDir programFolder;

    // The boxes of the run's record in jobs.jsonl, one run being recorded.
    QStringList recordedBoxes() const {
        QFile file(programFolder.filePath(QStringLiteral("jobs.jsonl")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList boxes;
        const QJsonObject record = QJsonDocument::fromJson(file.readLine()).object();
        for (const QJsonValue& box : record.value(QStringLiteral("boxes")).toArray())
            boxes << box.toString();
        return boxes;
    }
};

using namespace std::chrono_literals;

TEST_F(Headless, WithoutAJobWaitsForTheCancelButton) {
    store.exec("INSERT INTO devodiv_kanri_TBL (com_port, patern) VALUES ('1', 'E')");
    // Only the exact "--version" is an option; any other text is the front system's.
    for (const QStringList& arguments :
         {QStringList{}, QStringList{"W0001"}, QStringList{"--version", "x"}}) {
        DevodivRun run(store.frontRoot(), programFolder.path());
        run.start(arguments);
        ASSERT_TRUE(run.waitUntilCancelReady());
        QThread::msleep(200);
        EXPECT_TRUE(run.running()) << "ended without the cancel button";
        run.interrupt();
        EXPECT_EQ(run.finish(), 1);
        // One note, no status line and no box.
        const QStringList reports = run.reports();
        ASSERT_EQ(reports.size(), 1) << reports.join(u'\n').toStdString();
        EXPECT_TRUE(reports[0].startsWith(QStringLiteral("note: no job: ")))
            << reports[0].toStdString();
    }
}

TEST_F(Headless, TellsItsVersionAndRunsNothing) {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DEVODIV_FRONT_ROOT"), store.frontRoot());
    env.insert(QStringLiteral("DEVODIV_HOME"), programFolder.path());
    // No display and no headless mode: the option must not need the window.
    env.remove(QStringLiteral("DEVODIV_HEADLESS"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(DEVODIV_BINARY), {QStringLiteral("--version")});
    ASSERT_TRUE(program.waitForFinished(10000));

    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(program.readAllStandardOutput(), "devodiv " DEVODIV_VERSION "\n");
    EXPECT_TRUE(program.readAllStandardError().isEmpty());
    // No run, so no record.
    EXPECT_FALSE(QFile::exists(programFolder.filePath(QStringLiteral("jobs.jsonl"))));
}

TEST_F(Headless, MissingSettingsStoreIsReportedAndEndsTheProcess) {
    QFile::remove(store.path());
    DevodivRun run(store.frontRoot(), programFolder.path());
    run.start({QStringLiteral("o")});
    EXPECT_EQ(run.finish(), 2);
    const QStringList reports = run.reports();
    ASSERT_EQ(reports.size(), 1) << reports.join(u'\n').toStdString();
    EXPECT_TRUE(reports[0].startsWith(QStringLiteral("box: devodiv: 実行時エラー '3024':")))
        << reports[0].toStdString();
    EXPECT_FALSE(QFile::exists(store.path()));
}

// The front system's file replaced by a FIFO: its open would wait for a writer for ever, and
// terminate could not end the wait. Start-up reports the file and ends.
TEST_F(Headless, AFifoAsTheStoreIsReportedAndEndsTheProcess) {
    QFile::remove(store.path());
    ASSERT_EQ(::mkfifo(qPrintable(store.path()), 0600), 0);
    DevodivRun run(store.frontRoot(), programFolder.path());
    run.start({QStringLiteral("o")});
    EXPECT_EQ(run.finish(10s), 2);
    const QString box =
        QStringLiteral("実行時エラー '3343':  データベースの形式 '%1' を認識できません。")
            .arg(store.path());
    EXPECT_EQ(run.reports(), QStringList{QStringLiteral("box: devodiv: ") + box});
    ASSERT_EQ(recordedBoxes().size(), 1);
    EXPECT_TRUE(recordedBoxes()[0].contains(store.path())) << recordedBoxes()[0].toStdString();
}

// A store that the program's account may not read is reported as such, not as a damaged file.
TEST_F(Headless, AStoreTheAccountMayNotReadIsReportedAsSuch) {
    store.exec("INSERT INTO devodiv_kanri_TBL (com_port, patern) VALUES ('1', 'A')");
    ASSERT_TRUE(QFile::setPermissions(store.path(), QFile::ReadOwner | QFile::WriteOwner));
    // As the superuser, who reads every file, the program runs as the account "nobody"; the
    // folders let it reach the store and write its record.
    for (const QString& folder : {store.frontRoot(), programFolder.path()})
        ASSERT_EQ(::chmod(qPrintable(folder), 0777), 0);
    DevodivRun run(store.frontRoot(), programFolder.path());
    const QStringList job{QStringLiteral("o")};
    if (::geteuid() == 0)
        run.startUnder({QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"),
                        QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                        QStringLiteral("--")},
                       job);
    else
        run.start(job);
    EXPECT_EQ(run.finish(10s), 2);
    const QString box =
        QStringLiteral("実行時エラー '3051':  ファイル '%1' を開けません。 (Permission denied)")
            .arg(store.path());
    EXPECT_EQ(run.reports(), QStringList{QStringLiteral("box: devodiv: ") + box});
    ASSERT_EQ(recordedBoxes().size(), 1);
    EXPECT_TRUE(recordedBoxes()[0].contains(store.path())) << recordedBoxes()[0].toStdString();
}

} // namespace
