#pragma once
// A TCP listener on a loopback address, standing in for a database server that answers the
// reachability probe. The kernel completes the connections in the backlog; nothing is
// accepted or sent. Each test takes an address of its own (127.0.0.x), so test programs
// can run side by side on the same port.

#include <QString>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

class LoopbackListener {
public:
    LoopbackListener(const char* address, uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_port = htons(port);
        ::inet_pton(AF_INET, address, &where.sin_addr);
        listening_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0 &&
                     ::listen(fd_, 16) == 0;
        EXPECT_TRUE(listening_) << "cannot listen on " << address << ":" << port;
    }
    ~LoopbackListener() { ::close(fd_); }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    bool listening() const { return listening_; }

private:
    int fd_ = -1;
    bool listening_ = false;
};
