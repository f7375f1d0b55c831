#include "card_jobs.h"

#include "fakes.h"
#include "startup.h"

#include <gtest/gtest.h>

namespace {

const QString kOpenFailure = QStringLiteral("通信ポートがオープン出来ませんでした。");

TEST(EjectJob, APortThatCannotBeOpenedLeavesTheWindowWithTheFailure) {
    FakePlatform fakes;
    Platform platform = fakes.platform();
    ProcessState state;
    fakes.serial.openSucceeds = false;

    CardEjectJob(state, platform);

    ASSERT_EQ(fakes.view.boxes.size(), 1u);
    EXPECT_EQ(fakes.view.boxes[0].text, QStringLiteral("通信ポートがオープン出来ません。"));
    EXPECT_EQ(fakes.view.status(), kOpenFailure);
    EXPECT_FALSE(fakes.view.unloaded());
    EXPECT_TRUE(fakes.serial.written.empty());
}

TEST(WriteJob, APortThatCannotBeOpenedEndsTheJobWithoutAssemblingTheCard) {
    FakePlatform fakes;
    Platform platform = fakes.platform();
    ProcessState state;
    fakes.serial.openSucceeds = false;

    CardWrite(state, platform, QStringLiteral("00012345"));

    // Only the port box: card line assembly would have reported the missing store.
    ASSERT_EQ(fakes.view.boxes.size(), 1u);
    EXPECT_EQ(fakes.view.boxes[0].text, QStringLiteral("通信ポートがオープン出来ません。"));
    EXPECT_EQ(fakes.view.status(), kOpenFailure);
    EXPECT_TRUE(fakes.view.unloaded());
    EXPECT_TRUE(state.WriteData1.isEmpty());
    EXPECT_TRUE(fakes.serial.written.empty());
}

TEST(CancelButton, EjectWhileTheJobHoldsThePortReportsThePortInUse) {
    FakePlatform fakes;
    Platform platform = fakes.platform();
    ProcessState state;
    state.CardHeld = QStringLiteral("1");
    ASSERT_TRUE(fakes.serial.open());

    CancelClick(state, platform, BuiltJobs());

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
TEST(CancelButton, HandsACardTakenInBackBeforeTheProcessEnds) {
    FakePlatform fakes;
    Platform platform = fakes.platform();
    ProcessState state;
    state.CardInside = true;
    JobTable jobs;
    int ejects = 0;
    jobs.CardEject = [&](ProcessState& s, Platform& p) {
        ++ejects;
        CancelClick(s, p, jobs);
    };

    EXPECT_THROW(CancelClick(state, platform, jobs), ProcessEnded);

    EXPECT_EQ(ejects, 1);
    EXPECT_EQ(fakes.view.status(), QStringLiteral("カードを排出しました。"));
    EXPECT_EQ(fakes.endings, std::vector<int>{process::ExitCancelled});
}

} // namespace
