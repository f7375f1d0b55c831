// The simulator on a real pseudo-terminal, driven through QSerialPort as the program
// opens its port. Timeouts are short: every reply here is due at once or within
// milliseconds.

#include "cardsim/card_file.h"
#include "cardsim/device.h"
#include "cardsim/picture.h"
#include "cardsim/pty_line.h"
#include "cardsim/simulator.h"
#include "cardsim/transcript.h"

#include "application.h"
#include "host_port.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

using namespace cardsim;
using namespace std::chrono_literals;

namespace {

// One answer line of the console, without its line break; empty when none came in time.
QByteArray answerLine(int descriptor) {
    // Reads byte by byte so that nothing after the newline is consumed; each byte gets up to a
    // second to arrive.
    QByteArray line;
    char byte = 0;
    pollfd wait{descriptor, POLLIN, 0};
    // Stops on a timeout, a failed read or the newline; the newline is not kept.
    while (::poll(&wait, 1, 1000) == 1 && ::read(descriptor, &byte, 1) == 1 && byte != '\n')
        line += byte;
    return line;
}

// Runs a full Simulator on a pseudo-terminal link inside a temporary folder, writing its
// transcript to a file that the tests read back.
class CardsimLine : public testing::Test {
protected:
    // Runs once before the suite's tests, since the simulator and QSerialPort are used from inside
    // them.
    static void SetUpTestSuite() { ensureApplication(); }

    // Runs the simulator on its own thread until stopped, pulled, or the jobs are done.
    void start(const QString& scenario, Options options = {}, Console console = {}) {
        // The link is created at folder/com before the simulator starts, so the tests can open it
        // at once.
        line = std::make_unique<PtyLine>(linkPath());
        device = std::make_unique<Device>(Scenario::parse(scenario));
        transcriptFile.setFileName(folder.filePath("transcript.jsonl"));
        ASSERT_TRUE(transcriptFile.open(QIODevice::WriteOnly));
        // The transcript writes through transcriptFile, which must stay open for as long as the
        // simulator runs.
        transcript = std::make_unique<Transcript>(&transcriptFile);
        simulator = std::make_unique<Simulator>(*line, *device, *transcript, options);
        // run blocks until it returns; the future lets tests wait for it, and TearDown stops it
        // through the eventfd.
        running =
            std::async(std::launch::async, [this, console] { simulator->run(stop, console); });
    }

    // Whether the simulator ended on its own within the time.
    bool endsWithin(std::chrono::milliseconds limit) {
        // Gives false if run is still going when the limit is reached.
        return running.wait_for(limit) == std::future_status::ready;
    }

    // Only a started simulator has a valid future, so tests that never called start skip the stop.
    void TearDown() override {
        if (running.valid()) {
            const uint64_t one = 1;
            // Writing 1 to the eventfd makes it readable, which is how run is told to stop. The
            // wait must finish before the line is destroyed under it.
            ASSERT_EQ(::write(stop, &one, sizeof one), ssize_t(sizeof one));
            running.wait();
        }
        // Destroying the line removes the link; this happens only after the simulator thread has
        // ended.
        line.reset();
        ::close(stop);
    }

    QString linkPath() const { return folder.filePath("com"); }

    QByteArray transcriptText() {
        transcriptFile.flush();
        QFile file(transcriptFile.fileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir folder;
    // Created for each test before start, so a stop can be signalled even before the simulator is
    // running.
    int stop = ::eventfd(0, EFD_CLOEXEC);
    std::unique_ptr<PtyLine> line;
    std::unique_ptr<Device> device;
    QFile transcriptFile;
    std::unique_ptr<Transcript> transcript;
    std::unique_ptr<Simulator> simulator;
    std::future<void> running;
};

qint64 wallClockUs() {
    using namespace std::chrono;
    // Microseconds on the system clock, so it can be compared with the transcript's unix_us
    // stamps.
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

TEST_F(CardsimLine, CardIntakeDialogueThroughTheLink) {
    const qint64 startedUs = wallClockUs();
    // jobs = 1 makes the simulator end once the first host has opened and then closed the line.
    start("insert after 1", {.pace = false, .jobs = 1, .picture = {}, .cardFile = {}});
    EXPECT_EQ(line->path(), linkPath());
    auto port = openPort(linkPath());
    ASSERT_TRUE(port) << "the program's port settings must be accepted";

    EXPECT_EQ(exchange(*port, CiFrame, 1), AckByte);
    // The first CI is refused with status 21, since the scenario waits for one intake; the second
    // gets 20.
    EXPECT_EQ(exchange(*port, PollBytes, 8), QByteArray::fromHex("02 41 43 49 32 31 03 4B"));
    EXPECT_EQ(exchange(*port, CiFrame, 1), AckByte);
    EXPECT_EQ(exchange(*port, PollBytes, 8), QByteArray::fromHex("02 41 43 49 32 30 03 4A"));
    // Only 1 byte is asked for, so an extra byte after EOT would show up in later reads.
    EXPECT_EQ(exchange(*port, PollBytes, 1), EotByte);
    port->close();

    ASSERT_TRUE(endsWithin(2s)) << "one job was asked for";
    running.get();
    const QByteArray transcriptLines = transcriptText();
    // Five host messages (two CI, three polls) and five device replies, the last of them the final
    // EOT.
    EXPECT_EQ(transcriptLines.count("\"dir\":\"host\""), 5);
    EXPECT_EQ(transcriptLines.count("\"dir\":\"device\""), 5);
    EXPECT_TRUE(transcriptLines.startsWith("{\"event\":\"host opened\""));
    EXPECT_TRUE(transcriptLines.contains("{\"event\":\"inserted\""));
    EXPECT_TRUE(
        transcriptLines.trimmed().split('\n').last().startsWith("{\"event\":\"host closed\""));
    const qint64 openedUs = QJsonDocument::fromJson(transcriptLines.split('\n').first())
                                .object()["unix_us"]
                                .toInteger();
    EXPECT_GE(openedUs, startedUs) << "stamps are on the wall clock";
    EXPECT_LE(openedUs, wallClockUs());

    line.reset();
    // The checks cover both a file and a dangling symlink, so a link left pointing at a closed
    // terminal would also fail.
    EXPECT_FALSE(QFileInfo::exists(linkPath()) || QFileInfo(linkPath()).isSymLink())
        << "the link goes with the simulator";
}

TEST_F(CardsimLine, ReopenedLineStartsClean) {
    start("card in", {.pace = false, .jobs = 2, .picture = {}, .cardFile = {}});
    {
        auto port = openPort(linkPath());
        ASSERT_TRUE(port);
        // The CO is answered, but the host lets go before fetching ACK or answer.
        port->write(CoFrame);
        port->waitForBytesWritten(1000);
    }
    // With two jobs, the first close must not end the simulator.
    EXPECT_FALSE(endsWithin(100ms)) << "only one of two jobs is over";
    auto port = openPort(linkPath());
    ASSERT_TRUE(port) << "a second job opens the same line";
    // Reopening resets the line, so neither the unread ACK nor the held CO answer is delivered.
    EXPECT_EQ(exchange(*port, PollBytes, 1), EotByte) << "no stale ACK, no stale answer";
    EXPECT_EQ(port->bytesAvailable(), 0);
    port->close();
    EXPECT_TRUE(endsWithin(2s));
}

TEST_F(CardsimLine, PulledDeviceDropsTheProgramsLine) {
    start("card in\nCO close");
    auto port = openPort(linkPath());
    ASSERT_TRUE(port);
    port->write(CoFrame);
    port->waitForBytesWritten(1000);
    // The CO with "close" pulls the line, which ends the simulator without a stop.
    ASSERT_TRUE(endsWithin(2s)) << "the simulator ends with the device gone";
    EXPECT_TRUE(readBytes(*port, 1, 200ms).isEmpty());
    // The port reports an error for the dropped pseudo-terminal instead of just timing out.
    EXPECT_NE(port->error(), QSerialPort::NoError) << "the program's port sees the line drop";
    EXPECT_TRUE(transcriptText().contains("{\"event\":\"device pulled\""));
}

TEST_F(CardsimLine, PacedLineTakesTheWireTimeOfEveryByte) {
    start("card in", {.pace = true, .jobs = std::nullopt, .picture = {}, .cardFile = {}});
    auto port = openPort(linkPath());
    ASSERT_TRUE(port);
    // CI: 6 bytes to the device and the ACK back; the poll: 2 bytes and an 8-byte answer.
    // At 1.146 ms a byte that is at least 8 ms and 11 ms.
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(exchange(*port, CiFrame, 1), AckByte);
    const auto acknowledged = std::chrono::steady_clock::now();
    EXPECT_EQ(exchange(*port, PollBytes, 8).size(), 8);
    const auto answered = std::chrono::steady_clock::now();
    EXPECT_GE(acknowledged - before, 8ms);
    EXPECT_GE(answered - acknowledged, 11ms);
}

// A device that starts an answer and never ends it: unpaced, far more than any answer comes,
// and never an ETX, until the host lets go of the line; the next opening starts clean.
TEST_F(CardsimLine, AnUnendingAnswerRunsUntilTheHostClosesTheLine) {
    // Unpaced, the unending answer comes as fast as the pseudo-terminal takes it, so a megabyte
    // arrives well within the limit.
    start("card in\nCO unending",
          {.pace = false, .jobs = std::nullopt, .picture = {}, .cardFile = {}});
    auto port = openPort(linkPath());
    ASSERT_TRUE(port);
    port->write(CoFrame);
    port->waitForBytesWritten(1000);
    constexpr qsizetype megabyte = 1 << 20;
    const QByteArray received = readBytes(*port, megabyte, 5s);
    ASSERT_EQ(received.size(), megabyte);
    // The answer's start, STX and "ACO", is followed by digits from 0, as unendingText gives them.
    EXPECT_TRUE(received.startsWith(QByteArray(1, Stx) + "ACO0123456789"));
    EXPECT_FALSE(received.contains(Etx));
    port->close();

    // Waits up to about 2 s for the simulator to log the close before reading the entries.
    for (int waited = 0; waited < 200 && !transcriptText().contains("host closed"); ++waited)
        std::this_thread::sleep_for(10ms);
    QJsonObject started;
    QJsonObject cutOff;
    for (const QByteArray& entry : transcriptText().split('\n')) {
        const QJsonObject object = QJsonDocument::fromJson(entry).object();
        if (object["kind"] == "unending")
            started = object;
        else if (object["kind"] == "cut off")
            cutOff = object;
    }
    EXPECT_EQ(started["hex"], "02 41 43 4F");
    EXPECT_EQ(started["text"], "ACO");
    // The cut-off entry counts at least every byte the host read.
    EXPECT_GE(cutOff["bytes"].toInteger(), megabyte) << transcriptText().constData();

    port = openPort(linkPath());
    ASSERT_TRUE(port);
    port->write(PollBytes);
    port->waitForBytesWritten(1000);
    // Asks for two bytes so that a leftover digit after EOT would be caught.
    EXPECT_EQ(readBytes(*port, 2, 200ms), EotByte) << "the command was lost, nothing runs on";
}

// Paced, the answer that never ends takes the wire time of every byte as the others do.
TEST_F(CardsimLine, PacedAnUnendingAnswerKeepsTheLinesSpeed) {
    start("card in\nCO unending",
          {.pace = true, .jobs = std::nullopt, .picture = {}, .cardFile = {}});
    auto port = openPort(linkPath());
    ASSERT_TRUE(port);
    port->write(CoFrame);
    port->waitForBytesWritten(1000);
    const auto before = std::chrono::steady_clock::now();
    // Reads for at most 300 ms, far less than 10000 bytes would take at the paced speed.
    const QByteArray received = readBytes(*port, 10000, 300ms);
    const auto elapsed = std::chrono::steady_clock::now() - before;
    // 1.146 ms a byte.
    EXPECT_LE(received.size(), elapsed / 1146us + 1);
    EXPECT_TRUE(received.startsWith(QByteArray(1, Stx) + "ACO0"));
}

TEST_F(CardsimLine, PrintedSurfaceIsDrawnToThePicture) {
    const QString picture = folder.filePath("card.png");
    start("card in", {.pace = false, .jobs = std::nullopt, .picture = picture, .cardFile = {}});
    auto port = openPort(linkPath());
    ASSERT_TRUE(port);
    // Each command is acknowledged, and its 8-byte answer must echo the command's two letters at
    // offsets 2 and 3.
    const auto command = [&port](const QByteArray& text) {
        const QByteArray frame = "\x04\x02" + text + '\x03' + checkByte(text);
        EXPECT_EQ(exchange(*port, frame, 1), AckByte) << text.constData();
        EXPECT_EQ(exchange(*port, PollBytes, 8).mid(2, 2), text.left(2)) << text.constData();
    };
    command("PC");
    command("PD:0/06/292/No Data");
    EXPECT_FALSE(QFileInfo::exists(picture)) << "a line is not yet a printed surface";

    command("PR");
    // The picture is written only on PR; the check above shows that PD alone writes nothing.
    const QImage image(picture);
    ASSERT_FALSE(image.isNull()) << "the surface is drawn once it is printed";
    // The drawn card is the same size as a blank surface but differs from it, which shows the line
    // was drawn.
    EXPECT_EQ(image.size(), drawSurface({}).size());
    EXPECT_NE(image, drawSurface({})) << "the line is on it";
}

TEST_F(CardsimLine, ConsoleMovesTheCardWhileTheProgramHoldsTheLine) {
    int commands[2];
    int answers[2];
    // The simulator reads console commands from commands[0] and writes its answers to answers[1];
    // the test uses the other ends.
    ASSERT_EQ(::pipe2(commands, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(answers, O_CLOEXEC), 0);
    const QString cardFile = folder.filePath("card.json");
    start("card none", {.pace = false, .jobs = std::nullopt, .picture = {}, .cardFile = cardFile},
          {commands[0], answers[1]});
    auto port = openPort(linkPath());
    ASSERT_TRUE(port);
    const auto say = [&](const QByteArray& line) {
        EXPECT_EQ(::write(commands[1], line.constData(), size_t(line.size())), line.size());
    };

    EXPECT_EQ(commandAnswer(*port, "CI"), "ACI21") << "no card at the counter";
    // Sends "status" whole and only the start of "insert", to show that partial lines are
    // buffered.
    say("status\nins");
    EXPECT_EQ(answerLine(answers[0]), "status: no card at the slot");
    // The rest of the command completes the buffered line, so the clerk answers insert.
    say("ert\n");
    EXPECT_EQ(answerLine(answers[0]), "ok: card offered at the slot; the next CI takes it")
        << "a command may come in pieces";
    EXPECT_EQ(commandAnswer(*port, "CI"), "ACI20");

    // What the device writes on the card is kept in the card's file.
    EXPECT_FALSE(QFileInfo::exists(cardFile)) << "nothing written yet";
    commandAnswer(*port, "WD:2/;0000012345=N?");
    commandAnswer(*port, "WR");
    // The card file appears only after WR writes to the card, and holds track 2 at index 1.
    const std::optional<CardContent> kept = loadCardFile(cardFile);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->tracks[1], ";0000012345=N?");

    say("remove\n");
    // A card inside the device cannot be removed by hand, so the clerk refuses.
    EXPECT_TRUE(answerLine(answers[0]).startsWith("error: the card is inside the device"));
    // The end of the commands changes nothing: the device goes on.
    ::close(commands[1]);
    EXPECT_EQ(commandAnswer(*port, "CO"), "ACO90");
    EXPECT_EQ(commandAnswer(*port, "CI"), "ACI20") << "the ejected card handed in again";
    // No byte is left over after the last answer.
    EXPECT_EQ(port->bytesAvailable(), 0);
    EXPECT_TRUE(transcriptText().contains("{\"event\":\"offered\""));

    // commands[1] was already closed above, so only the remaining three descriptors are closed.
    for (const int descriptor : {commands[0], answers[0], answers[1]})
        ::close(descriptor);
}

TEST(CardsimLinkPath, ReplacesAStaleLinkButNoOtherFile) {
    QTemporaryDir folder;
    const QString stale = folder.filePath("stale");
    // The link points at a file that does not exist, so it is a dangling link that PtyLine may
    // replace.
    ASSERT_TRUE(QFile::link(folder.filePath("gone"), stale));
    {
        PtyLine line(stale);
        // The replacement link points at the new pseudo-terminal.
        EXPECT_TRUE(QFileInfo(stale).symLinkTarget().startsWith("/dev/pts/"));
        EXPECT_EQ(line.path(), stale);
    }
    // The link is removed when the PtyLine is destroyed.
    EXPECT_FALSE(QFileInfo(stale).isSymLink());

    const QString plain = folder.filePath("plain");
    QFile file(plain);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // A regular file at the path is refused with an exception and left in place.
    EXPECT_THROW(PtyLine{plain}, std::runtime_error);
    EXPECT_TRUE(QFileInfo(plain).isFile());
}

} // namespace
