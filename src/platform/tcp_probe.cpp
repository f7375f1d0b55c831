#include "platform/tcp_probe.h"

#ifdef Q_OS_WIN
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

// Plain sockets rather than Qt Network: most jobs reach no store server, and every job would
// otherwise load Qt Network and the libraries behind it only for this connect.

namespace {

#ifdef Q_OS_WIN
using Socket = SOCKET;
constexpr Socket kNoSocket = INVALID_SOCKET;

void closeSocket(Socket socket) {
    closesocket(socket);
}

bool setNonBlocking(Socket socket) {
    u_long on = 1;
    return ioctlsocket(socket, FIONBIO, &on) == 0;
}

bool connectGoesOn() {
    return WSAGetLastError() == WSAEWOULDBLOCK;
}

bool noDataYet() {
    return WSAGetLastError() == WSAEWOULDBLOCK;
}

// Winsock is started once for the process and left running until it ends. Where it cannot
// start, every connect fails and the host counts as unreachable.
void startSockets() {
    static const int started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data);
    }();
    Q_UNUSED(started);
}
#else
using Socket = int;
constexpr Socket kNoSocket = -1;

void closeSocket(Socket socket) {
    ::close(socket);
}

bool setNonBlocking(Socket socket) {
    const int flags = ::fcntl(socket, F_GETFL);
    return flags >= 0 && ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) == 0 &&
           ::fcntl(socket, F_SETFD, FD_CLOEXEC) == 0;
}

bool connectGoesOn() {
    return errno == EINPROGRESS;
}

bool noDataYet() {
    return errno == EAGAIN || errno == EWOULDBLOCK;
}

void startSockets() {}
#endif

// What the socket is ready for at this moment; nothing here waits.
struct Readiness {
    bool writable = false;
    bool readable = false;
    bool failed = false;
};

Readiness readinessOf(Socket socket) {
#ifdef Q_OS_WIN
    fd_set write;
    fd_set read;
    fd_set failure;
    FD_ZERO(&write);
    FD_ZERO(&read);
    FD_ZERO(&failure);
    FD_SET(socket, &write);
    FD_SET(socket, &read);
    FD_SET(socket, &failure);
    timeval now{0, 0};
    if (select(0, &read, &write, &failure, &now) <= 0)
        return {};
    return {FD_ISSET(socket, &write) != 0, FD_ISSET(socket, &read) != 0,
            FD_ISSET(socket, &failure) != 0};
#else
    pollfd polled{socket, POLLIN | POLLOUT, 0};
    if (::poll(&polled, 1, 0) <= 0)
        return {};
    return {(polled.revents & POLLOUT) != 0, (polled.revents & POLLIN) != 0,
            (polled.revents & (POLLERR | POLLHUP)) != 0};
#endif
}

int pendingError(Socket socket) {
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0)
        return -1;
    return error;
}

struct Address {
    sockaddr_storage bytes{};
    socklen_t size = 0;
};
using Addresses = std::vector<Address>;

// The host's addresses in the resolver's order; `flags` may keep the resolver off the network.
Addresses addressesOf(const std::string& host, uint16_t port, int flags) {
    addrinfo wanted{};
    wanted.ai_family = AF_UNSPEC;
    wanted.ai_socktype = SOCK_STREAM;
    wanted.ai_flags = flags;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &wanted, &found) != 0)
        return {};
    Addresses addresses;
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
        Address address;
        std::memcpy(&address.bytes, entry->ai_addr, entry->ai_addrlen);
        address.size = static_cast<socklen_t>(entry->ai_addrlen);
        addresses.push_back(address);
    }
    freeaddrinfo(found);
    return addresses;
}

class SocketTcpProbe final : public TcpProbe {
public:
    SocketTcpProbe() { startSockets(); }
    ~SocketTcpProbe() override { close(); }
    SocketTcpProbe(const SocketTcpProbe&) = delete;
    SocketTcpProbe& operator=(const SocketTcpProbe&) = delete;

    void connectTo(const QString& host, uint16_t port) override {
        close();
        state_ = TcpState::Connecting;
        const std::string name = host.toStdString();
        addresses_ = addressesOf(name, port, AI_NUMERICHOST);
        if (!addresses_.empty()) {
            connectNext();
            return;
        }
        // A name may wait on a name server: it is looked up beside the caller, whose wait
        // bounds the attempt. A lookup that ends after close() is dropped.
        std::packaged_task<Addresses()> lookup([name, port] { return addressesOf(name, port, 0); });
        lookup_ = lookup.get_future();
        std::thread(std::move(lookup)).detach();
    }

    // What happened on the network since the last look is taken in when looked at.
    TcpState state() const override {
        advance();
        return state_;
    }

    // The probe sends nothing, so nothing is lost by dropping the connection at once.
    void close() override {
        if (socket_ != kNoSocket)
            closeSocket(socket_);
        socket_ = kNoSocket;
        lookup_ = {};
        addresses_.clear();
        next_ = 0;
        state_ = TcpState::Closed;
    }

private:
    void advance() const {
        if (state_ == TcpState::Connecting && lookup_.valid()) {
            if (lookup_.wait_for(std::chrono::seconds::zero()) != std::future_status::ready)
                return;
            addresses_ = lookup_.get();
            connectNext();
        }
        if (socket_ == kNoSocket)
            return;
        const Readiness ready = readinessOf(socket_);
        if (state_ == TcpState::Connecting) {
            if (!ready.writable && !ready.failed)
                return;
            if (!ready.failed && pendingError(socket_) == 0)
                state_ = TcpState::Connected;
            else
                connectNext();
        } else if (ready.failed || (ready.readable && peerHungUp())) {
            // A server that hangs up at once would not take a login either.
            closeSocket(socket_);
            socket_ = kNoSocket;
            state_ = TcpState::Closed;
        }
    }

    bool peerHungUp() const {
        char byte = 0;
        const auto received = recv(socket_, &byte, 1, MSG_PEEK);
        return received == 0 || (received < 0 && !noDataYet());
    }

    // Starts on the next of the host's addresses; Closed when none is left to try.
    void connectNext() const {
        if (socket_ != kNoSocket)
            closeSocket(socket_);
        socket_ = kNoSocket;
        while (next_ < addresses_.size()) {
            const Address& address = addresses_[next_++];
            socket_ = socket(address.bytes.ss_family, SOCK_STREAM, IPPROTO_TCP);
            if (socket_ == kNoSocket)
                continue;
            if (setNonBlocking(socket_)) {
                if (::connect(socket_, reinterpret_cast<const sockaddr*>(&address.bytes),
                              address.size) == 0) {
                    state_ = TcpState::Connected;
                    return;
                }
                if (connectGoesOn()) {
                    state_ = TcpState::Connecting;
                    return;
                }
            }
            closeSocket(socket_);
            socket_ = kNoSocket;
        }
        state_ = TcpState::Closed;
    }

    mutable Socket socket_ = kNoSocket;
    mutable TcpState state_ = TcpState::Closed;
    mutable std::future<Addresses> lookup_;
    mutable Addresses addresses_;
    mutable std::size_t next_ = 0;
};

} // namespace

std::unique_ptr<TcpProbe> makeQtTcpProbe() {
    return std::make_unique<SocketTcpProbe>();
}
