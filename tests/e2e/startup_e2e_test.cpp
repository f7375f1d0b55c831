// The real program, headless: it stays up while no job runs, the cancel button (SIGINT)
// ends it, and a start-up failure is reported and ends it with status 2.

#include "harness.h"
#include "local_store.h"

#include <gtest/gtest.h>

namespace {

class Headless : public testing::Test {
protected:
    LocalStore store;
    QTemporaryDir programFolder;
};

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

} // namespace
