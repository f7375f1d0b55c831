// Job "o" against the simulated device: the bytes on the line, a silent device, a port
// that cannot be opened, and a device pulled in the middle of the operation.

#include "cardsim_run.h"
#include "harness.h"
#include "local_store.h"

#include <gtest/gtest.h>

namespace {

const QString kMsFrame =
    QStringLiteral("04 02 4D 53 3A 48 37 43 37 5A 30 4B 31 4D 30 46 31 4E 30 58 30 59 36 03 4F");
const QString kPoll = QStringLiteral("04 05");
const QString kCoFrame = QStringLiteral("04 02 43 4F 03 0F");
const QString kClFrame = QStringLiteral("04 02 43 4C 03 0C");

class EjectJob : public testing::Test {
protected:
    void useDevice(const QString& comPort) {
        store.exec("INSERT INTO devodiv_kanri_TBL (com_port, patern) VALUES (?, 'A')", {comPort});
    }
    LocalStore store;
    QTemporaryDir programFolder;
    DevodivRun run{store.frontRoot(), programFolder.path()};
};

TEST_F(EjectJob, SendsMsCoClAndEndsTheProcess) {
    CardSimRun sim(QStringLiteral("card in\n"));
    ASSERT_TRUE(sim.ready());
    useDevice(sim.link());

    run.start({QStringLiteral("o")});
    EXPECT_EQ(run.finish(), 0);
    sim.stop();

    EXPECT_EQ(sim.hostBytes(), (QStringList{kMsFrame, kPoll, kCoFrame, kPoll, kClFrame, kPoll}));
    EXPECT_EQ(run.reports(), (QStringList{"status: カード排出中", "status: "}));
    const auto events = sim.cardEvents();
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const QJsonObject& e) {
        return e.value("event") == QStringLiteral("ejected");
    }));
}

// The window comes from a module of its own: the job runs the same with it.
TEST_F(EjectJob, WithTheWindowTheJobRunsTheSame) {
    CardSimRun sim(QStringLiteral("card in\n"));
    ASSERT_TRUE(sim.ready());
    useDevice(sim.link());
    const QString picture = programFolder.filePath(QStringLiteral("window.png"));
    run.showWindow(picture);

    run.start({QStringLiteral("o")});
    EXPECT_EQ(run.finish(), 0);
    sim.stop();

    EXPECT_EQ(sim.hostBytes(), (QStringList{kMsFrame, kPoll, kCoFrame, kPoll, kClFrame, kPoll}));
    QFile shown(picture);
    ASSERT_TRUE(shown.open(QIODevice::ReadOnly)) << "the window showed itself";
    EXPECT_TRUE(shown.readAll().startsWith("\x89PNG"));
}

TEST_F(EjectJob, ASilentDeviceTimesOutAndTheJobStillEnds) {
    CardSimRun sim(QStringLiteral("card in\nMS silent\n"));
    ASSERT_TRUE(sim.ready());
    useDevice(sim.link());

    run.start({QStringLiteral("o")});
    EXPECT_EQ(run.finish(std::chrono::seconds(30)), 0);
    EXPECT_EQ(run.reports(),
              (QStringList{"box: カード磁気ダンプ: カードリーダーからの応答がありません。",
                           "status: カードリーダが応答しません"}));
    sim.stop();
    EXPECT_EQ(sim.hostBytes(), QStringList{kMsFrame});
}

// Headless nobody could read the window and cancel it: the run ends by itself.
TEST_F(EjectJob, APortThatCannotBeOpenedEndsTheHeadlessRun) {
    const QString port = programFolder.filePath(QStringLiteral("no-such-port"));
    useDevice(port);
    run.start({QStringLiteral("o")});
    EXPECT_EQ(run.finish(), 0);
    EXPECT_EQ(run.reports(),
              (QStringList{"box: 通信ポートオープン: 通信ポートがオープン出来ません。",
                           "note: port " + port + " could not be opened: No such file or directory",
                           "status: 通信ポートがオープン出来ませんでした。"}));
}

// The line reports the device gone: the job ends at once, without waiting out the response
// time.
TEST_F(EjectJob, ADevicePulledMidOperationEndsTheJobAtOnce) {
    CardSimRun sim(QStringLiteral("card in\nCO close\n"));
    ASSERT_TRUE(sim.ready());
    useDevice(sim.link());

    run.start({QStringLiteral("o")});
    EXPECT_EQ(run.finish(std::chrono::seconds(2)), 0);
    EXPECT_EQ(run.reports(),
              (QStringList{"status: カード排出中",
                           "box: カード磁気ダンプ: カードリーダーとの接続が切れました。",
                           "status: カードリーダとの接続が切れました"}));
}

} // namespace
