// A card reader/writer that misbehaves during a read-and-eject job: what the job makes of
// it, what reaches the settings row, and how the process ends.

#include "job_fixture.h"

#include <gtest/gtest.h>

namespace {

// The commands of the read-and-eject job, as their echoes.
const QStringList kReadJobEchoes{"MS", "CI", "DT", "CO", "CL"};

QString everyCommand(const QString& action, const QStringList& echoes = kReadJobEchoes) {
    QString rules;
    for (const QString& echo : echoes)
        rules += echo + u' ' + action + u'\n';
    return rules;
}

bool isDeviceByte(const QJsonObject& line, const char* kind) {
    return line.value(QStringLiteral("dir")) == QStringLiteral("device") &&
           line.value(QStringLiteral("kind")) == QLatin1String(kind);
}

qsizetype polls(const QList<QJsonObject>& lines) {
    return std::count_if(lines.begin(), lines.end(), [](const QJsonObject& line) {
        return line.value(QStringLiteral("dir")) == QStringLiteral("host") &&
               line.value(QStringLiteral("kind")) == QStringLiteral("poll");
    });
}

struct SurvivedFault {
    const char* name;
    QString scenario;
    const char* report; // a line the fault leaves among the reports, if any
    int copies = 1;     // how often each command's frame goes out
};

void PrintTo(const SurvivedFault& fault, std::ostream* os) {
    *os << fault.name;
}

class DeviceFault : public JobFixture, public testing::WithParamInterface<SurvivedFault> {};

TEST_P(DeviceFault, TheReadStillStoresTheTracksAndHandsTheCardBack) {
    CardSimRun sim(kGoodCard + GetParam().scenario);
    ASSERT_TRUE(sim.ready());
    useDevice(sim, QStringLiteral("A"));

    run.start({QStringLiteral("x")});
    EXPECT_EQ(run.finish(), 0);
    sim.stop();

    EXPECT_EQ(readData(), kGoodCardStored);
    // Nothing was skipped, and nothing repeated but what the device refused.
    EXPECT_EQ(sim.hostCommands().size(), 9 * GetParam().copies);
    EXPECT_EQ(countEvents(sim, "ejected"), 1);
    const QStringList reports = run.reports();
    if (GetParam().report) {
        EXPECT_TRUE(reports.contains(QString::fromUtf8(GetParam().report)))
            << reports.join(u'\n').toStdString();
    }
    EXPECT_FALSE(std::any_of(reports.begin(), reports.end(), [](const QString& r) {
        return r.startsWith(QStringLiteral("box:"));
    })) << reports.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DeviceFault,
    testing::Values(
        // The device refuses or ends every command frame, yet carries it out: the poll
        // fetches the answer. A NAK says the frame did not arrive, so each frame goes out
        // three times more; the device carries it out once.
        SurvivedFault{"nak_storm", everyCommand("nak"), nullptr, 4},
        SurvivedFault{"eot_storm", everyCommand("eot"), nullptr},
        // Outside the reads a wrong check byte is only told on the status line; the answer
        // counts. (A read answer with one fails the read: fault_answer_test.)
        SurvivedFault{"wrong_check_byte_on_every_answer_but_the_reads",
                      everyCommand("badbcc", {"MS", "CI", "CO", "CL"}),
                      "status: カード排出中 BCCエラー"},
        // Line noise that is no control byte is dropped between responses.
        SurvivedFault{"noise_between_frames", everyCommand("noise 00 41 7F FF 30"), nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

struct EndlessFault {
    const char* name;
    const char* scenario;
};

void PrintTo(const EndlessFault& fault, std::ostream* os) {
    *os << fault.name;
}

class EndlessPolling : public JobFixture, public testing::WithParamInterface<EndlessFault> {};

// The device answers each poll within the response time, busy with the read for ever, so
// the job polls for as long as it does; the cancel button ends the process, with nothing
// stored and the card, taken in, handed back once what is left of the read's response time
// has run out: the answers "not yet" extend it no more. (A device that answers the polls
// with nothing ends the job after 10 s: fault_answer_test.)
TEST_P(EndlessPolling, TheCancelButtonEndsTheProcess) {
    CardSimRun sim(kGoodCard + QString::fromLatin1(GetParam().scenario));
    ASSERT_TRUE(sim.ready());
    useDevice(sim, QStringLiteral("A"));

    run.start({QStringLiteral("x")});
    ASSERT_TRUE(sim.waitForTranscript([](const auto& lines) { return polls(lines) >= 100; }));
    ASSERT_TRUE(run.running());
    run.interrupt();
    EXPECT_EQ(run.finish(std::chrono::seconds(12)), 1);
    sim.stop();

    EXPECT_EQ(readData(), kEarlierTracks);
    const QStringList commands = sim.hostCommands();
    EXPECT_EQ(commands.mid(3), (QStringList{"DT:2", "MS:H7C7Z0K1M0F1N0X0Y6", "CO", "CL"}));
    EXPECT_EQ(countEvents(sim, "ejected"), 1);
}

INSTANTIATE_TEST_SUITE_P(Faults, EndlessPolling,
                         testing::Values(EndlessFault{"busy_for_ever", "DT#1 busy 100000000\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

using DeviceFailure = JobFixture;

// The device acknowledges the eject and then freezes: the 10-second response time runs
// out, the operation ends with its box, and the job ends the process.
TEST_F(DeviceFailure, ADeviceSilentAfterItsAckTimesOutAndTheJobEnds) {
    CardSimRun sim(QStringLiteral("card in\nCO delay 1500\n"));
    ASSERT_TRUE(sim.ready());
    useDevice(sim, QStringLiteral("A"));

    run.start({QStringLiteral("o")});
    ASSERT_TRUE(sim.waitForTranscript([](const QList<QJsonObject>& lines) {
        const auto eject = std::find_if(lines.begin(), lines.end(), [](const QJsonObject& line) {
            return line.value(QStringLiteral("text")) == QStringLiteral("CO");
        });
        return std::any_of(eject, lines.end(),
                           [](const QJsonObject& line) { return isDeviceByte(line, "ack"); });
    }));
    sim.pause();
    const int status = run.finish(std::chrono::seconds(20));
    sim.resume();
    sim.stop();

    EXPECT_EQ(status, 0);
    EXPECT_EQ(run.reports(),
              (QStringList{"status: カード排出中",
                           "box: カード磁気ダンプ: カードリーダーからの応答がありません。",
                           "status: カードリーダが応答しません"}));
    EXPECT_EQ(sim.hostCommands(), (QStringList{"MS:H7C7Z0K1M0F1N0X0Y6", "CO"}));
}

// The device is pulled while the tracks are read: the read ends at once with one box, no
// eject is tried on the port the simulator took with it, nothing is stored, and the process
// ends.
TEST_F(DeviceFailure, ADevicePulledDuringTheReadStoresNothingAndTheJobEnds) {
    CardSimRun sim(kGoodCard + QStringLiteral("DT#2 close\n"));
    ASSERT_TRUE(sim.ready());
    useDevice(sim, QStringLiteral("A"));

    run.start({QStringLiteral("x")});
    EXPECT_EQ(run.finish(std::chrono::seconds(2)), 0);

    EXPECT_EQ(run.reports(),
              (QStringList{"status: メンバーズカードを入れてください", "status: 読込み中",
                           "status: 読込み中",
                           "box: カード磁気ダンプ: カードリーダーとの接続が切れました。",
                           "status: カードリーダとの接続が切れました"}));
    EXPECT_EQ(readData(), kEarlierTracks);
}

} // namespace
