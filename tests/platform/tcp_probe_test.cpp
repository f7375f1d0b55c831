// The Qt TCP probe against real listeners on loopback addresses, each test on an address
// of its own so that test programs can run side by side.

#include "platform/tcp_probe.h"

#include "loopback_listener.h"
#include "qt_application.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>

namespace {

constexpr uint16_t kPort = 1433;

class TcpProbeOnLoopback : public testing::Test {
protected:
    static void SetUpTestSuite() { EnsureQtApplication(); }

    // Runs the event loop until the probe leaves the connecting state or a second passes.
    TcpState settled() {
        QDeadlineTimer deadline(1000);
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

} // namespace
