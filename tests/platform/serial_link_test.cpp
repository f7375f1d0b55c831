// The serial adapter against a real pseudo-terminal: bytes one at a time, exclusive
// opening, and a vanished peer reported once.

#include "platform/serial_link.h"

#include "qt_application.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

TEST(SerialPortName, FollowsThePortNumber) {
#ifdef Q_OS_WIN
    EXPECT_EQ(serialPortName("3"), QStringLiteral("COM3"));
#else
    EXPECT_EQ(serialPortName("1"), QStringLiteral("/dev/ttyS0"));
    EXPECT_EQ(serialPortName("12"), QStringLiteral("/dev/ttyS11"));
#endif
    EXPECT_EQ(serialPortName("/dev/ttyUSB0"), QStringLiteral("/dev/ttyUSB0"));
    for (const char* kept : {"", "0", "-1", "COM3", "abc", "1 "})
        EXPECT_EQ(serialPortName(kept), QString::fromLatin1(kept)) << kept;
}

TEST(FlowControlSetting, AcceptsTheThreeWordsOnly) {
    EXPECT_EQ(parseFlowControl(" None "), FlowControl::None);
    EXPECT_EQ(parseFlowControl("HARDWARE"), FlowControl::Hardware);
    EXPECT_EQ(parseFlowControl("software"), FlowControl::Software);
    EXPECT_EQ(parseFlowControl(""), std::nullopt);
    EXPECT_EQ(parseFlowControl("rts"), std::nullopt);
}

// A pseudo-terminal whose far end the test plays.
class PseudoTerminal {
public:
    PseudoTerminal() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(master_);
        unlockpt(master_);
        path_ = QString::fromLocal8Bit(ptsname(master_));
    }
    ~PseudoTerminal() { closeMaster(); }
    QString path() const { return path_; }
    void send(const QByteArray& bytes) {
        [[maybe_unused]] ssize_t n = ::write(master_, bytes.constData(), bytes.size());
    }
    QByteArray received() {
        char buffer[256];
        const int flags = fcntl(master_, F_GETFL);
        fcntl(master_, F_SETFL, flags | O_NONBLOCK);
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        fcntl(master_, F_SETFL, flags);
        return n > 0 ? QByteArray(buffer, n) : QByteArray();
    }
    // Waits for bytes without running the event loop; the terminal hands written bytes
    // over to its far end on a kernel worker, a moment later.
    QByteArray receivedWithin(int limitMs) {
        pollfd readable{master_, POLLIN, 0};
        return ::poll(&readable, 1, limitMs) == 1 ? received() : QByteArray();
    }
    void closeMaster() {
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
    }

private:
    int master_ = -1;
    QString path_;
};

class SerialOnPty : public testing::Test {
protected:
    static void SetUpTestSuite() { EnsureQtApplication(); }

    void SetUp() override {
        link->configure({pty.path(), QStringLiteral("9600,E,8,1"), QStringLiteral("2"), {}});
        link->onEvent = [this](SerialEvent event, char byte) { events.push_back({event, byte}); };
    }

    // Runs the event loop until the condition holds or a second has passed.
    template <class Condition> bool pumpUntil(Condition done) {
        QDeadlineTimer deadline(1000);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return done();
    }

    PseudoTerminal pty;
    std::unique_ptr<SerialLink> link = makeQtSerialLink();
    std::vector<std::pair<SerialEvent, char>> events;
};

TEST_F(SerialOnPty, HandsOverEveryByteAndSendsBytesUnchanged) {
    ASSERT_TRUE(link->open());
    pty.send(QByteArray("\x02"
                        "A\x00\x03",
                        4));
    ASSERT_TRUE(pumpUntil([&] { return events.size() == 4; }));
    constexpr SerialEvent data = SerialEvent::DataReceived;
    const std::vector<std::pair<SerialEvent, char>> expected{
        {data, '\x02'}, {data, 'A'}, {data, '\0'}, {data, '\x03'}};
    EXPECT_EQ(events, expected);
    EXPECT_EQ(link->eventCode(), SerialEvent::DataReceived);

    const QByteArray frame("\x04\x02"
                           "CI\x03\x09\xff\x80",
                           8);
    link->write(frame);
    QByteArray seen;
    ASSERT_TRUE(pumpUntil([&] { return (seen += pty.received()).size() >= frame.size(); }));
    EXPECT_EQ(seen, frame);
}

// The sequencer writes a frame and then waits: the bytes must not wait with it.
TEST_F(SerialOnPty, AWrittenFrameIsOnTheLineWithoutTheEventLoop) {
    ASSERT_TRUE(link->open());
    const QByteArray poll("\x04\x05");
    link->write(poll);
    EXPECT_EQ(pty.receivedWithin(2000), poll);
}

TEST_F(SerialOnPty, ASecondOpeningOfThePortFails) {
    ASSERT_TRUE(link->open());
    auto other = makeQtSerialLink();
    other->configure({pty.path(), QStringLiteral("9600,E,8,1"), QStringLiteral("2"), {}});
    EXPECT_FALSE(other->open());
    link->close();
    EXPECT_TRUE(other->open());
}

TEST_F(SerialOnPty, AMissingOrMalformedPortDoesNotOpen) {
    for (const char* name : {"", "0", "abc", "/dev/devodiv-no-such-port"}) {
        auto other = makeQtSerialLink();
        other->configure(
            {QString::fromLatin1(name), QStringLiteral("9600,E,8,1"), QStringLiteral("2"), {}});
        EXPECT_FALSE(other->open()) << name;
        EXPECT_FALSE(other->isOpen());
    }
}

// Whoever set the port up reads the failure in the run record: Qt's words, then who holds
// the port, on one line.
TEST_F(SerialOnPty, AFailedOpeningNamesTheProcessHoldingThePort) {
    ASSERT_TRUE(link->open());
    auto other = makeQtSerialLink();
    other->configure({pty.path(), QStringLiteral("9600,E,8,1"), QStringLiteral("2"), {}});
    ASSERT_FALSE(other->open());
    QFile comm(QStringLiteral("/proc/self/comm"));
    ASSERT_TRUE(comm.open(QIODevice::ReadOnly));
    const QString holder = QStringLiteral("; held by process %1 (%2)")
                               .arg(::getpid())
                               .arg(QString::fromLocal8Bit(comm.readAll().trimmed()));
    const QString failure = other->openFailure();
    EXPECT_TRUE(failure.endsWith(holder)) << failure.toStdString();
    EXPECT_GT(failure.size(), holder.size()) << "Qt's own words are gone";
    EXPECT_FALSE(failure.contains(u'\n'));
}

// A terminal opened on its own, as a program that locks ports with flock has it.
class FlockProgram {
public:
    explicit FlockProgram(const QString& device)
        : fd_(::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {}
    ~FlockProgram() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FlockProgram(const FlockProgram&) = delete;
    FlockProgram& operator=(const FlockProgram&) = delete;
    // Whether it takes the port, as it would start: without waiting.
    bool lock() { return fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0; }

private:
    int fd_;
};

// picocom and its kind take an flock on the port and take it for busy when they cannot; the
// program's own open is such a lock, held until the port closes.
TEST_F(SerialOnPty, WhileOpenThePortIsBusyToProgramsThatLockWithFlock) {
    ASSERT_TRUE(link->open());
    FlockProgram other(pty.path());
    EXPECT_FALSE(other.lock());
    link->close();
    EXPECT_TRUE(other.lock());
}

// Qt would open a port such a program has, and both would read the device's answers.
TEST_F(SerialOnPty, APortLockedWithFlockByAnotherProgramDoesNotOpen) {
    FlockProgram other(pty.path());
    ASSERT_TRUE(other.lock());
    EXPECT_FALSE(link->open());
    EXPECT_FALSE(link->isOpen());
    const QString failure = link->openFailure();
    EXPECT_TRUE(
        failure.startsWith(QStringLiteral("locked with flock; held by process %1").arg(::getpid())))
        << failure.toStdString();
    EXPECT_TRUE(link->blockingLockFile().isEmpty());
}

TEST_F(SerialOnPty, AFailedOpeningSaysWhenThereIsNoSuchDevice) {
    const std::pair<const char*, const char*> cases[] = {
        {"/dev/devodiv-no-such-port", "No such file or directory"},
        {"COM3", "No such file or directory"},
        {"", "no serial port is set"},
    };
    for (const auto& [name, failure] : cases) {
        auto other = makeQtSerialLink();
        other->configure(
            {QString::fromLatin1(name), QStringLiteral("9600,E,8,1"), QStringLiteral("2"), {}});
        ASSERT_FALSE(other->open()) << name;
        EXPECT_EQ(other->openFailure(), QString::fromLatin1(failure)) << name;
    }
}

TEST_F(SerialOnPty, AVanishedPeerIsReportedOnceAndClosesThePort) {
    ASSERT_TRUE(link->open());
    pty.closeMaster();
    ASSERT_TRUE(pumpUntil([&] { return !events.empty(); }));
    // Give a flood the chance to show itself.
    QDeadlineTimer settle(200);
    while (!settle.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, SerialEvent::DeviceGone);
    EXPECT_FALSE(link->isOpen());
    EXPECT_EQ(link->eventCode(), SerialEvent::DeviceGone);
}

} // namespace
