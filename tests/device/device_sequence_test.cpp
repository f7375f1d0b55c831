#include "device/device_link.h"
#include "device/internal/operation_list.h"

#include "scripted_device.h"

namespace {

struct ListCase {
    int16_t code;
    const char* pattern;
    const char* commands;
};

class OperationLists : public testing::TestWithParam<ListCase> {};

TEST_P(OperationLists, StartWithTheRestartCommand) {
    const ListCase& c = GetParam();
    EXPECT_EQ(CommandList(QString::fromLatin1(c.pattern), c.code).join(u' '),
              QString::fromLatin1(c.commands));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, OperationLists, testing::Values(
    ListCase{0, "A", "PA MS CO CL"},
    ListCase{1, "A", "PA MS CI"},
    ListCase{2, "A", "PA MS PC P0 P1 P2 P3 P4 P5 P6 P7 P8 PR CO CL"},
    ListCase{3, "A", "PA MS WN"},
    ListCase{4, "E", "PA MS PC P0 P1 P2 P3 P4 P5 P6 P7 P8 P9 PR CO CL"},
    ListCase{6, "Z", "PA MS PC P0 P1 P2 P3 P4 P5 P6 P7 P8 P9 PR CO CL"},
    ListCase{5, "K", "PA MS PC P0 P1 P2 P3 P4 P5 P6 P7 P8 P9 P10 PR CO CL"},
    ListCase{5, "R", "PA MS PC P0 P1 P2 P3 P4 P5 P6 P7 P8 P9 P10 P11 PR CO CL"},
    ListCase{5, "T", "PA MS PC P0 P1 P2 P3 P4 P5 P6 P7 P8 P9 P10 P11 PR CO CL"},
    ListCase{5, "U", "PA MS PC P0 P1 P2 P3 P4 P5 P6 P7 P8 P9 P10 P11 P12 PR CO CL"},
    ListCase{5, "u", "PA MS PC P0 P1 P2 P3 P4 P5 P6 P7 P8 P9 P10 PR CO CL"},
    ListCase{9, "V", "PA MS CI WD WD1 WD3 WN PC P8 PR CO CL"},
    ListCase{9, "A", "PA MS CI WD WD1 WD3 WN PC P9 PR CO CL"},
    ListCase{9, "", "PA MS CI WD WD1 WD3 WN PC P9 PR CO CL"},
    ListCase{12, "A", "PA MS DT DT1 DT3"},
    ListCase{21, "A", "PA MS WD1"},
    ListCase{22, "A", "PA MS WD"},
    ListCase{23, "A", "PA MS WD3"},
    ListCase{7, "A", ""}));
// clang-format on

const QString kErrorStatus = QStringLiteral("エラーが発生しました。CODE=");
const Box kErrorBox{QStringLiteral("ＭＣＲ　エラーが発生しました!!"),
                    QStringLiteral("カードダンプ"), BoxIcon::Error, BoxModality::System};
const Box kNoAnswerBox{QStringLiteral("カードリーダーからの応答がありません。"),
                       QStringLiteral("カード磁気ダンプ"), BoxIcon::Error,
                       BoxModality::Application};
const QString kNoAnswerStatus = QStringLiteral("カードリーダが応答しません");
const QString kCancelledStatus = QStringLiteral("処理を中止します");

const char* const kPrint2 = "MS PC PD PD PD PD PD PD PD PD PD PR CO CL";

class Sequencer : public testing::Test {
protected:
    void SetUp() override {
        f.serial.openNow = true;
        // As the cancel button does while no card is held, short of ending the process.
        f.view.onCancel = [this] { link.Abort(); };
    }

    OperationResult run(int16_t code) {
        const OperationResult result = link.DeviceSequence(code, card);
        EXPECT_TRUE(f.pump.steps.empty()) << "scripted replies left unused";
        EXPECT_FALSE(timer.enabled());
        EXPECT_EQ(result.cardHeld, link.CardHeld());
        return result;
    }

    // A read answered with these tracks; what the device sent and showed so far is then
    // forgotten, so that a test sees only what follows.
    CardTracks readBefore(const QByteArray& track2, const QByteArray& track1,
                          const QByteArray& track3) {
        device.toPoll["DT"] = {device.answering("DT", "90", "2" + track2),
                               device.answering("DT", "90", "1" + track1),
                               device.answering("DT", "90", "3" + track3)};
        const OperationResult read = run(12);
        EXPECT_EQ(read.cardHeld, CardHold::Yes);
        device.echoes.clear();
        device.texts.clear();
        device.polls = 0;
        f.view.statuses.clear();
        return read.tracks;
    }

    std::deque<ScriptedDevice::Reply> statuses(std::initializer_list<const char*> list,
                                               const QByteArray& echo) {
        std::deque<ScriptedDevice::Reply> replies;
        for (const char* status : list)
            replies.push_back(device.answering(echo, status));
        return replies;
    }

    // The answers to successive print lines: an answer the same as the line's before may be
    // a late copy, so the sequencer polls once more, and the device has nothing more to say.
    std::deque<ScriptedDevice::Reply> printAnswers(std::initializer_list<const char*> list) {
        std::deque<ScriptedDevice::Reply> replies;
        const char* before = nullptr;
        for (const char* status : list) {
            replies.push_back(device.answering("PD", status));
            if (before && qstrcmp(before, status) == 0)
                replies.push_back(device.bytes("\x04"));
            before = status;
        }
        return replies;
    }

    FakePlatform f;
    ScriptTimer timer;
    DeviceLink link{f.serial, timer, f.pump, f.view};
    CardFace card;
    ScriptedDevice device{f, timer};
};

TEST(Link, TakesTheLinesEventsAndTheResponseTimerWhileItLives) {
    FakePlatform f;
    {
        const DeviceLink link(f.serial, f.timer, f.pump, f.view);
        EXPECT_TRUE(f.serial.onEvent);
        EXPECT_TRUE(f.timer.onTick);
        EXPECT_EQ(f.timer.interval(), 10000);
        EXPECT_FALSE(f.timer.enabled());
        // A tick ends one arming: the next wait arms the timer anew.
        f.timer.setEnabled(true);
        f.timer.fire();
        EXPECT_FALSE(f.timer.enabled());
        EXPECT_EQ(link.CardHeld(), CardHold::Unknown);
    }
    EXPECT_FALSE(f.serial.onEvent);
    EXPECT_FALSE(f.timer.onTick);
}

TEST_F(Sequencer, SendsEachCommandAndPollsOnceForItsAnswer) {
    const OperationResult result = run(2);
    EXPECT_EQ(device.echoSequence(), kPrint2);
    // One poll for each answer, and one more for each print line after the first: its answer
    // is the same as the line's before.
    EXPECT_EQ(device.polls, 14 + 8);
    EXPECT_EQ(f.serial.discards, 15); // once for the operation, once before each command
    EXPECT_EQ(f.serial.written[0], QByteArray("\x04\x02MS:H7C7Z0K1M0F1N0X0Y6\x03\x4F"));
    EXPECT_EQ(f.serial.written[1], QByteArray("\x04\x05"));
    EXPECT_EQ(result.cardHeld, CardHold::No);
    EXPECT_EQ(f.view.statuses, QStringList({QStringLiteral("カード排出中"), QString()}));
    EXPECT_TRUE(f.view.boxes.empty());
}

TEST_F(Sequencer, EraseSendsTheCardsRecords) {
    card.WriteData1 = QString(69, u' ');
    card.WriteData2 = QString(68, u' ') + u'N';
    card.WriteData3 = QStringLiteral("3");
    run(9);
    EXPECT_EQ(device.echoSequence(), "MS CI WD WD WD WR PC PD PR CO CL");
    EXPECT_EQ(device.texts[2], "WD:2/" + QByteArray(68, ' ') + "N");
    EXPECT_EQ(device.texts[3], "WD:1/" + QByteArray(69, ' '));
    EXPECT_EQ(device.texts[4], "WD:3/3");
    EXPECT_EQ(f.view.statuses,
              QStringList({QStringLiteral("書込み中"), QStringLiteral("カード排出中"), QString()}));
}

struct PrintJobCase {
    int16_t code;
    const char* printed; // pattern U's P9, which differs between the jobs
    const char* notPrinted;
};

class PrintRows : public Sequencer, public testing::WithParamInterface<PrintJobCase> {};

// The erase operation prints the layout's erase rows, every other operation its write rows.
TEST_P(PrintRows, FollowTheOperation) {
    const PrintJobCase& c = GetParam();
    card.LayoutPattern = QStringLiteral("U");
    card.cardLine(1) = QStringLiteral("No Data");
    card.cardLine(11) = QStringLiteral("L11");
    EXPECT_EQ(run(c.code).end, OperationEnd::Completed);
    EXPECT_TRUE(device.texts.contains(QByteArray(c.printed))) << device.texts.join(' ').constData();
    EXPECT_FALSE(device.texts.contains(QByteArray(c.notPrinted)));
}

INSTANTIATE_TEST_SUITE_P(Operations, PrintRows,
                         testing::Values(PrintJobCase{9, "PD:0/06/400/No Data", "PD:0/06/330/L11"},
                                         PrintJobCase{5, "PD:0/06/330/L11",
                                                      "PD:0/06/400/No Data"}));

struct CopyCase {
    const char* name;
    std::function<std::deque<ScriptedDevice::Reply>(ScriptedDevice&)> printAnswers;
    QByteArray sent;
    OperationEnd end;
};

class RepeatedPrintAnswer : public Sequencer, public testing::WithParamInterface<CopyCase> {};

// Every print line echoes "PD": a late copy of line n's answer looks like line n+1's own.
// The poll after it tells them apart, so an error of line n+1 is not hidden by the copy.
TEST_P(RepeatedPrintAnswer, IsCheckedWithOnePollMore) {
    const CopyCase& c = GetParam();
    device.toPoll["PD"] = c.printAnswers(device);
    EXPECT_EQ(run(2).end, c.end);
    EXPECT_EQ(device.echoSequence(), c.sent);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, RepeatedPrintAnswer, testing::Values(
    CopyCase{"copyThenAnError", [](ScriptedDevice& d) {
        return std::deque<ScriptedDevice::Reply>{d.answering("PD", "90"), d.answering("PD", "90"),
            d.bytes("\x04"), d.answering("PD", "90"), d.answering("PD", "50")}; },
        "MS PC PD PD PD CO CL", OperationEnd::Stopped},
    CopyCase{"copyThenBusyThenDone", [](ScriptedDevice& d) {
        return std::deque<ScriptedDevice::Reply>{d.answering("PD", "90"), d.answering("PD", "90"),
            d.answering("PD", "00")}; },
        kPrint2, OperationEnd::Completed},
    // A device that lets the extra poll go unanswered keeps its answer, after a short wait.
    CopyCase{"silenceAfterTheAnswer", [](ScriptedDevice& d) {
        return std::deque<ScriptedDevice::Reply>{d.answering("PD", "90"), d.answering("PD", "90"),
            d.silence()}; },
        kPrint2, OperationEnd::Completed}),
    [](const testing::TestParamInfo<CopyCase>& info) { return info.param.name; });
// clang-format on

TEST_F(Sequencer, AnEmptyPrintLineSendsNothingAndCountsAsPrinted) {
    // The erase line of pattern O has no cell: the device would answer nothing sent for it.
    card.LayoutPattern = QStringLiteral("O");
    EXPECT_EQ(run(9).end, OperationEnd::Completed);
    EXPECT_EQ(device.echoSequence(), "MS CI WD WD WD WR PC PR CO CL");
    EXPECT_EQ(std::count(f.serial.written.begin(), f.serial.written.end(), QByteArray(1, '\0')), 0);
    EXPECT_TRUE(f.view.boxes.empty());
    EXPECT_FALSE(link.CardInside());
}

TEST_F(Sequencer, OffersTheIntakeAgainWhileTheDeviceRefusesIt) {
    device.toPoll["CI"] = statuses({"21", "21", "21", "21", "21", "20"}, "CI");
    const OperationResult result = run(1);
    EXPECT_EQ(device.echoSequence(), "MS CI CI CI CI CI CI");
    EXPECT_EQ(device.polls, 7);
    EXPECT_EQ(f.serial.written[2], QByteArray::fromHex("040243490309"));
    EXPECT_EQ(result.cardHeld, CardHold::No);
    EXPECT_EQ(result.status, QStringLiteral("20"));
    EXPECT_TRUE(f.view.boxes.empty());
}

TEST_F(Sequencer, RestartsTheOperationWithPa) {
    device.toPoll["PD"] = printAnswers({"90", "90", "90", "10"});
    run(2);
    EXPECT_EQ(device.echoSequence(), QByteArray("MS PC PD PD PD PD PA ") + kPrint2);
    EXPECT_EQ(device.texts[6], "PA");
    EXPECT_TRUE(f.view.boxes.empty());
}

TEST_F(Sequencer, AnErrorAtAPrintLineStillEjectsTheCard) {
    device.toPoll["PD"] = printAnswers({"90", "90", "90", "04"});
    const OperationResult result = run(2);
    EXPECT_EQ(result.end, OperationEnd::Stopped);
    EXPECT_EQ(device.echoSequence(), "MS PC PD PD PD PD CO CL");
    EXPECT_EQ(f.view.boxes, std::vector<Box>{kErrorBox});
    EXPECT_EQ(f.view.statuses,
              QStringList({kErrorStatus + "04", QStringLiteral("カード排出中"), QString()}));
    EXPECT_EQ(result.cardHeld, CardHold::No);
}

struct StopCase {
    const char* name;
    int16_t code;
    QByteArray echo;
    std::vector<std::pair<QByteArray, QByteArray>> answers; // echo and status, in order
    QByteArray sent;
    const char* status;
    size_t boxes;
};

class ErrorRule : public Sequencer, public testing::WithParamInterface<StopCase> {};

TEST_P(ErrorRule, StopsAFailureAtTheStartOrTheEnd) {
    const StopCase& c = GetParam();
    for (const auto& [echo, status] : c.answers)
        device.toPoll[c.echo].push_back(device.answering(echo, status));
    const OperationResult result = run(c.code);
    EXPECT_EQ(result.end, OperationEnd::Stopped);
    EXPECT_EQ(result.status, QString::fromLatin1(c.status));
    EXPECT_EQ(device.echoSequence(), c.sent);
    EXPECT_EQ(f.view.status(), kErrorStatus + c.status);
    EXPECT_EQ(f.view.boxes.size(), c.boxes);
    EXPECT_EQ(result.cardHeld, CardHold::No);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, ErrorRule, testing::Values(
    StopCase{"mode", 2, "MS", {{"MS", "04"}}, "MS", "04", 1},
    StopCase{"printStart", 2, "PC", {{"PC", "11"}}, "MS PC", "11", 1},
    StopCase{"eject", 2, "CO", {{"CO", "30"}}, "MS PC PD PD PD PD PD PD PD PD PD PR CO", "30", 1},
    StopCase{"close", 2, "CL", {{"CL", "50"}}, kPrint2, "50", 1},
    StopCase{"ejectOperation", 0, "CO", {{"CO", "44"}}, "MS CO", "44", 1},
    StopCase{"readTrack1", 12, "DT", {{"DT", "90"}, {"DT", "48"}}, "MS DT DT", "48", 1},
    StopCase{"writeRecord", 22, "WD", {{"WD", "14"}}, "MS WD", "14", 1},
    StopCase{"write", 3, "WR", {{"WR", "47"}}, "MS WR", "47", 1}),
    [](const testing::TestParamInfo<StopCase>& info) { return info.param.name; });
// clang-format on

TEST_F(Sequencer, Status46AtTheEraseIntakeSkipsToTheEject) {
    device.toPoll["CI"] = statuses({"46"}, "CI");
    const OperationResult result = run(9);
    EXPECT_EQ(device.echoSequence(), "MS CI CO CL");
    EXPECT_EQ(result.cardHeld, CardHold::No);
    EXPECT_TRUE(f.view.boxes.empty());
}

TEST_F(Sequencer, Status46AtTheLastIntakeEndsTheOperation) {
    device.toPoll["CI"] = statuses({"46"}, "CI");
    run(1);
    EXPECT_EQ(device.echoSequence(), "MS CI");
    EXPECT_EQ(device.polls, 2);
    EXPECT_TRUE(f.view.statuses.isEmpty());
}

TEST_F(Sequencer, Status46StopsThePolling) {
    device.toPoll["DT"] = statuses({"46"}, "DT"); // not final for a read
    run(12);
    EXPECT_EQ(device.echoSequence(), "MS DT");
    EXPECT_EQ(device.polls, 2);
    EXPECT_EQ(f.view.status(), kErrorStatus + "46");
}

TEST_F(Sequencer, AnEotWith46LeftFromBeforeIsNotPolled) {
    device.toPoll["CI"] = statuses({"46"}, "CI");
    ASSERT_EQ(run(1).status, QStringLiteral("46"));
    device.echoes.clear();
    device.polls = 0;
    device.toFrame["MS"] = {device.bytes("\x04")};
    const OperationResult result = run(0);
    EXPECT_EQ(device.echoSequence(), "MS");
    EXPECT_EQ(device.polls, 0);
    EXPECT_EQ(f.view.status(), kErrorStatus + "46");
    EXPECT_EQ(result.cardHeld, CardHold::No);
}

TEST_F(Sequencer, NakAndEotAnswersArePolled) {
    device.toFrame["CI"] = {device.bytes("\x04")};
    device.toPoll["CI"] = {device.bytes("\x15"), device.bytes("\x04")};
    EXPECT_EQ(run(1).status, QStringLiteral("20"));
    EXPECT_EQ(device.echoSequence(), "MS CI");
    EXPECT_EQ(device.polls, 4);
    EXPECT_TRUE(f.view.boxes.empty());
}

TEST_F(Sequencer, ANakClosingAFrameThatIsNoAnswerIsPolled) {
    // Read as it stands, "R3" would be an error.
    device.toPoll["CI"] = {device.bytes("\x02R3000\x03\x15")};
    EXPECT_EQ(run(1).status, QStringLiteral("20"));
    EXPECT_EQ(device.polls, 3);
    EXPECT_TRUE(f.view.boxes.empty());
}

TEST_F(Sequencer, AWrongCheckByteIsReportedAndTheAnswerUsed) {
    QByteArray bad = ScriptedDevice::answer("CO", "90");
    bad.back() = char(bad.back() ^ 0x01);
    device.toPoll["CO"] = {device.bytes(bad)};
    run(0);
    EXPECT_EQ(device.echoSequence(), "MS CO CL");
    EXPECT_EQ(f.view.statuses, QStringList({QStringLiteral("カード排出中"),
                                            QStringLiteral("カード排出中 BCCエラー"), QString()}));
}

TEST_F(Sequencer, ReadKeepsTheTracksAndHoldsTheCard) {
    const QByteArray track2 = QByteArray("\x89\xEF\x88\xF5") + QByteArray(76, '7'); // 会員 7...
    const QByteArray track1 = "1ABCDEFGHIJKL"; // an answer of 20 bytes
    device.toPoll["DT"] = {device.answering("DT", "90", "2" + track2),
                           device.answering("DT", "90", track1), device.answering("DT", "90", "3")};
    const OperationResult result = run(12);
    EXPECT_EQ(device.echoSequence(), "MS DT DT DT");
    EXPECT_EQ(device.texts.mid(1), QByteArrayList({"DT:2", "DT:1", "DT:3"}));
    const CardTracks& read = result.tracks;
    EXPECT_EQ(read.ReadTrack2, QStringLiteral("会員") + QString(65, u'7'));
    const QByteArray answer1 = ScriptedDevice::answer("DT", "90", track1);
    ASSERT_EQ(answer1.size(), 21); // with its STX
    EXPECT_EQ(read.ReadTrack1, QString::fromLatin1(answer1.mid(7)));
    EXPECT_EQ(read.ReadTrack1.left(12), QStringLiteral("ABCDEFGHIJKL"));
    EXPECT_EQ(read.ReadTrack3, QString::fromLatin1(ScriptedDevice::answer("DT", "90", "3").mid(7)));
    EXPECT_EQ(result.cardHeld, CardHold::Yes);
    EXPECT_EQ(f.view.statuses, QStringList(3, QStringLiteral("読込み中")));
}

TEST_F(Sequencer, ReadWithoutTrackTwoDataHoldsNoCard) {
    readBefore("OLD", "OLD", "OLD");
    // A line event cuts the answer after its status: done, with nothing from byte 7 on.
    device.toPoll["DT"] = {ScriptedDevice::then(device.bytes("\x02"
                                                             "ADT90"),
                                                device.lineEvent(SerialEvent::LineError))};
    const OperationResult result = run(12);
    EXPECT_EQ(device.echoSequence(), "MS DT DT DT");
    EXPECT_TRUE(result.tracks.ReadTrack2.isEmpty());
    EXPECT_EQ(result.cardHeld, CardHold::No);
    EXPECT_EQ(f.view.statuses, QStringList(3, QStringLiteral("読込み中")));
}

// Every later operation would wait out its own 10 seconds with a box of its own: after the
// first, none runs.
TEST_F(Sequencer, SilenceEndsTheOperationAndNoOtherRunsAfterIt) {
    device.toFrame["CI"] = {device.silence()};
    const OperationResult silent = run(1);
    EXPECT_EQ(silent.end, OperationEnd::NoAnswer);
    EXPECT_EQ(device.echoSequence(), "MS CI");
    EXPECT_EQ(f.view.boxes, std::vector<Box>{kNoAnswerBox});
    EXPECT_EQ(f.view.status(), kNoAnswerStatus);
    EXPECT_EQ(silent.cardHeld, CardHold::No);
    ASSERT_TRUE(link.Failure());
    EXPECT_EQ(link.Failure()->reason, QStringLiteral("no answer to CI within 10 s"));

    EXPECT_EQ(run(0).end, OperationEnd::NoAnswer);
    EXPECT_EQ(device.echoSequence(), "MS CI");
    EXPECT_EQ(f.view.boxes.size(), 1u);
}

// A process held up past its response time (a suspended machine) finds the answer waiting
// at the port: it counts, and the read goes on.
TEST_F(Sequencer, AnAnswerWaitingUnreadWhenTheTimeRanOutCounts) {
    f.serial.onReadWaiting = [this] {
        f.serial.onReadWaiting = nullptr;
        f.serial.receive(ScriptedDevice::answer("DT", "90", "2TWO"));
    };
    device.toPoll["DT"] = {device.silence()};
    const OperationResult result = run(12);
    EXPECT_EQ(result.end, OperationEnd::Completed);
    EXPECT_EQ(result.tracks.ReadTrack2.left(3), QStringLiteral("TWO"));
    EXPECT_TRUE(f.view.boxes.empty());
    EXPECT_EQ(f.serial.waitingReads, 1);
}

TEST_F(Sequencer, CancelDuringAWaitEndsTheOperation) {
    device.toPoll["CI"] = {device.cancelClick()};
    const OperationResult result = run(1);
    EXPECT_EQ(result.end, OperationEnd::Cancelled);
    EXPECT_EQ(f.view.status(), kCancelledStatus);
    EXPECT_EQ(result.cardHeld, CardHold::No);
    EXPECT_TRUE(f.view.boxes.empty());
}

TEST_F(Sequencer, ADeviceBusyForEverIsEndedByCancel) {
    for (int i = 0; i < 250; ++i) {
        device.toPoll["CI"].push_back(device.answering("CI", "99"));
        device.toPoll["CI"].push_back(device.bytes("\x06"));
    }
    device.toPoll["CI"].push_back(device.cancelClick());
    run(1);
    EXPECT_EQ(device.polls, 502);
    EXPECT_EQ(f.view.status(), kCancelledStatus);
}

// A pulled adapter ends the wait at once, and with it the link: there is no device to wait
// for.
TEST_F(Sequencer, AVanishedDeviceEndsTheOperationAtOnce) {
    device.toPoll["CI"] = {{[this] { f.serial.pull(QStringLiteral("Input/output error")); }}};
    EXPECT_EQ(run(1).end, OperationEnd::DeviceLost);
    EXPECT_EQ(timer.now, std::chrono::milliseconds(0));
    EXPECT_EQ(f.serial.written.size(), 4u); // MS, its poll, CI, its poll
    EXPECT_EQ(f.view.boxes,
              (std::vector<Box>{{QStringLiteral("カードリーダーとの接続が切れました。"),
                                 QStringLiteral("カード磁気ダンプ"), BoxIcon::Error,
                                 BoxModality::Application}}));
    EXPECT_EQ(f.view.status(), QStringLiteral("カードリーダとの接続が切れました"));
    ASSERT_TRUE(link.Failure());
    EXPECT_EQ(link.Failure()->end, OperationEnd::DeviceLost);
    EXPECT_EQ(link.Failure()->reason, QStringLiteral("Input/output error"));
    EXPECT_EQ(run(0).end, OperationEnd::DeviceLost);
    EXPECT_EQ(f.serial.written.size(), 4u);
}

struct BadInputCase {
    const char* name;
    std::function<ScriptedDevice::Reply(ScriptedDevice&)> reply; // to the first CI poll
    QByteArray sent;
    int polls;
    bool timesOut;
};

class BadInput : public Sequencer, public testing::WithParamInterface<BadInputCase> {};

TEST_P(BadInput, EndsInADefinedOutcome) {
    const BadInputCase& c = GetParam();
    device.toPoll["CI"] = {c.reply(device)};
    run(1);
    EXPECT_EQ(device.echoSequence(), c.sent);
    EXPECT_EQ(device.polls, c.polls);
    EXPECT_EQ(f.view.boxes.size(), c.timesOut ? 1u : 0u);
    EXPECT_EQ(f.view.status(), c.timesOut ? kNoAnswerStatus : QString());
}

using D = ScriptedDevice;

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, BadInput, testing::Values(
    BadInputCase{"noiseBeforeTheAnswer", [](D& d) {
        return d.bytes(QByteArray("\x11\x7f\x00\xff", 4) + D::answer("CI", "20")); },
        "MS CI", 2, false},
    BadInputCase{"frameWithoutEtx", [](D& d) {
        return D::then(d.bytes("\x02" "ACI20garbage"), d.silence()); }, "MS CI", 2, true},
    BadInputCase{"bytesAfterTheCheckByte", [](D& d) {
        return d.bytes(D::answer("CI", "21") + "\x06\x02" "ACI20\x03"); }, "MS CI CI", 3, false},
    BadInputCase{"nulInTheText", [](D& d) {
        return d.answering("CI", "20", QByteArray(3, '\0')); }, "MS CI", 2, false},
    // No answer is that long: the frame is dropped as noise, and the next poll's answer taken.
    BadInputCase{"overlongFrame", [](D& d) {
        return d.answering("CI", "20", QByteArray(5000, '9')); }, "MS CI", 3, false},
    BadInputCase{"strayEtx", [](D& d) { return d.bytes("\x03Z"); }, "MS CI", 3, false},
    BadInputCase{"statusNotDigits", [](D& d) {
        return d.answering("CI", "\xff\xfe"); }, "MS CI", 3, false},
    BadInputCase{"lineEventCutsAnAnswer", [](D& d) {
        return D::then(d.bytes("\x02" "ACI20"), d.lineEvent(SerialEvent::LineError)); },
        "MS CI", 2, false},
    BadInputCase{"lineEventAlone", [](D& d) {
        return d.lineEvent(SerialEvent::LineError); }, "MS CI", 3, false}),
    [](const testing::TestParamInfo<BadInputCase>& info) { return info.param.name; });
// clang-format on

QByteArray Damaged(QByteArray answer) {
    answer.back() = char(answer.back() ^ 0x01);
    return answer;
}

struct ResendCase {
    const char* name;
    int frameNaks;  // NAKs in reply to the eject's frame, one per copy sent
    bool nakToPoll; // a NAK in reply to the eject's first poll
    QByteArray sent;
    int polls;
};

class Resend : public Sequencer, public testing::WithParamInterface<ResendCase> {};

// A NAK to a frame says the frame did not arrive: it goes out again, three times at most.
// A NAK to a poll is an empty response, polled again like an EOT.
TEST_P(Resend, AFrameRefusedWithNakGoesOutAgainAtMostThreeTimes) {
    const ResendCase& c = GetParam();
    for (int i = 0; i < c.frameNaks; ++i)
        device.toFrame["CO"].push_back(device.bytes("\x15"));
    if (c.nakToPoll)
        device.toPoll["CO"].push_back(device.bytes("\x15"));
    EXPECT_EQ(run(0).end, OperationEnd::Completed);
    EXPECT_EQ(device.echoSequence(), c.sent);
    EXPECT_EQ(device.polls, c.polls);
    EXPECT_TRUE(f.view.boxes.empty());
    EXPECT_EQ(std::count(f.serial.written.begin(), f.serial.written.end(),
                         QByteArray::fromHex("0402434F030F")),
              c.sent.count("CO"));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, Resend, testing::Values(
    ResendCase{"once", 1, false, "MS CO CO CL", 3},
    ResendCase{"threeTimes", 3, false, "MS CO CO CO CO CL", 3},
    // The fourth copy's NAK is polled: the device may have taken the frame after all.
    ResendCase{"fourTimes", 4, false, "MS CO CO CO CO CL", 3},
    ResendCase{"nakToThePoll", 0, true, "MS CO CL", 4}),
    [](const testing::TestParamInfo<ResendCase>& info) { return info.param.name; });
// clang-format on

struct TimeCase {
    const char* name;
    std::function<void(ScriptedDevice&)> script; // for the eject
    OperationEnd end;
    std::chrono::milliseconds endsAt; // on the script's clock, which starts with the operation
};

class ResponseTime : public Sequencer, public testing::WithParamInterface<TimeCase> {};

// The eject's 10 seconds start with its frame and again whenever the device shows it is at
// work on it (its ACK to the frame, a busy answer); a NAK, nothing, or another command's
// answer do not extend them, so a device that has lost the command cannot keep a job
// polling for ever.
TEST_P(ResponseTime, RunsFromTheFrameOrTheLastSignOfWork) {
    const TimeCase& c = GetParam();
    c.script(device);
    EXPECT_EQ(run(0).end, c.end);
    EXPECT_EQ(timer.now, c.endsAt);
    EXPECT_EQ(f.view.boxes, c.end == OperationEnd::NoAnswer ? std::vector<Box>{kNoAnswerBox}
                                                            : std::vector<Box>{});
}

using namespace std::chrono_literals;

void Repeat(std::deque<ScriptedDevice::Reply>& replies, int times, const ScriptedDevice::Reply& r) {
    replies.insert(replies.end(), size_t(times), r);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, ResponseTime, testing::Values(
    // NAK to the frame and its three copies, then EOT to every poll: 10 s after the last copy.
    TimeCase{"forgottenFrame", [](ScriptedDevice& d) {
        Repeat(d.toFrame["CO"], 4, d.after(100ms, d.bytes("\x15")));
        Repeat(d.toPoll["CO"], 200, d.after(100ms, d.bytes("\x04"))); },
        OperationEnd::NoAnswer, 10300ms},
    TimeCase{"eotToEveryPollAfterTheAck", [](ScriptedDevice& d) {
        d.toFrame["CO"] = {d.after(100ms, d.bytes("\x06"))};
        Repeat(d.toPoll["CO"], 200, d.after(100ms, d.bytes("\x04"))); },
        OperationEnd::NoAnswer, 10100ms},
    TimeCase{"anotherCommandsAnswerToEveryPoll", [](ScriptedDevice& d) {
        Repeat(d.toPoll["CO"], 200, d.after(100ms, d.answering("CL", "90"))); },
        OperationEnd::NoAnswer, 10000ms},
    TimeCase{"busyForTwentySeconds", [](ScriptedDevice& d) {
        Repeat(d.toPoll["CO"], 200, d.after(100ms, d.answering("CO", "00"))); },
        OperationEnd::Completed, 20000ms},
    TimeCase{"slowAckThenSlowAnswer", [](ScriptedDevice& d) {
        d.toFrame["CO"] = {d.after(9000ms, d.bytes("\x06"))};
        d.toPoll["CO"] = {d.after(9000ms, d.bytes("\x04")), d.after(900ms, d.answering("CO", "90"))}; },
        OperationEnd::Completed, 18900ms}),
    [](const testing::TestParamInfo<TimeCase>& info) { return info.param.name; });
// clang-format on

TEST_F(Sequencer, ACopyOfTheLastReadIsDroppedAndEachTrackKeepsItsOwn) {
    const ScriptedDevice::Reply track2 = device.answering("DT", "90", "2TWO");
    const ScriptedDevice::Reply track1 = device.answering("DT", "90", "1ONE");
    // Each read's answer comes again, late, in the wait for the next read.
    device.toPoll["DT"] = {track2, track2, track1, track1, device.answering("DT", "90", "3THREE")};
    const OperationResult result = run(12);
    EXPECT_EQ(result.end, OperationEnd::Completed);
    EXPECT_EQ(result.tracks.ReadTrack2.left(3), QStringLiteral("TWO"));
    EXPECT_EQ(result.tracks.ReadTrack1.left(3), QStringLiteral("ONE"));
    EXPECT_EQ(result.tracks.ReadTrack3.left(5), QStringLiteral("THREE"));
    EXPECT_EQ(device.polls, 6); // one more for each dropped copy
}

TEST_F(Sequencer, AnAnswerInPlaceOfTheAckIsTakenAndItsLateCopyDropped) {
    const ScriptedDevice::Reply track2 = device.answering("DT", "90", "2TWO");
    device.toFrame["DT"] = {track2, track2};
    device.toPoll["DT"] = {device.answering("DT", "90", "1ONE"),
                           device.answering("DT", "90", "3THREE")};
    const OperationResult result = run(12);
    EXPECT_EQ(result.end, OperationEnd::Completed);
    EXPECT_EQ(result.tracks.ReadTrack2.left(3), QStringLiteral("TWO"));
    EXPECT_EQ(result.tracks.ReadTrack1.left(3), QStringLiteral("ONE"));
    EXPECT_EQ(result.tracks.ReadTrack3.left(5), QStringLiteral("THREE"));
}

class StaleAnswer : public Sequencer, public testing::WithParamInterface<const char*> {};

// Another command's answer in the eject's wait decides nothing, not even with a status that
// would stop the operation or refuse it: it is dropped and the eject polled again.
TEST_P(StaleAnswer, IsDroppedAndPolledAgain) {
    const QByteArray echoAndStatus(GetParam());
    device.toPoll["CO"] = {device.answering(echoAndStatus.left(2), echoAndStatus.mid(2))};
    EXPECT_EQ(run(0).end, OperationEnd::Completed);
    EXPECT_EQ(device.echoSequence(), "MS CO CL");
    EXPECT_EQ(device.polls, 4);
    EXPECT_TRUE(f.view.boxes.empty());
    EXPECT_TRUE(link.DeviceStatuses().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Echoes, StaleAnswer,
                         testing::Values("MS90", "CI46", "RD21", "CL13", "PD04", "WR10"));

struct DamagedReadCase {
    const char* name;
    int damaged; // which of the three read answers has a wrong check byte
    QByteArray sent;
};

class DamagedRead : public Sequencer, public testing::WithParamInterface<DamagedReadCase> {};

// A track read answered done with a wrong check byte may carry anything as the member's
// data: it is a failed read, which stores nothing and stops the operation.
TEST_P(DamagedRead, StoresNothingAndStops) {
    const DamagedReadCase& c = GetParam();
    const CardTracks before = readBefore("OLD", "OLD", "OLD");
    std::deque<ScriptedDevice::Reply>& answers = device.toPoll["DT"];
    const QByteArray texts[] = {"2TWO", "1ONE", "3THREE"};
    for (int i = 0; i <= c.damaged; ++i) {
        const QByteArray answer = ScriptedDevice::answer("DT", "90", texts[i]);
        answers.push_back(device.bytes(i == c.damaged ? Damaged(answer) : answer));
    }
    const OperationResult result = run(12);
    EXPECT_EQ(result.end, OperationEnd::Stopped);
    EXPECT_EQ(device.echoSequence(), c.sent);
    const QString old[] = {before.ReadTrack2, before.ReadTrack1, before.ReadTrack3};
    const QString tracks[] = {result.tracks.ReadTrack2, result.tracks.ReadTrack1,
                              result.tracks.ReadTrack3};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(tracks[i] == old[i], i >= c.damaged) << i;
    EXPECT_EQ(result.cardHeld, CardHold::No);
    EXPECT_EQ(f.view.statuses.mid(c.damaged),
              QStringList({QStringLiteral("読込み中"), QStringLiteral("読込み中 BCCエラー"),
                           kErrorStatus + "90"}));
    EXPECT_TRUE(f.view.boxes.empty());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, DamagedRead, testing::Values(
    DamagedReadCase{"track2", 0, "MS DT"},
    DamagedReadCase{"track1", 1, "MS DT DT"},
    DamagedReadCase{"track3", 2, "MS DT DT DT"}),
    [](const testing::TestParamInfo<DamagedReadCase>& info) { return info.param.name; });
// clang-format on

TEST_F(Sequencer, ABusyReadAnswerWithAWrongCheckByteIsPolledAgain) {
    device.toPoll["DT"] = {device.bytes(Damaged(ScriptedDevice::answer("DT", "00"))),
                           device.answering("DT", "90", "2TWO")};
    const OperationResult result = run(12);
    EXPECT_EQ(result.end, OperationEnd::Completed);
    EXPECT_EQ(result.tracks.ReadTrack2.left(3), QStringLiteral("TWO"));
}

TEST_F(Sequencer, TheCheckByteMarkIsShownOnceWhileTheIntakeIsRefused) {
    f.view.current = QStringLiteral("カードを入れてください");
    for (const char* status : {"21", "21", "21", "21", "20"})
        device.toPoll["CI"].push_back(device.bytes(Damaged(ScriptedDevice::answer("CI", status))));
    EXPECT_EQ(run(1).end, OperationEnd::Completed);
    EXPECT_EQ(device.echoSequence(), "MS CI CI CI CI CI");
    EXPECT_EQ(f.view.statuses, QStringList{QStringLiteral("カードを入れてください BCCエラー")});
    // Outside the reads a damaged answer is used as it stands.
    EXPECT_TRUE(link.CardInside());
}

// Outside the reads a damaged answer is taken as it stands; the record shows it was damaged.
TEST_F(Sequencer, ADamagedAnswerTakenAsDoneIsNoted) {
    device.toPoll["WR"] = {device.bytes(Damaged(ScriptedDevice::answer("WR", "90")))};
    EXPECT_EQ(run(3).end, OperationEnd::Completed);
    EXPECT_EQ(link.DeviceStatuses(), QStringList{QStringLiteral("90 bad check byte")});
}

TEST_F(Sequencer, TheCardIsInsideFromTheIntakeToTheEject) {
    device.toPoll["CI"] = statuses({"21"}, "CI");
    device.toFrame["MS"] = {device.cancelClick()};
    EXPECT_EQ(run(1).end, OperationEnd::Cancelled);
    EXPECT_FALSE(link.CardInside());
    device.toPoll["CI"] = statuses({"21"}, "CI");
    EXPECT_EQ(run(1).end, OperationEnd::Completed);
    EXPECT_TRUE(link.CardInside());
    device.toPoll["CO"] = {device.answering("CO", "30")};
    EXPECT_EQ(run(0).end, OperationEnd::Stopped);
    EXPECT_TRUE(link.CardInside());
    EXPECT_EQ(run(0).end, OperationEnd::Completed);
    EXPECT_FALSE(link.CardInside());
}

struct StatusesCase {
    const char* name;
    int16_t code;
    QByteArray echo;
    std::vector<const char*> statuses; // answers to the command's polls, in order
    QStringList noted;
};

class DeviceStatuses : public Sequencer, public testing::WithParamInterface<StatusesCase> {};

TEST_P(DeviceStatuses, NoteEveryFailureOnceInARow) {
    const StatusesCase& c = GetParam();
    for (const char* status : c.statuses)
        device.toPoll[c.echo].push_back(device.answering(c.echo, status));
    run(c.code);
    EXPECT_EQ(link.DeviceStatuses(), c.noted);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, DeviceStatuses, testing::Values(
    StatusesCase{"refusedIntakes", 1, "CI", {"21", "21", "99", "25", "21", "20"},
                 {"21", "99", "25", "21"}},
    StatusesCase{"modeSettingError", 1, "MS", {"30"}, {"30"}},
    StatusesCase{"modeSettingUnknownStatusPolledOn", 1, "MS", {"40", "90"}, {"40"}},
    StatusesCase{"unknownStatusWhileWriting", 3, "WR", {"31", "00", "92"}, {"31"}},
    StatusesCase{"printError", 2, "PC", {"04"}, {"04"}},
    StatusesCase{"restart", 2, "PC", {"10"}, {"10"}},
    StatusesCase{"stopAtTheIntake", 9, "CI", {"46"}, {"46"}},
    StatusesCase{"stopWhileReading", 12, "DT", {"46"}, {"46"}},
    StatusesCase{"busyThenDone", 3, "WR", {"00", "00", "92"}, {}}),
    [](const testing::TestParamInfo<StatusesCase>& info) { return info.param.name; });
// clang-format on

// Opening the port, and what a fresh opening forgets: only a track 2 read since then holds
// the card once the next operation has run to its end.
class PortOpening : public Sequencer {
protected:
    void SetUp() override {
        Sequencer::SetUp();
        f.serial.openNow = false;
    }
    const QString title = QStringLiteral("通信ポートオープン");
};

TEST_F(PortOpening, OpensAndForgetsTheLastTrackTwo) {
    ASSERT_EQ(link.CardPortOpen(), PortOpen::Opened);
    readBefore("OLD", "OLD", "OLD");
    link.CardPortClose();
    EXPECT_EQ(link.CardPortOpen(), PortOpen::Opened);
    EXPECT_TRUE(f.serial.isOpen());
    EXPECT_TRUE(f.view.boxes.empty());
    EXPECT_EQ(run(0).cardHeld, CardHold::No);
}

TEST_F(PortOpening, TwiceSaysThePortIsInUseAndKeepsTheFirstOpening) {
    ASSERT_EQ(link.CardPortOpen(), PortOpen::Opened);
    readBefore("OLD", "OLD", "OLD");
    EXPECT_EQ(link.CardPortOpen(), PortOpen::AlreadyOpen);
    EXPECT_TRUE(f.serial.isOpen());
    EXPECT_EQ(f.serial.opens, 1);
    EXPECT_EQ(f.view.boxes, (std::vector<Box>{{QStringLiteral("通信ポートが使用中です。"), title,
                                               BoxIcon::Error, BoxModality::Application}}));
    EXPECT_EQ(run(0).cardHeld, CardHold::Yes);
}

TEST_F(PortOpening, FailureIsShownSystemModalAndKeepsTrackTwo) {
    ASSERT_EQ(link.CardPortOpen(), PortOpen::Opened);
    readBefore("OLD", "OLD", "OLD");
    link.CardPortClose();
    f.serial.openSucceeds = false;
    EXPECT_EQ(link.CardPortOpen(), PortOpen::Failed);
    EXPECT_FALSE(f.serial.isOpen());
    EXPECT_EQ(f.view.boxes, (std::vector<Box>{{QStringLiteral("通信ポートがオープン出来ません。"),
                                               title, BoxIcon::Error, BoxModality::System}}));
    // The line is back without an opening of the link's: the read before still counts.
    f.serial.openNow = true;
    EXPECT_EQ(run(0).cardHeld, CardHold::Yes);
}

TEST_F(PortOpening, CloseClosesAnOpenPortAndIgnoresAClosedOne) {
    link.CardPortClose();
    EXPECT_FALSE(f.serial.isOpen());
    ASSERT_EQ(link.CardPortOpen(), PortOpen::Opened);
    link.CardPortClose();
    EXPECT_FALSE(f.serial.isOpen());
    EXPECT_EQ(link.CardPortOpen(), PortOpen::Opened);
}

} // namespace
