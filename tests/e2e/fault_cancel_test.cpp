// The cancel button pressed while a job waits for the device, at each command of each job:
// with no card in the device the process ends at once and nothing more goes out; with a
// card taken in and not yet handed back the device finishes the command it is at work on,
// then the card is ejected; with a read card held the job's own eject hands it back.

#include "job_fixture.h"

#include <gtest/gtest.h>

namespace {

struct Job {
    const char* arguments;
    const char* pattern;
    QStringList echoes; // the job's command frames, in order
    qsizetype heldFrom; // the first frame sent while a read card is held, or -1
    // The frames sent while a card taken in by the job is in the device: after the intake
    // was answered, up to and including the eject that has not been answered yet.
    qsizetype insideFrom;
    qsizetype insideTo; // the first frame after them
};

const QStringList kPrint{"MS", "PC", "PD", "PD", "PD", "PD", "PD",
                         "PD", "PD", "PD", "PD", "PR", "CO", "CL"};

const Job kJobs[] = {
    {"w00012345", "A",
     QStringList{"MS", "CI", "MS", "WD", "MS", "WD", "MS", "WD", "MS", "WR"} + kPrint, -1, 2, 23},
    {"r", "E", {"MS", "CI", "MS", "DT", "DT", "DT"}, -1, 2, 6},
    {"x", "A", {"MS", "CI", "MS", "DT", "DT", "DT", "MS", "CO", "CL"}, 6, 2, 6},
    // The card the device holds was not taken in by this job: nothing tells the job of it.
    {"o", "A", {"MS", "CO", "CL"}, -1, 0, 0},
    {"e", "A", {"MS", "CI", "WD", "WD", "WD", "WR", "PC", "PD", "PR", "CO", "CL"}, -1, 2, 10},
};

const QStringList kEject{"MS", "CO", "CL"};

struct Wait {
    const Job* job;
    qsizetype frame; // the cancel comes while the job waits for the answer to this frame

    QString echo() const { return job->echoes[frame]; }
    bool cardHeld() const { return job->heldFrom >= 0 && frame >= job->heldFrom; }
    bool cardInside() const { return frame >= job->insideFrom && frame < job->insideTo; }
    // The scenario rule for this frame: the n-th command with its echo.
    QString rule(const char* action) const {
        const auto n = std::count(job->echoes.begin(), job->echoes.begin() + frame + 1, echo());
        return QStringLiteral("%1#%2 %3\n").arg(echo()).arg(n).arg(QLatin1String(action));
    }
};

void PrintTo(const Wait& wait, std::ostream* os) {
    *os << wait.job->arguments << " at frame " << wait.frame + 1;
}

std::vector<Wait> everyWait() {
    std::vector<Wait> waits;
    for (const Job& job : kJobs)
        for (qsizetype frame = 0; frame < job.echoes.size(); ++frame)
            waits.push_back({&job, frame});
    return waits;
}

class CancelAtEveryWait : public JobFixture, public testing::WithParamInterface<Wait> {};

TEST_P(CancelAtEveryWait, EndsTheProcessOrEjectsTheHeldCard) {
    const Wait& wait = GetParam();
    // The device holds back its reply: for ever, or a moment when the job is to go on or
    // the command is to come to its answer before the card is handed back.
    CardSimRun sim(kGoodCard + wait.rule(wait.cardHeld()     ? "delay 1000"
                                         : wait.cardInside() ? "delay 500"
                                                             : "silent"));
    ASSERT_TRUE(sim.ready());
    useDevice(sim, QString::fromLatin1(wait.job->pattern));

    run.start({QString::fromLatin1(wait.job->arguments)});
    ASSERT_TRUE(sim.waitForHostCommands(wait.frame + 1)) << run.reports().join(u'\n').toStdString();
    run.interrupt();

    if (!wait.cardHeld()) {
        EXPECT_EQ(run.finish(std::chrono::seconds(wait.cardInside() ? 5 : 2)), 1);
        sim.stop();
        // An eject answered done has handed the card back already.
        const bool handedBack = wait.cardInside() && wait.echo() != QStringLiteral("CO");
        const QStringList after = sim.hostEchoes().mid(wait.frame + 1);
        EXPECT_EQ(after, handedBack ? kEject : QStringList()) << "what went out after it";
        if (wait.cardInside()) {
            EXPECT_EQ(countEvents(sim, "ejected"), 1);
        }
        EXPECT_EQ(readData(), kEarlierTracks);
        return;
    }
    EXPECT_EQ(run.finish(), 0);
    sim.stop();
    // The button's own eject finds the port in the job's hands and ejects nothing; the job's
    // eject hands the card back.
    const QStringList reports = run.reports();
    const qsizetype inUse =
        reports.indexOf(QStringLiteral("box: 通信ポートオープン: 通信ポートが使用中です。"));
    ASSERT_GE(inUse, 0) << reports.join(u'\n').toStdString();
    EXPECT_EQ(reports.value(inUse + 1),
              QStringLiteral("status: 通信ポートがオープン出来ませんでした。"));
    EXPECT_FALSE(reports.contains(QStringLiteral("status: カードを排出しました。")))
        << reports.join(u'\n').toStdString();
    EXPECT_EQ(countEvents(sim, "ejected"), 1);
    EXPECT_EQ(readData(), kGoodCardStored);
}

INSTANTIATE_TEST_SUITE_P(Jobs, CancelAtEveryWait, testing::ValuesIn(everyWait()),
                         [](const testing::TestParamInfo<Wait>& info) {
                             const Wait& w = info.param;
                             return QStringLiteral("%1_%2_%3")
                                 .arg(QChar::fromLatin1(w.job->arguments[0]))
                                 .arg(w.frame + 1, 2, 10, QChar(u'0'))
                                 .arg(w.echo())
                                 .toStdString();
                         });

using CancelButton = JobFixture;

// Pattern U hides the cancel button once the settings are loaded: the job cannot be
// cancelled and runs to its end.
TEST_F(CancelButton, IsHiddenForPatternUSoTheJobRunsToItsEnd) {
    CardSimRun sim(QStringLiteral("card in\nPC delay 500\n"));
    ASSERT_TRUE(sim.ready());
    useDevice(sim, QStringLiteral("U"));

    run.start({QStringLiteral("w000123456"
                              "0000123456,00012345,山田花子,2026/12/13,ゴールド,12345,"
                              "2026/12/01,佐藤,2026/11/02,鈴木")});
    ASSERT_TRUE(sim.waitForTranscript([](const QList<QJsonObject>& lines) {
        return std::any_of(lines.begin(), lines.end(), [](const QJsonObject& line) {
            return line.value(QStringLiteral("text")) == QStringLiteral("PC");
        });
    }));
    run.interrupt();
    EXPECT_EQ(run.finish(), 0);
    sim.stop();
    EXPECT_EQ(countEvents(sim, "printed"), 1);
    EXPECT_EQ(countEvents(sim, "ejected"), 1);
}

} // namespace
