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
    EXPECT_EQ(state.report.FailureReason, QStringLiteral("Permission denied"));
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

// Settings that cannot be read would print "No Data" in the default pattern's place: the
// erase writes nothing, hands the card back and says why.
TEST_F(Jobs, AnEraseWhoseSettingsCannotBeReadHandsTheCardBackUnwritten) {
    const LocalStore store;
    store.exec("DROP TABLE devodiv_kanri_TBL");
    Platform withStore = fakes.platform(store.frontRoot());

    CardErase(state, link, withStore);

    EXPECT_EQ(device.echoSequence(), "MS CO CL");
    ASSERT_EQ(fakes.view.boxes.size(), 1u);
    EXPECT_TRUE(fakes.view.boxes[0].text.startsWith(QStringLiteral("実行時エラー '3078':")));
    EXPECT_EQ(state.report.Outcome, RunOutcome::StoreFailed);
    EXPECT_TRUE(fakes.view.unloaded());
}

// A pattern that names no layout would print the member's card in the default layout with
// lines built for no card: nothing is written or printed, a card inside is handed back.
TEST_F(Jobs, AWriteWithAPatternThatNamesNoLayoutIsRefused) {
    const LocalStore store;
    store.exec("INSERT INTO devodiv_kanri_TBL (com_port, patern, write_data1, write_data2, "
               "write_data3) VALUES ('3', 'Q9', 'name', ';0000012345=N?', '00001234000120')");
    Platform withStore = fakes.platform(store.frontRoot());
    state.request.MemberText = QStringLiteral("00012345");

    CardWrite(state, link, withStore);

    EXPECT_EQ(device.echoSequence(), "MS CO CL");
    ASSERT_FALSE(fakes.view.boxes.empty());
    EXPECT_EQ(fakes.view.boxes.back(),
              (Box{QStringLiteral("レイアウトパターン「Q9」はありません。"),
                   QStringLiteral("カード磁気書込み"), BoxIcon::Error, BoxModality::Application}));
    EXPECT_EQ(state.report.Outcome, RunOutcome::Failed);
    EXPECT_TRUE(fakes.view.unloaded());
}

// Opens of database files, counted in front of the real opener.
class CountingOpener : public DatabaseOpener {
public:
    explicit CountingOpener(std::unique_ptr<DatabaseOpener> real) : real_(std::move(real)) {}
    std::unique_ptr<Database> openFile(const QString& path, const QString& password,
                                       AccessEngine engine) override {
        ++fileOpens;
        return real_->openFile(path, password, engine);
    }
    std::unique_ptr<Database> openConnection(const QString& connectionText) override {
        return real_->openConnection(connectionText);
    }
    int fileOpens = 0;

private:
    std::unique_ptr<DatabaseOpener> real_;
};

// Every step of a job uses the one connection to the local store that its first step opened:
// the settings, the member's lookups and the coupon's clearing of a write, the settings and
// the tracks' store of a read.
class OneConnection : public Jobs {
protected:
    CountingOpener& countOpens() {
        auto counting = std::make_unique<CountingOpener>(std::move(fakes.databases));
        CountingOpener& installed = *counting;
        fakes.databases = std::move(counting);
        return installed;
    }
    const LocalStore store;
    const CountingOpener& opener = countOpens();
    Platform withStore = fakes.platform(store.frontRoot());
};

TEST_F(OneConnection, AWriteOpensTheStoreOnce) {
    store.exec("INSERT INTO devodiv_kanri_TBL (com_port, patern, read_data1, messege_1) VALUES "
               "('3', 'Z', '0000123456', 'coupon')");
    store.exec("INSERT INTO 顧客マスタ (顧客コード, 顧客名) VALUES ('00012345', '山田')");
    state.request.MemberText = QStringLiteral("00012345");

    CardWrite(state, link, withStore);

    EXPECT_EQ(fakes.view.boxTexts(), std::vector<QString>{});
    EXPECT_TRUE(device.echoSequence().contains("WR"));
    EXPECT_EQ(store.value("SELECT messege_1 FROM devodiv_kanri_TBL"), QVariant());
    EXPECT_EQ(opener.fileOpens, 1);
}

TEST_F(OneConnection, AReadOpensTheStoreOnce) {
    store.exec("INSERT INTO devodiv_kanri_TBL (com_port, patern) VALUES ('3', 'A')");
    device.toPoll["DT"] = {device.answering("DT", "90", "2TWO"),
                           device.answering("DT", "90", "1ONE"),
                           device.answering("DT", "90", "3THREE")};

    CardReadEject(state, link, withStore);

    EXPECT_TRUE(state.report.ResultStored);
    EXPECT_EQ(store.value("SELECT read_data3 FROM devodiv_kanri_TBL"), QStringLiteral("THREE"));
    EXPECT_EQ(opener.fileOpens, 1);
}

// The button's own eject finds the port in the job's hands and ejects nothing: the job's own
// eject hands the card back.
TEST_F(Jobs, CancelEjectingAHeldCardDuringTheJobReportsThePortInUse) {
    ASSERT_EQ(link.CardPortOpen(), PortOpen::Opened);
    device.toPoll["DT"] = {device.answering("DT", "90", "2TRACK")};
    ASSERT_EQ(link.DeviceSequence(12, state.card).cardHeld, CardHold::Yes);
    fakes.serial.written.clear();
    fakes.view.statuses.clear();

    CancelClick(state, link, platform, BuiltJobs());

    ASSERT_EQ(fakes.view.boxes.size(), 1u);
    EXPECT_EQ(fakes.view.boxes[0].text, QStringLiteral("通信ポートが使用中です。"));
    EXPECT_EQ(fakes.view.statuses, QStringList{kOpenFailure});
    EXPECT_TRUE(fakes.serial.isOpen()) << "the running job's port was closed";
    EXPECT_TRUE(fakes.serial.written.empty());
    EXPECT_TRUE(fakes.endings.empty());
}

using namespace std::chrono_literals;
using D = ScriptedDevice;

const QString kEjected = QStringLiteral("カードを排出しました。");
const Box kMayBeInside{QStringLiteral("カードがカードリーダー内に残っている可能性があります。"),
                       QStringLiteral("カード排出"), BoxIcon::Error, BoxModality::Application};

struct HandBackCase {
    const char* name;
    std::function<void(D&)> script; // the device's answers to the cancel's eject
    QByteArray sentAfterTheClick;
    bool handedBack;
    std::chrono::milliseconds takes; // from the click, on the script's clock
};

class CancelHandBack : public Jobs, public testing::WithParamInterface<HandBackCase> {
protected:
    // A card taken in, then the write, during which the device gets the click.
    void clickDuringTheWrite(const D::Reply& click) {
        ASSERT_EQ(link.CardPortOpen(), PortOpen::Opened);
        ASSERT_EQ(link.DeviceSequence(1, state.card).end, OperationEnd::Completed);
        fakes.view.onCancel = [this] { CancelClick(state, link, platform, jobs); };
        // The write's own MS, then the device is still at work on the write.
        device.toPoll["MS"] = {device.answering("MS", "90")};
        device.toPoll["WR"] = {D::then(click, device.answering("WR", "00"))};
    }
    const JobTable jobs = BuiltJobs();
};

// A card taken in and not handed back yet goes back to the clerk before the run ends. The
// click comes while the device is at work on the write: the write is let finish, then the
// eject goes out whatever the mode setting gets, all of it within one response time; only
// an eject answered done says the card was ejected.
TEST_P(CancelHandBack, LetsTheWriteFinishThenEjectsWithinOneResponseTime) {
    const HandBackCase& c = GetParam();
    std::chrono::milliseconds clickedAt{};
    qsizetype sentBefore = 0;
    clickDuringTheWrite({[&] {
        clickedAt = timer.now;
        sentBefore = device.echoes.size();
        fakes.view.clickCancel();
    }});
    c.script(device);

    EXPECT_THROW(link.DeviceSequence(3, state.card), ProcessEnded);

    EXPECT_EQ(fakes.endings, std::vector<int>{process::ExitCancelled});
    EXPECT_EQ(device.echoes.mid(sentBefore).join(' '), c.sentAfterTheClick);
    EXPECT_EQ(link.CardInside(), !c.handedBack);
    EXPECT_EQ(fakes.view.statuses.contains(kEjected), c.handedBack);
    EXPECT_EQ(fakes.view.boxes, c.handedBack ? std::vector<Box>{} : std::vector<Box>{kMayBeInside});
    EXPECT_EQ(timer.now - clickedAt, c.takes);
    EXPECT_EQ(timer.interval(), 10000);
}

// Asked again while the eject runs: the process ends at once, the card still inside.
TEST_F(CancelHandBack, ASecondClickDuringTheEjectEndsTheProcessAtOnce) {
    clickDuringTheWrite(device.cancelClick());
    device.toPoll["CO"] = {device.cancelClick()};
    EXPECT_THROW(link.DeviceSequence(3, state.card), ProcessEnded);
    EXPECT_EQ(fakes.endings, std::vector<int>{process::ExitCancelled});
    EXPECT_EQ(device.echoSequence(), "MS CI MS WR MS CO");
    EXPECT_TRUE(link.CardInside());
    EXPECT_TRUE(fakes.view.boxes.empty());
}

void Repeat(std::deque<D::Reply>& replies, int times, const D::Reply& r) {
    replies.insert(replies.end(), size_t(times), r);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, CancelHandBack, testing::Values(
    HandBackCase{"deviceAnswersAll", [](D&) {}, "MS CO CL", true, 0ms},
    HandBackCase{"modeRefused", [](D& d) {
        d.toPoll["MS"].push_back(d.answering("MS", "04")); }, "MS CO CL", true, 0ms},
    HandBackCase{"modeIgnored", [](D& d) {
        d.toFrame["MS"] = {d.bytes("\x06"), d.silence()}; }, "MS CO CL", true, 2000ms},
    HandBackCase{"ejectRefused", [](D& d) {
        d.toPoll["CO"] = {d.answering("CO", "30")}; }, "MS CO", false, 0ms},
    HandBackCase{"ejectBusyForEver", [](D& d) {
        Repeat(d.toPoll["CO"], 200, d.after(100ms, d.answering("CO", "00"))); },
        "MS CO", false, 8000ms},
    HandBackCase{"modeIgnoredAndEjectBusyForEver", [](D& d) {
        d.toFrame["MS"] = {d.bytes("\x06"), d.silence()};
        Repeat(d.toPoll["CO"], 200, d.after(100ms, d.answering("CO", "00"))); },
        "MS CO", false, 10000ms}),
    [](const testing::TestParamInfo<HandBackCase>& info) { return info.param.name; });
// clang-format on

} // namespace
