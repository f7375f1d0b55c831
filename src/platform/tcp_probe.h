#pragma once
// The TCP client of the reachability probe: it only connects to a host and port, tells
// whether the connection stands, and closes. Connecting goes on while the caller waits;
// state() tells how far it has got and never waits itself.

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
