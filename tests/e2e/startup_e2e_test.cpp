// The real program, headless: it stays up while no job runs (ends at once when called with
// nothing at all), the cancel button (SIGINT) ends it, and a start-up failure is reported and
// ends it with status 2. Its options and a start without a display, from a shell.

#include "harness.h"
#include "local_store.h"

#include <QFileInfo>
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

    // The run's record in jobs.jsonl, one run being recorded; empty when there is none.
    QJsonObject record() const {
        QFile file(programFolder.filePath(QStringLiteral("jobs.jsonl")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readLine()).object();
    }

    // The boxes of the run's record.
    QStringList recordedBoxes() const {
        QStringList boxes;
        for (const QJsonValue& box : record().value(QStringLiteral("boxes")).toArray())
            boxes << box.toString();
        return boxes;
    }

    struct ShellRun {
        int status = -1; // -1: did not end in time, or crashed
        QByteArray out;
        QByteArray err;
    };

    // Runs the program as from a shell on a machine without a display (or with the one named
    // in `display`), and not headless.
    ShellRun runWithoutDisplay(const QStringList& arguments,
                               const QString& display = QString()) const {
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DEVODIV_FRONT_ROOT"), store.frontRoot());
        env.insert(QStringLiteral("DEVODIV_HOME"), programFolder.path());
        for (const char* name :
             {"DEVODIV_HEADLESS", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        if (!display.isEmpty())
            env.insert(QStringLiteral("DISPLAY"), display);
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(DEVODIV_BINARY), arguments);
        ShellRun run;
        if (program.waitForFinished(10000) && program.exitStatus() == QProcess::NormalExit)
            run.status = program.exitCode();
        run.out = program.readAllStandardOutput();
        run.err = program.readAllStandardError();
        return run;
    }
};

using namespace std::chrono_literals;

TEST_F(Headless, WithoutAJobWaitsForTheCancelButton) {
    store.exec("INSERT INTO devodiv_kanri_TBL (com_port, patern) VALUES ('1', 'E')");
    // Only the exact options are options; any other text is the front system's.
    for (const QStringList& arguments : {QStringList{"W0001"}, QStringList{"--version", "x"},
                                         QStringList{"--help", "x"}, QStringList{"-h "}}) {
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
    // No display and no headless mode: the option must not need the window.
    const ShellRun run = runWithoutDisplay({QStringLiteral("--version")});

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "devodiv " DEVODIV_VERSION "\n");
    EXPECT_TRUE(run.err.isEmpty());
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

const char kUsage[] = R"(Usage: devodiv JOB[DATA]
       devodiv --help | -h | --version

Rewrites a store's membership card on the card reader/writer named in the
local store. The whole argument text is the job; its first character is the
job letter:

  wCODE  write the card of the member CODE: tracks, printed surface, eject
  r      read the card into the local store (kept in the device for the
         patterns E to Y, else handed back)
  x      read the card into the local store and hand it back
  o      eject the card
  e      erase the card

Options, each only as the whole argument text:
  -h, --help  show this text
  --version   show the program's version

Environment:
  DEVODIV_FRONT_ROOT  the front folder, holding devodiv/devodiv.mdb
                      (default /srv/front, c:\front on Windows)
  DEVODIV_HOME        the program folder, for devodiv.ini, Err.log and
                      jobs.jsonl (default: the program's own folder)
  DEVODIV_HEADLESS=1  no window and no display needed: status lines and
                      message boxes are written on standard error
)";

TEST_F(Headless, TellsItsUsageAndRunsNothing) {
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        // Like the version, the usage must not need the window.
        const ShellRun run = runWithoutDisplay({QString::fromLatin1(option)});

        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, kUsage);
        EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(programFolder.filePath(QStringLiteral("jobs.jsonl"))));
    }
}

// A person at a shell typing the bare name: no window to wait on, so the run ends at once.
TEST_F(Headless, WithNoArgumentAtAllEndsAtOnceWithTheNote) {
    store.exec("INSERT INTO devodiv_kanri_TBL (com_port, patern) VALUES ('1', 'E')");
    DevodivRun run(store.frontRoot(), programFolder.path());
    run.start({});

    EXPECT_EQ(run.finish(5s), 1);
    EXPECT_EQ(run.reports(), QStringList{"note: no job: the argument text is empty"});
    EXPECT_EQ(record().value(QStringLiteral("outcome")).toString(), QStringLiteral("no-job"));
    EXPECT_EQ(record().value(QStringLiteral("job")).toString(), QString());
}

// The window asked for on a machine without a display, or with one that does not answer
// (where Qt would abort): said in a line of the program's, recorded, status 2. Without a
// display, that line is all.
TEST_F(Headless, WithoutADisplayTheWindowRunFailsToStartAndIsRecorded) {
    store.exec("INSERT INTO devodiv_kanri_TBL (com_port, patern) VALUES ('1', 'A')");
    // No X server listens on the display :97 here.
    ASSERT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X97")));
    const struct {
        QString display;
        QString reason;
    } cases[] = {
        {QString(), QStringLiteral("no display for the window: DISPLAY and WAYLAND_DISPLAY are "
                                   "not set (DEVODIV_HEADLESS=1 runs without it)")},
        {QStringLiteral(":97"), QStringLiteral("no display for the window: DISPLAY=:97 does not "
                                               "answer (DEVODIV_HEADLESS=1 runs without it)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.display.toStdString());
        QFile::remove(programFolder.filePath(QStringLiteral("jobs.jsonl")));
        const ShellRun run = runWithoutDisplay({QStringLiteral("o")}, c.display);

        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.out.isEmpty());
        const QByteArray said = QStringLiteral("devodiv: %1\n").arg(c.reason).toUtf8();
        EXPECT_TRUE(run.err.endsWith(said)) << run.err.toStdString();
        if (c.display.isEmpty()) {
            EXPECT_EQ(run.err, said);
        }
        const QJsonObject recorded = record();
        EXPECT_EQ(recorded.value(QStringLiteral("outcome")).toString(),
                  QStringLiteral("start-up-failed"));
        EXPECT_EQ(recorded.value(QStringLiteral("job")).toString(), QStringLiteral("o"));
        EXPECT_EQ(recorded.value(QStringLiteral("reason")).toString(), c.reason);
    }
}

} // namespace
