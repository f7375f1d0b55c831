#include "launch/internal/card_jobs.h"

#include "../device/scripted_device.h"
#include "fakes.h"
#include "launch/startup.h"
#include "local_store.h"

#include <gtest/gtest.h>

namespace {

const QString kOpenFailure = QStringLiteral("通信ポートがオープン出来ませんでした。");

// The jobs against the device played by the script.
class Jobs : public testing::Test {
protected:
    FakePlatform fakes;
    ScriptTimer timer;
    DeviceLink link{fakes.serial, timer, fakes.pump, fakes.view};
    ScriptedDevice device{fakes, timer};
    Platform platform = fakes.platform();
    ProcessState state;
};

TEST_F(Jobs, AnEjectJobWhosePortCannotBeOpenedLeavesTheWindowWithTheFailure) {
    fakes.serial.openSucceeds = false;
    fakes.serial.failureText = QStringLiteral("Permission denied");
    fakes.serial.configure({QStringLiteral("/dev/ttyUSB0"), {}, {}, {}});

    CardEjectJob(state, link, platform);

    ASSERT_EQ(fakes.view.boxes.size(), 1u);
    EXPECT_EQ(fakes.view.boxes[0].text, QStringLiteral("通信ポートがオープン出来ません。"));
    EXPECT_EQ(fakes.view.status(), kOpenFailure);
    // The system's texts name no port and no cause; the note and the report name both.
    EXPECT_EQ(fakes.view.notes,
              QStringList{"port /dev/ttyUSB0 could not be opened: Permission denied"});
    EXPECT_EQ(state.report.Outcome, RunOutcome::PortUnavailable);
    EXPECT_EQ(state.report.FailedPort, QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(state.report.FailedPortReason, QStringLiteral("Permission denied"));
    EXPECT_FALSE(fakes.view.unloaded());
    EXPECT_TRUE(fakes.serial.written.empty());
}

TEST_F(Jobs, AWriteWhosePortCannotBeOpenedEndsWithoutAssemblingTheCard) {
    fakes.serial.openSucceeds = false;

    state.request.MemberText = QStringLiteral("00012345");
    CardWrite(state, link, platform);

    // Only the port box: card line assembly would have reported the missing store.
    ASSERT_EQ(fakes.view.boxes.size(), 1u);
    EXPECT_EQ(fakes.view.boxes[0].text, QStringLiteral("通信ポートがオープン出来ません。"));
    EXPECT_EQ(fakes.view.status(), kOpenFailure);
    EXPECT_TRUE(fakes.view.unloaded());
    EXPECT_TRUE(state.card.WriteData1.isEmpty());
    EXPECT_TRUE(fakes.serial.written.empty());
}

TEST_F(Jobs, TheEraseWritesBlankTracksAndPrintsNoData) {
    const LocalStore store;
    store.exec("INSERT INTO devodiv_kanri_TBL (com_port, patern) VALUES ('3', 'A')");
    Platform withStore = fakes.platform(store.frontRoot());
    state.card.WriteData2 = QStringLiteral("member");
    state.card.cardLine(1) = QStringLiteral("name");

    CardErase(state, link, withStore);

    EXPECT_EQ(device.echoSequence(), "MS CI WD WD WD WR PC PD PR CO CL");
    EXPECT_EQ(device.texts[2], "WD:2/" + QByteArray(68, ' ') + "N");
    EXPECT_EQ(device.texts[3], "WD:1/" + QByteArray(69, ' '));
    EXPECT_EQ(device.texts[4], "WD:3/" + QByteArray(69, ' '));
    EXPECT_EQ(device.texts[7], "PD:0/06/292/No Data");
    EXPECT_TRUE(fakes.view.boxes.empty());
    EXPECT_TRUE(fakes.view.unloaded());
}

TEST_F(Jobs, CancelEjectingAHeldCardDuringTheJobReportsThePortInUse) {
    ASSERT_EQ(link.CardPortOpen(), PortOpen::Opened);
    device.toPoll["DT"] = {device.answering("DT", "90", "2TRACK")};
    ASSERT_EQ(link.DeviceSequence(12, state.card).cardHeld, CardHold::Yes);
    fakes.serial.written.clear();
    fakes.view.statuses.clear();

    CancelClick(state, link, platform, BuiltJobs());

    ASSERT_EQ(fakes.view.boxes.size(), 1u);
    EXPECT_EQ(fakes.view.boxes[0].text, QStringLiteral("通信ポートが使用中です。"));
    EXPECT_EQ(fakes.view.statuses,
              (QStringList{kOpenFailure, QStringLiteral("カードを排出しました。")}));
    EXPECT_TRUE(fakes.serial.isOpen()) << "the running job's port was closed";
    EXPECT_TRUE(fakes.serial.written.empty());
    EXPECT_TRUE(fakes.endings.empty());
}

// A card taken in and not handed back yet goes back to the clerk before the run ends; a
// second click while it is on its way changes nothing.
TEST_F(Jobs, CancelHandsACardTakenInBackBeforeTheProcessEnds) {
    ASSERT_EQ(link.CardPortOpen(), PortOpen::Opened);
    ASSERT_EQ(link.DeviceSequence(1, state.card).end, OperationEnd::Completed);
    ASSERT_TRUE(link.CardInside());
    link.CardPortClose();
    JobTable jobs;
    int ejects = 0;
    jobs.CardEject = [&](ProcessState& s, DeviceLink& l, Platform& p) {
        ++ejects;
        CancelClick(s, l, p, jobs);
    };

    EXPECT_THROW(CancelClick(state, link, platform, jobs), ProcessEnded);

    EXPECT_EQ(ejects, 1);
    EXPECT_EQ(fakes.view.status(), QStringLiteral("カードを排出しました。"));
    EXPECT_EQ(fakes.endings, std::vector<int>{process::ExitCancelled});
}

} // namespace
