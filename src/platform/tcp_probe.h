#pragma once
// The TCP client of the reachability probe: it only connects to a host and port, tells
// whether the connection stands, and closes. Connecting goes on in the event loop, so the
// state changes only while the caller waits there.

#include <QString>
#include <cstdint>
#include <memory>

enum class TcpState { Closed, Connecting, Connected };

class TcpProbe {
public:
    virtual ~TcpProbe() = default;
    virtual void connectTo(const QString& host, uint16_t port) = 0;
    virtual TcpState state() const = 0;
    virtual void close() = 0;
};

std::unique_ptr<TcpProbe> makeQtTcpProbe();
