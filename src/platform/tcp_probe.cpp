#include "platform/tcp_probe.h"

#include <QTcpSocket>

namespace {

class QtTcpProbe final : public TcpProbe {
public:
    void connectTo(const QString& host, uint16_t port) override {
        socket_.connectToHost(host, port);
    }

    TcpState state() const override {
        switch (socket_.state()) {
        case QAbstractSocket::UnconnectedState:
            return TcpState::Closed;
        case QAbstractSocket::ConnectedState:
            return TcpState::Connected;
        default:
            return TcpState::Connecting;
        }
    }

    // The probe sends nothing, so nothing is lost by dropping the connection at once.
    void close() override { socket_.abort(); }

private:
    QTcpSocket socket_;
};

} // namespace

std::unique_ptr<TcpProbe> makeQtTcpProbe() {
    return std::make_unique<QtTcpProbe>();
}
