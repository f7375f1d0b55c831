// Answers the device gets wrong: a damaged read, a late copy of an answer, a frame it
// refused and forgot, a print line with nothing to send, a check byte wrong again and again.
// What the job makes of each, what reaches the settings row, where the card ends up and
// whether the job ends.

#include "job_fixture.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

const QString kNoAnswerBox =
    QStringLiteral("box: カード磁気ダンプ: カードリーダーからの応答がありません。");
const QString kNoAnswerStatus = QStringLiteral("status: カードリーダが応答しません");
const QString kPrompt = QStringLiteral("status: メンバーズカードを入れてください");
const QString kMark = QStringLiteral(" BCCエラー");

bool isHost(const QJsonObject& line, const char* kind) {
    return line.value(QStringLiteral("dir")) == QStringLiteral("host") &&
           line.value(QStringLiteral("kind")) == QLatin1String(kind);
}

bool hasBox(const QStringList& reports) {
    return std::any_of(reports.begin(), reports.end(),
                       [](const QString& r) { return r.startsWith(QStringLiteral("box:")); });
}

// The transcript lines of the host's command frames with this text.
QList<QJsonObject> framesOf(const QList<QJsonObject>& lines, const QString& text) {
    QList<QJsonObject> frames;
    for (const QJsonObject& line : lines)
        if (isHost(line, "frame") && line.value(QStringLiteral("text")) == text)
            frames << line;
    return frames;
}

struct DamagedRead {
    const char* name;
    const char* job;
    const char* pattern;
    const char* rule; // which read answer comes with a wrong check byte
};

void PrintTo(const DamagedRead& c, std::ostream* os) {
    *os << c.name;
}

class ReadAnswerDamaged : public JobFixture, public testing::WithParamInterface<DamagedRead> {};

// The tracks of a read answer whose check byte is wrong may be anything: the read fails,
// nothing is stored, and the card is handed back even by the job that keeps a read card.
TEST_P(ReadAnswerDamaged, StoresNothingAndHandsTheCardBack) {
    const DamagedRead& c = GetParam();
    CardSimRun sim(kGoodCard + QString::fromLatin1(c.rule) + u'\n');
    ASSERT_TRUE(sim.ready());
    useDevice(sim, QString::fromLatin1(c.pattern));

    run.start({QString::fromLatin1(c.job)});
    EXPECT_EQ(run.finish(), 0);
    sim.stop();

    EXPECT_EQ(readData(), kEarlierTracks);
    EXPECT_EQ(countEvents(sim, "ejected"), 1);
    EXPECT_TRUE(framesOf(sim.transcript(), QStringLiteral("CO")).size() >= 1);
    const QStringList reports = run.reports();
    EXPECT_TRUE(reports.contains(QStringLiteral("status: 読込み中") + kMark))
        << reports.join(u'\n').toStdString();
    EXPECT_FALSE(hasBox(reports)) << reports.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Reads, ReadAnswerDamaged,
    testing::Values(DamagedRead{"track2_read_and_eject", "x", "A", "DT#1 badbcc"},
                    DamagedRead{"track1_read_and_eject", "x", "A", "DT#2 badbcc"},
                    DamagedRead{"track3_read_and_keep", "r", "E", "DT#3 badbcc"}),
    [](const auto& info) { return std::string(info.param.name); });

struct LateCopy {
    const char* name;
    const char* rule;
};

void PrintTo(const LateCopy& c, std::ostream* os) {
    *os << c.name;
}

class LateCopyOfAnAnswer : public JobFixture, public testing::WithParamInterface<LateCopy> {};

// The device sends an answer a second time, in the wait for the next command: the copy is
// not that command's answer, so each track stored is the card's own.
TEST_P(LateCopyOfAnAnswer, IsDroppedAndEachTrackIsStoredAsItsOwn) {
    CardSimRun sim(kGoodCard + QString::fromLatin1(GetParam().rule) + u'\n');
    ASSERT_TRUE(sim.ready());
    useDevice(sim, QStringLiteral("A"));

    run.start({QStringLiteral("x")});
    EXPECT_EQ(run.finish(), 0);
    sim.stop();

    EXPECT_EQ(readData(), kGoodCardStored);
    EXPECT_EQ(sim.hostCommands(),
              (QStringList{"MS:H7C7Z0K1M0F1N0X0Y6", "CI", "MS:H7C7Z0K1M0F1N0X0Y6", "DT:2", "DT:1",
                           "DT:3", "MS:H7C7Z0K1M0F1N0X0Y6", "CO", "CL"}));
    EXPECT_EQ(countEvents(sim, "ejected"), 1);
}

INSTANTIATE_TEST_SUITE_P(Copies, LateCopyOfAnAnswer,
                         testing::Values(
                             // Track 1's answer in the wait for track 3.
                             LateCopy{"track1_answer_read_for_track3", "DT#2 twice"},
                             LateCopy{"track2_answer_read_for_track1", "DT#1 twice"},
                             // The mode command's answer in the wait for track 2.
                             LateCopy{"mode_answer_read_for_track2", "MS#2 twice"}),
                         [](const auto& info) { return std::string(info.param.name); });

using RefusedFrame = JobFixture;

// The device refuses the eject's frame with NAK once and then takes the copy: the job ends
// as if nothing had happened.
TEST_F(RefusedFrame, IsSentAgainAndTheJobGoesOn) {
    CardSimRun sim(QStringLiteral("card in\nCO#1 forget\n"));
    ASSERT_TRUE(sim.ready());
    useDevice(sim, QStringLiteral("A"));

    run.start({QStringLiteral("o")});
    EXPECT_EQ(run.finish(std::chrono::seconds(5)), 0);
    sim.stop();

    EXPECT_EQ(sim.hostCommands(), (QStringList{"MS:H7C7Z0K1M0F1N0X0Y6", "CO", "CO", "CL"}));
    EXPECT_EQ(countEvents(sim, "ejected"), 1);
    EXPECT_EQ(run.reports(), (QStringList{"status: カード排出中", "status: "}));
}

// The copies of the n-th command (from 1) whose text starts with `prefix`: its frame and
// the same frame sent again right after it.
QList<QJsonObject> copiesOf(const QList<QJsonObject>& lines, const QString& prefix, int n) {
    QList<QList<QJsonObject>> runs;
    QString previous;
    for (const QJsonObject& line : lines) {
        if (!isHost(line, "frame"))
            continue;
        const QString text = line.value(QStringLiteral("text")).toString();
        if (text != previous || runs.isEmpty())
            runs.append(QList<QJsonObject>{});
        runs.last() << line;
        previous = text;
    }
    for (const QList<QJsonObject>& run : runs)
        if (run.first().value(QStringLiteral("text")).toString().startsWith(prefix) && --n == 0)
            return run;
    return {};
}

qint64 msOf(const QJsonObject& line) {
    return line.value(QStringLiteral("ms")).toInteger();
}

struct LostCommand {
    const char* name;
    const char* job;
    const char* pattern;
    QString scenario;
    const char* prefix; // the lost command is the n-th whose text starts so
    int n;
    int copies; // how often its frame went out
};

void PrintTo(const LostCommand& c, std::ostream* os) {
    *os << c.name;
}

class LostCommandEndsTheJob : public JobFixture, public testing::WithParamInterface<LostCommand> {};

// The device takes the command in and loses it, and answers every poll with EOT: empty
// answers do not extend the command's 10 seconds, so the host stops polling 10 s after the
// last sign of the command (its last copy, or the device's ACK) and the job ends on the
// no-answer path, instead of polling for ever (pattern U has no cancel button to end that).
TEST_P(LostCommandEndsTheJob, TenSecondsAfterItsLastFrame) {
    const LostCommand& c = GetParam();
    CardSimRun sim(c.scenario);
    ASSERT_TRUE(sim.ready());
    useDevice(sim, QString::fromLatin1(c.pattern));

    run.start({QString::fromLatin1(c.job)});
    EXPECT_EQ(run.finish(std::chrono::seconds(40)), 0);
    sim.stop();

    const QList<QJsonObject> lines = sim.transcript();
    const QList<QJsonObject> copies = copiesOf(lines, QString::fromLatin1(c.prefix), c.n);
    ASSERT_EQ(copies.size(), c.copies);
    // The polls for the lost command: from its last copy up to the next frame or the close.
    auto poll = std::find_if(lines.begin(), lines.end(),
                             [&](const QJsonObject& line) { return line == copies.last(); });
    qint64 lastPoll = msOf(*poll);
    qsizetype polls = 0;
    for (++poll; poll != lines.end() && !isHost(*poll, "frame") && !poll->contains("event"); ++poll)
        if (isHost(*poll, "poll")) {
            lastPoll = msOf(*poll);
            ++polls;
        }
    const qint64 polledFor = lastPoll - msOf(copies.last());
    EXPECT_GE(polledFor, 9000) << polls << " polls";
    EXPECT_LE(polledFor, 10100) << polls << " polls";
    const QStringList reports = run.reports();
    EXPECT_TRUE(reports.contains(kNoAnswerBox)) << reports.join(u'\n').toStdString();
    EXPECT_TRUE(reports.contains(kNoAnswerStatus)) << reports.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, LostCommandEndsTheJob,
    testing::Values(
        // Refused with NAK and dropped, every copy: the frame goes out four times.
        LostCommand{"eject_forgotten", "o", "A", "card in\nCO forget\n", "CO", 1, 4},
        // Acknowledged, then forgotten: every poll gets EOT.
        LostCommand{"read_acknowledged_then_forgotten", "x", "A",
                    kGoodCard + "DT#1 silent\nDT#1 noise 06\n", "DT:2", 1, 1},
        // The write job of pattern U, whose window has no cancel button.
        LostCommand{"print_line_forgotten_pattern_U", "w00012345", "U", "card in\nPD forget\n",
                    "PD:", 1, 4}),
    [](const auto& info) { return std::string(info.param.name); });

class EraseWithoutAPrintCell : public JobFixture,
                               public testing::WithParamInterface<const char*> {};

// Patterns whose erase has no print cell send nothing for it, and the erase goes on to the
// eject: no lone NUL on the line, no 10-second wait, no box, the card handed back.
TEST_P(EraseWithoutAPrintCell, SendsNothingForItAndEjectsTheCard) {
    CardSimRun sim(QStringLiteral("card in\n"));
    ASSERT_TRUE(sim.ready());
    useDevice(sim, QString::fromLatin1(GetParam()));

    QElapsedTimer clock;
    clock.start();
    run.start({QStringLiteral("e")});
    EXPECT_EQ(run.finish(), 0);
    EXPECT_LT(clock.elapsed(), 5000);
    sim.stop();

    const QStringList commands = sim.hostCommands();
    EXPECT_EQ(commands.mid(commands.size() - 4), (QStringList{"PC", "PR", "CO", "CL"}));
    const QList<QJsonObject> lines = sim.transcript();
    EXPECT_FALSE(std::any_of(lines.begin(), lines.end(),
                             [](const QJsonObject& line) { return isHost(line, "nul"); }));
    EXPECT_EQ(countEvents(sim, "ejected"), 1);
    EXPECT_EQ(countEvents(sim, "tracks written"), 1);
    const QStringList reports = run.reports();
    EXPECT_FALSE(hasBox(reports)) << reports.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Patterns, EraseWithoutAPrintCell, testing::Values("O", "W", "X", "Y"));

using StatusLine = JobFixture;

// The clerk takes a while to insert the card, and every refused intake comes back with a
// wrong check byte: the status line shows the prompt with the mark once, and does not grow.
TEST_F(StatusLine, ShowsTheCheckByteMarkOnceWhileWaitingForTheCard) {
    CardSimRun sim(QStringLiteral("insert after 40\n"
                                  "track 1 text 0!$\"\n"
                                  "track 2 text ;0000012345=N?\n"
                                  "track 3 text 00001234000120\n"
                                  "CI badbcc\n"));
    ASSERT_TRUE(sim.ready());
    useDevice(sim, QStringLiteral("A"));

    run.start({QStringLiteral("x")});
    EXPECT_EQ(run.finish(), 0);
    sim.stop();

    EXPECT_EQ(framesOf(sim.transcript(), QStringLiteral("CI")).size(), 41);
    const QStringList reports = run.reports();
    EXPECT_EQ(reports.mid(0, 3),
              (QStringList{kPrompt, kPrompt + kMark, QStringLiteral("status: 読込み中")}))
        << reports.join(u'\n').toStdString();
    EXPECT_EQ(reports.count(kPrompt + kMark), 1);
    EXPECT_FALSE(std::any_of(reports.begin(), reports.end(),
                             [](const QString& r) { return r.count(kMark) > 1; }));
    // Outside the reads a damaged answer is still used: the card came in and was read.
    EXPECT_EQ(readData(), kGoodCardStored);
}

} // namespace
