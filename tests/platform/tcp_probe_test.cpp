// The TCP probe against real listeners on loopback addresses, each test on an address of its
// own so that test programs can run side by side.

#include "platform/tcp_probe.h"

#include "loopback_listener.h"
#include "qt_application.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace {

constexpr uint16_t kPort = 1433;

// A listening socket on a loopback address; -1 when the address is taken.
int listenOn(const char* address, uint16_t port, int backlog) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &where.sin_addr);
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0 ||
        ::listen(listener, backlog) != 0) {
        ::close(listener);
        return -1;
    }
    return listener;
}

// A server whose queue of connections waiting to be accepted is full: the kernel drops
// further connection requests unanswered, as a host behind a silent firewall does.
class FullListener {
public:
    FullListener(const char* address, uint16_t port) : listener_(listenOn(address, port, 0)) {
        sockaddr_in where{};
        socklen_t size = sizeof where;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&where), &size);
        // Kernels take one or two connections past a backlog of 0: two fill it either way.
        for (int i = 0; i < 2; ++i) {
            const int filler = ::socket(AF_INET, SOCK_STREAM, 0);
            ::fcntl(filler, F_SETFL, O_NONBLOCK);
            ::connect(filler, reinterpret_cast<const sockaddr*>(&where), size);
            fillers_.push_back(filler);
        }
        ::usleep(50'000); // the fillers' handshakes, on the loopback
    }
    ~FullListener() {
        for (const int filler : fillers_)
            ::close(filler);
        ::close(listener_);
    }
    FullListener(const FullListener&) = delete;
    FullListener& operator=(const FullListener&) = delete;

    bool listening() const { return listener_ >= 0; }

private:
    int listener_;
    std::vector<int> fillers_;
};

class TcpProbeOnLoopback : public testing::Test {
protected:
    static void SetUpTestSuite() { EnsureQtApplication(); }

    // Runs the event loop until the probe leaves the connecting state or `wait` passes.
    TcpState settled(int waitMs = 1000) {
        QDeadlineTimer deadline(waitMs);
        while (probe->state() == TcpState::Connecting && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        return probe->state();
    }

    std::unique_ptr<TcpProbe> probe = makeQtTcpProbe();
};

TEST_F(TcpProbeOnLoopback, ConnectsToAListenerAndClosesAgain) {
    const LoopbackListener server("127.0.0.21", kPort);
    ASSERT_TRUE(server.listening());

    EXPECT_EQ(probe->state(), TcpState::Closed);
    probe->connectTo(QStringLiteral("127.0.0.21"), kPort);
    EXPECT_EQ(settled(), TcpState::Connected);
    probe->close();
    EXPECT_EQ(probe->state(), TcpState::Closed);

    // The same probe connects again after closing.
    probe->connectTo(QStringLiteral("127.0.0.21"), kPort);
    EXPECT_EQ(settled(), TcpState::Connected);
}

TEST_F(TcpProbeOnLoopback, AHostThatRefusesEndsClosed) {
    probe->connectTo(QStringLiteral("127.0.0.22"), kPort);
    EXPECT_EQ(settled(), TcpState::Closed);
}

TEST_F(TcpProbeOnLoopback, ASilentHostStaysConnectingUntilClosed) {
    const FullListener server("127.0.0.23", kPort);
    ASSERT_TRUE(server.listening());

    probe->connectTo(QStringLiteral("127.0.0.23"), kPort);
    EXPECT_EQ(settled(300), TcpState::Connecting);
    probe->close();
    EXPECT_EQ(probe->state(), TcpState::Closed);
}

TEST_F(TcpProbeOnLoopback, AHostNameIsLookedUp) {
    // Whatever order the resolver gives localhost's addresses in, one of them listens.
    const LoopbackListener server("127.0.0.1", kPort + 2);
    ASSERT_TRUE(server.listening());

    probe->connectTo(QStringLiteral("localhost"), kPort + 2);
    EXPECT_EQ(settled(), TcpState::Connected);
}

TEST_F(TcpProbeOnLoopback, AServerThatHangsUpAtOnceEndsClosed) {
    const int listener = listenOn("127.0.0.24", kPort, 4);
    ASSERT_GE(listener, 0);

    probe->connectTo(QStringLiteral("127.0.0.24"), kPort);
    ASSERT_EQ(settled(), TcpState::Connected);
    ::close(::accept(listener, nullptr, nullptr));
    QDeadlineTimer deadline(1000);
    while (probe->state() == TcpState::Connected && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    EXPECT_EQ(probe->state(), TcpState::Closed);
    ::close(listener);
}

} // namespace
