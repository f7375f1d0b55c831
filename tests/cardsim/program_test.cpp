// The simulator run as its users run it: its options, its card file and its transcript
// across restarts, its standard input at its end.

#include "application.h"
#include "host_port.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class CardsimProgram : public testing::Test {
protected:
    static void SetUpTestSuite() { ensureApplication(); }

    QString path(const char* name) const { return folder.filePath(name); }

    // Starts the simulator with its standard input at its end already; false when it did
    // not get ready.
    bool start(QProcess& simulator, const QStringList& options) {
        simulator.setStandardInputFile(QProcess::nullDevice());
        simulator.start(DEVODIV_CARDSIM, QStringList{"--link", path("com")} + options);
        QByteArray out;
        while (!out.contains("ready\n") && simulator.waitForReadyRead(10000))
            out += simulator.readAllStandardOutput();
        return out.contains("ready\n");
    }

    static void stop(QProcess& simulator) {
        simulator.terminate();
        EXPECT_TRUE(simulator.waitForFinished(10000));
        EXPECT_EQ(simulator.exitCode(), 0) << simulator.readAllStandardError().toStdString();
    }

    QByteArray fileText(const char* name) const {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir folder;
};

TEST_F(CardsimProgram, CardAndTranscriptOutliveARestart) {
    const QStringList options{"--no-pace", "--card", path("card.json"), "--transcript",
                              path("transcript.jsonl")};
    {
        QProcess simulator;
        ASSERT_TRUE(start(simulator, options));
        // Standard input has ended: the device answers all the same.
        auto port = openPort(path("com"));
        ASSERT_TRUE(port);
        EXPECT_EQ(commandAnswer(*port, "CI"), "ACI20");
        commandAnswer(*port, "WD:2/;0000012345=N?");
        EXPECT_EQ(commandAnswer(*port, "WR"), "AWR90");
        port->close();
        stop(simulator);
    }
    const QByteArray firstSession = fileText("transcript.jsonl");
    ASSERT_TRUE(firstSession.contains("tracks written"));

    QProcess simulator;
    ASSERT_TRUE(start(simulator, options));
    auto port = openPort(path("com"));
    ASSERT_TRUE(port);
    EXPECT_EQ(commandAnswer(*port, "CI"), "ACI20");
    EXPECT_EQ(commandAnswer(*port, "DT:2"), "ADT902;0000012345=N?") << "the same card";
    port->close();
    stop(simulator);

    const QByteArray both = fileText("transcript.jsonl");
    EXPECT_TRUE(both.startsWith(firstSession)) << "appended, not truncated";
    EXPECT_EQ(both.count("{\"event\":\"host opened\""), 2);
}

// A device that never ends its answer still ends on SIGTERM, while the host takes every
// byte as it comes.
TEST_F(CardsimProgram, AnUnendingAnswerLeavesTheSimulatorStoppable) {
    QFile scenario(path("scenario.txt"));
    ASSERT_TRUE(scenario.open(QIODevice::WriteOnly));
    scenario.write("CO unending\n");
    scenario.close();
    QProcess simulator;
    ASSERT_TRUE(start(simulator, {"--no-pace", "--scenario", path("scenario.txt")}));
    auto port = openPort(path("com"));
    ASSERT_TRUE(port);
    port->write(CoFrame);
    port->waitForBytesWritten(1000);
    ASSERT_EQ(readBytes(*port, 1 << 16, 5s).size(), 1 << 16) << "the answer runs on";

    simulator.terminate();
    const QDeadlineTimer deadline(10s);
    while (!simulator.waitForFinished(1) && !deadline.hasExpired())
        readBytes(*port, 1 << 16, 1ms);
    ASSERT_EQ(simulator.state(), QProcess::NotRunning);
    EXPECT_EQ(simulator.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(simulator.exitCode(), 0);
}

// The same version as the program and its check tell, so that a package's three programs
// can be seen to belong together; no line is made for it.
TEST_F(CardsimProgram, TellsTheProgramsVersion) {
    QProcess simulator;
    simulator.start(DEVODIV_CARDSIM, {"--version", "--link", path("com")});
    ASSERT_TRUE(simulator.waitForFinished(10000));
    EXPECT_EQ(simulator.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(simulator.exitCode(), 0) << simulator.readAllStandardError().toStdString();
    EXPECT_EQ(simulator.readAllStandardOutput().toStdString(),
              "devodiv-cardsim " DEVODIV_VERSION "\n");
    EXPECT_FALSE(QFile::exists(path("com"))) << "no line was made";
}

TEST_F(CardsimProgram, ACardFileThatIsNoCardStopsTheStart) {
    QFile card(path("card.json"));
    ASSERT_TRUE(card.open(QIODevice::WriteOnly));
    card.write("{\n    \"tracks\": [{\"track\": 9, \"text\": \"\"}]\n}\n");
    card.close();

    QProcess simulator;
    simulator.start(DEVODIV_CARDSIM, {"--link", path("com"), "--card", path("card.json")});
    ASSERT_TRUE(simulator.waitForFinished(10000));
    EXPECT_EQ(simulator.exitCode(), 2);
    EXPECT_EQ(simulator.readAllStandardError().toStdString(),
              "devodiv-cardsim: " + path("card.json").toStdString() +
                  ": tracks[0]: there is no track 9\n");
    EXPECT_FALSE(QFile::exists(path("com"))) << "no line was made";
}

} // namespace
