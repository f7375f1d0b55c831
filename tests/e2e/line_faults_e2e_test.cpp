// Faults on the line to the card reader/writer: whatever the device does, the run ends in
// bounded time, hands back a card it took in wherever the device still answers, and tells
// the front system truthfully what happened, in its record and its exit status.

#include "job_fixture.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

const QString kWriteJob = QStringLiteral("w00012345");
const QStringList kEject{"MS", "CO", "CL"};
const QByteArray kDetailed = "[Result]\nExitStatus=detailed\n";

const QString kEjectedStatus = QStringLiteral("status: カードを排出しました。");
const QString kMayBeInsideBox =
    QStringLiteral("box: カード排出: カードがカードリーダー内に残っている可能性があります。");
const QString kNoAnswerBox =
    QStringLiteral("box: カード磁気ダンプ: カードリーダーからの応答がありません。");
const QString kDeviceLostBox =
    QStringLiteral("box: カード磁気ダンプ: カードリーダーとの接続が切れました。");

QString joined(const QStringList& lines) {
    return lines.join(u'\n');
}

QStringList boxesOf(const QStringList& reports) {
    QStringList boxes;
    for (const QString& report : reports)
        if (report.startsWith(QStringLiteral("box:")))
            boxes << report;
    return boxes;
}

bool isHostFrame(const QJsonObject& line, const QString& prefix) {
    return line.value(QStringLiteral("dir")) == QStringLiteral("host") &&
           line.value(QStringLiteral("kind")) == QStringLiteral("frame") &&
           line.value(QStringLiteral("text")).toString().startsWith(prefix);
}

// The transcript line of the first host frame starting with `prefix` from `from` on, or -1.
qsizetype hostFrameAt(const QList<QJsonObject>& lines, const QString& prefix, qsizetype from = 0) {
    for (qsizetype i = from; i < lines.size(); ++i)
        if (isHostFrame(lines[i], prefix))
            return i;
    return -1;
}

// Waits until the host has sent a frame starting with `prefix`.
bool waitForFrame(const CardSimRun& sim, const QString& prefix,
                  std::chrono::milliseconds limit = 10s) {
    return sim.waitForTranscript(
        [&prefix](const QList<QJsonObject>& lines) { return hostFrameAt(lines, prefix) >= 0; },
        limit);
}

// The echoes of the frames the host sent after its first frame starting with `echo`.
QStringList echoesAfter(const CardSimRun& sim, const QString& echo) {
    const QStringList echoes = sim.hostEchoes();
    const qsizetype at = echoes.indexOf(echo);
    return at < 0 ? QStringList{} : echoes.mid(at + 1);
}

class LineFaults : public JobFixture {
protected:
    // The run's one record.
    QJsonObject record() {
        const QList<QJsonObject> lines = records();
        EXPECT_EQ(lines.size(), 1);
        return lines.isEmpty() ? QJsonObject{} : lines.front();
    }
};

struct CancelCase {
    const char* name;
    const char* scenario;            // after a card inside and a track write that takes a while
    int signal;                      // the clerk's SIGINT or the front system's SIGTERM
    bool askedAgain;                 // a SIGTERM more once the eject has gone out
    bool ejected;                    // the device answered the eject done
    std::chrono::milliseconds limit; // the run ends this soon after the last request
};

void PrintTo(const CancelCase& c, std::ostream* os) {
    *os << c.name;
}

// The device works on the track write for about 1.5 s: ACK, three answers "not yet" and the
// final one, each 300 ms apart.
const QString kSlowTrackWrite = QStringLiteral("WR busy 3\nWR delay 300\n");

class CancelWithTheCardInside : public LineFaults,
                                public testing::WithParamInterface<CancelCase> {};

// The cancel lets the track write come to its answer, then sends the eject whatever the
// device says to its mode setting, within one response time: the card comes out, or a box
// and the record say it may still be inside.
TEST_P(CancelWithTheCardInside, EjectsWithinOneResponseTimeAndSaysWhetherTheCardCameOut) {
    const CancelCase& c = GetParam();
    CardSimRun sim(kGoodCard + kSlowTrackWrite + QString::fromLatin1(c.scenario));
    ASSERT_TRUE(sim.ready());
    useDevice(sim, QStringLiteral("A"));

    run.start({kWriteJob});
    ASSERT_TRUE(waitForFrame(sim, QStringLiteral("WR"))) << joined(run.reports()).toStdString();
    ASSERT_TRUE(run.waitUntilCancelReady());
    if (c.signal == SIGINT)
        run.interrupt();
    else
        run.terminate();
    if (c.askedAgain) {
        ASSERT_TRUE(waitForFrame(sim, QStringLiteral("CO")));
        run.terminate();
    }
    EXPECT_EQ(run.finish(c.limit), 1) << joined(run.reports()).toStdString();
    sim.stop();

    const QList<QJsonObject> lines = sim.transcript();
    const qsizetype trackWrite = hostFrameAt(lines, QStringLiteral("WR"));
    ASSERT_GE(trackWrite, 0);
    const qsizetype modeSetting = hostFrameAt(lines, QStringLiteral("MS"), trackWrite);
    const auto written = std::find_if(lines.begin() + trackWrite, lines.end(), [](const auto& l) {
        return l.value(QStringLiteral("text")) == QStringLiteral("AWR90");
    });
    EXPECT_LT(written - lines.begin(), modeSetting) << "the mode setting went out before the "
                                                       "device had answered the track write";
    EXPECT_EQ(echoesAfter(sim, QStringLiteral("WR")),
              (c.ejected ? kEject : QStringList{"MS", "CO"}));
    // A device that never answers the eject done may have ejected the card all the same:
    // only the answers count for the program.
    if (c.ejected) {
        EXPECT_EQ(countEvents(sim, "ejected"), 1);
    }
    EXPECT_EQ(countEvents(sim, "printed"), 0);

    const QStringList reports = run.reports();
    EXPECT_EQ(reports.contains(kEjectedStatus), c.ejected) << joined(reports).toStdString();
    EXPECT_EQ(boxesOf(reports),
              c.ejected || c.askedAgain ? QStringList{} : QStringList{kMayBeInsideBox});
    const QJsonObject r = record();
    EXPECT_EQ(r[QStringLiteral("outcome")].toString(), QStringLiteral("cancelled"));
    EXPECT_EQ(cardInsideOf(r), c.ejected ? QStringLiteral("false") : QStringLiteral("true"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CancelWithTheCardInside,
    testing::Values(
        // The sixth mode setting of the write job is the cancel's.
        CancelCase{"mode_setting_refused", "MS#6 status 04\n", SIGINT, false, true, 10s},
        CancelCase{"mode_setting_unanswered", "MS#6 silent\n", SIGTERM, false, true, 10s},
        // The device answers the eject "not yet" for ever, slowly enough for the transcript.
        CancelCase{"eject_busy_for_ever", "CO busy 100000000\nCO delay 20\n", SIGINT, false, false,
                   25s},
        CancelCase{"asked_again_during_the_eject", "CO busy 100000000\nCO delay 20\n", SIGTERM,
                   true, false, 1500ms}),
    [](const auto& info) { return std::string(info.param.name); });

struct LineFailureCase {
    const char* name;
    const char* scenario;
    const char* lostCommand; // the echo of the command that goes unanswered
    bool frozen;             // the test freezes the device once the track write has gone out
    QByteArray settings;     // devodiv.ini
    QString box;             // the run's one box
    const char* outcome;
    const char* reason; // the record's reason; nullptr: the system's words, whatever they are
    int status;
    bool cardBack; // the hand-back got the card out
};

void PrintTo(const LineFailureCase& c, std::ostream* os) {
    *os << c.name;
}

class LineFailure : public LineFaults, public testing::WithParamInterface<LineFailureCase> {};

// One box, no further operation, one bounded attempt to hand the card back, and a record
// that tells the failure apart.
TEST_P(LineFailure, EndsTheJobWithOneBoxAndOneAttemptToHandTheCardBack) {
    const LineFailureCase& c = GetParam();
    writeSettings(c.settings);
    CardSimRun sim(kGoodCard + QString::fromLatin1(c.scenario));
    ASSERT_TRUE(sim.ready());
    useDevice(sim, QStringLiteral("A"));

    run.start({kWriteJob});
    if (c.frozen) {
        ASSERT_TRUE(waitForFrame(sim, QStringLiteral("WR")));
        sim.pause();
    }
    const int status = run.finish(25s);
    const qint64 endedMs = QDateTime::currentMSecsSinceEpoch();
    if (c.frozen)
        sim.resume();
    sim.stop();
    EXPECT_EQ(status, c.status) << joined(run.reports()).toStdString();

    if (QLatin1String(c.outcome) == QLatin1String("device-lost")) {
        const QList<QJsonObject> events = sim.cardEvents();
        const auto pulled = std::find_if(events.begin(), events.end(), [](const QJsonObject& e) {
            return e.value(QStringLiteral("event")) == QStringLiteral("device pulled");
        });
        ASSERT_NE(pulled, events.end());
        EXPECT_LT(endedMs - pulled->value(QStringLiteral("unix_us")).toInteger() / 1000, 1000)
            << "ms from the pull to the end of the run";
    }
    // After the lost command only the hand-back may go out, however much of it the device
    // still takes in.
    const QStringList echoes = sim.hostEchoes();
    const QStringList after = echoes.mid(echoes.lastIndexOf(QLatin1String(c.lostCommand)) + 1);
    if (c.cardBack) {
        EXPECT_EQ(after, kEject);
        EXPECT_EQ(countEvents(sim, "ejected"), 1);
    } else {
        // A frozen device thawed at the end may still carry out what waited at its port: only
        // the answers the program got count.
        EXPECT_EQ(after, kEject.mid(0, after.size())) << joined(echoes).toStdString();
    }
    EXPECT_EQ(boxesOf(run.reports()), QStringList{c.box}) << joined(run.reports()).toStdString();

    const QJsonObject r = record();
    EXPECT_EQ(r[QStringLiteral("outcome")].toString(), QString::fromLatin1(c.outcome));
    const QString reason = r[QStringLiteral("reason")].toString();
    if (c.reason) {
        EXPECT_EQ(reason, QString::fromLatin1(c.reason));
    } else {
        EXPECT_FALSE(reason.isEmpty());
    }
    EXPECT_EQ(cardInsideOf(r), c.cardBack ? QStringLiteral("false") : QStringLiteral("true"));
}

const char kTrackWriteUnanswered[] = "no answer to WN within 10 s";

INSTANTIATE_TEST_SUITE_P(
    Cases, LineFailure,
    testing::Values(
        // Pulled in the middle of the print: the line is gone, so is the card's way out.
        LineFailureCase{"pulled", "PD#3 close\n", "PD", false, kDetailed, kDeviceLostBox,
                        "device-lost", nullptr, 3, false},
        LineFailureCase{"pulled_without_detailed_statuses",
                        "PD#3 close\n",
                        "PD",
                        false,
                        {},
                        kDeviceLostBox,
                        "device-lost",
                        nullptr,
                        0,
                        false},
        // Only the track write is lost: the device answers the hand-back.
        LineFailureCase{"track_write_lost", "WR silent\n", "WR", false, kDetailed, kNoAnswerBox,
                        "no-answer", kTrackWriteUnanswered, 3, true},
        // The device freezes: the hand-back's mode setting and eject go unanswered too.
        LineFailureCase{"frozen_during_the_track_write", "WR delay 1000\n", "WR", true, kDetailed,
                        kNoAnswerBox, "no-answer", kTrackWriteUnanswered, 3, false}),
    [](const auto& info) { return std::string(info.param.name); });

using SharedEcho = LineFaults;

// Every print line echoes "PD": a late copy of one line's answer must not stand in for the
// next line's error.
TEST_F(SharedEcho, ALateCopyDoesNotHideTheNextLinesError) {
    writeSettings(kDetailed);
    CardSimRun sim(kGoodCard + QStringLiteral("PD#3 twice\nPD#4 status 50\n"));
    ASSERT_TRUE(sim.ready());
    useDevice(sim, QStringLiteral("A"));

    run.start({kWriteJob});
    EXPECT_EQ(run.finish(), 3);
    sim.stop();

    EXPECT_EQ(boxesOf(run.reports()),
              QStringList{QStringLiteral("box: カードダンプ: ＭＣＲ　エラーが発生しました!!")});
    const QJsonObject r = record();
    EXPECT_EQ(r[QStringLiteral("outcome")].toString(), QStringLiteral("failed"));
    EXPECT_TRUE(textsOf(r[QStringLiteral("statuses")]).contains(QStringLiteral("50")))
        << QJsonDocument(r).toJson().toStdString();
    // The error rule skips the rest of the print to the eject.
    const QStringList echoes = sim.hostEchoes();
    EXPECT_FALSE(echoes.contains(QStringLiteral("PR"))) << joined(echoes).toStdString();
    EXPECT_EQ(echoes.mid(echoes.size() - 2), (QStringList{"CO", "CL"}));
    EXPECT_EQ(countEvents(sim, "printed"), 0);
    EXPECT_EQ(countEvents(sim, "ejected"), 1);
}

using HeldUp = LineFaults;

// The program is stopped past the response time while the device answers the read: the
// answer waiting at the port was given in time.
TEST_F(HeldUp, TheAnswerThatWaitedIsRead) {
    CardSimRun sim(kGoodCard + QStringLiteral("DT#1 delay 500\n"));
    ASSERT_TRUE(sim.ready());
    useDevice(sim, QStringLiteral("A"));

    run.start({QStringLiteral("x")});
    ASSERT_TRUE(waitForFrame(sim, QStringLiteral("DT:2")));
    run.suspend();
    QThread::sleep(12);
    run.resume();
    EXPECT_EQ(run.finish(), 0);
    sim.stop();

    EXPECT_EQ(readData(), kGoodCardStored);
    EXPECT_EQ(boxesOf(run.reports()), QStringList{}) << joined(run.reports()).toStdString();
    EXPECT_EQ(record()[QStringLiteral("outcome")].toString(), QStringLiteral("done"));
    EXPECT_EQ(countEvents(sim, "ejected"), 1);
}

const QString kMissingPort = QStringLiteral("/nonexistent/tty-devodiv");

struct PortCase {
    const char* job;
    QByteArray settings;
    int status;
};

void PrintTo(const PortCase& c, std::ostream* os) {
    *os << c.job << (c.settings.isEmpty() ? " plain" : " detailed");
}

class PortUnavailable : public LineFaults, public testing::WithParamInterface<PortCase> {};

// Headless there is no window for the clerk to read and cancel: the run ends by itself.
TEST_P(PortUnavailable, EndsTheHeadlessRunByItself) {
    const PortCase& c = GetParam();
    writeSettings(c.settings);
    store.exec("UPDATE devodiv_kanri_TBL SET com_port = ?", {kMissingPort});

    run.start({QString::fromLatin1(c.job)});
    EXPECT_EQ(run.finish(5s), c.status) << joined(run.reports()).toStdString();

    const QStringList reports = run.reports();
    EXPECT_EQ(reports.value(reports.size() - 1),
              QStringLiteral("status: 通信ポートがオープン出来ませんでした。"));
    const QJsonObject r = record();
    EXPECT_EQ(r[QStringLiteral("outcome")].toString(), QStringLiteral("port-unavailable"));
    EXPECT_EQ(r[QStringLiteral("port")].toString(), kMissingPort);
    EXPECT_EQ(r[QStringLiteral("reason")].toString(), QStringLiteral("No such file or directory"));
}

INSTANTIATE_TEST_SUITE_P(Jobs, PortUnavailable,
                         testing::Values(PortCase{"o", {}, 0}, PortCase{"o", kDetailed, 4},
                                         PortCase{"x", {}, 0}, PortCase{"x", kDetailed, 4},
                                         PortCase{"r", {}, 0}, PortCase{"r", kDetailed, 4}),
                         [](const auto& info) {
                             return std::string(info.param.job) +
                                    (info.param.settings.isEmpty() ? "_plain" : "_detailed");
                         });

using DamagedAnswer = LineFaults;

// Outside the reads an answer with a wrong check byte counts as it stands; the record keeps
// it for whoever must judge it.
TEST_F(DamagedAnswer, CountsAndIsKeptInTheRecord) {
    CardSimRun sim(kGoodCard + QStringLiteral("WR badbcc\n"));
    ASSERT_TRUE(sim.ready());
    useDevice(sim, QStringLiteral("A"));

    run.start({kWriteJob});
    EXPECT_EQ(run.finish(), 0);
    sim.stop();

    EXPECT_EQ(countEvents(sim, "tracks written"), 1);
    const QJsonObject r = record();
    EXPECT_EQ(r[QStringLiteral("outcome")].toString(), QStringLiteral("done"));
    EXPECT_EQ(textsOf(r[QStringLiteral("statuses")]), QStringList{"90 bad check byte"});
}

} // namespace
