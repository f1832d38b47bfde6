#pragma once
// A stand-in for the radio box on loopback, written straight on the system's sockets and framing its packets
// by hand, so it shares nothing with the client code under test.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "RecordBytes.h"

namespace fakebox {

using altivue::test::Bytes;
using altivue::test::concat;

// "PREA", the payload, its byte sum modulo 256 and "POST".
inline Bytes frame(const Bytes& payload) {
    Bytes packet = {'P', 'R', 'E', 'A'};
    unsigned sum = 0;
    for (std::uint8_t b : payload) {
        packet.push_back(b);
        sum += b;
    }
    packet.push_back(static_cast<std::uint8_t>(sum % 256));
    for (char c : std::string("POST")) packet.push_back(static_cast<std::uint8_t>(c));
    return packet;
}

inline void appendLe(Bytes& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline void appendF64(Bytes& out, double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    appendLe(out, bits, 8);
}

inline void appendF32(Bytes& out, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    appendLe(out, bits, 4);
}

inline sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

inline int boundPort(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

// A port on loopback that nothing listens on right now.
inline int freePort(int type) {
    int fd = socket(AF_INET, type, 0);
    sockaddr_in a = loopback(0);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    int port = boundPort(fd);
    close(fd);
    return port;
}

inline bool waitReadable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, timeoutMs) == 1;
}

// The box's command port: accepts one connection at a time.
class TcpPeer {
public:
    TcpPeer() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a = loopback(0);
        bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(listener_, 4);
        port_ = boundPort(listener_);
    }
    ~TcpPeer() {
        closeConnection();
        close(listener_);
    }
    TcpPeer(const TcpPeer&) = delete;
    TcpPeer& operator=(const TcpPeer&) = delete;

    int port() const { return port_; }
    bool connected() const { return conn_ >= 0; }

    // Takes the next connection within the time-out, dropping the previous one.
    bool accept(int timeoutMs) {
        if (!waitReadable(listener_, timeoutMs)) return false;
        closeConnection();
        conn_ = ::accept(listener_, nullptr, nullptr);
        return conn_ >= 0;
    }
    void closeConnection() {
        if (conn_ >= 0) close(conn_);
        conn_ = -1;
    }

    // Reads until n bytes have come or the time-out has passed; returns what came.
    Bytes read(std::size_t n, int timeoutMs) {
        Bytes got;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (got.size() < n && conn_ >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
            if (left <= 0 || !waitReadable(conn_, static_cast<int>(left))) break;
            std::uint8_t buf[4096];
            const ssize_t r = recv(conn_, buf, std::min(sizeof buf, n - got.size()), 0);
            if (r <= 0) break;
            got.insert(got.end(), buf, buf + r);
        }
        return got;
    }
    // True when the client closed the connection within the time-out (bytes before the end are skipped).
    bool peerClosed(int timeoutMs) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (conn_ >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
            if (left <= 0 || !waitReadable(conn_, static_cast<int>(left))) return false;
            std::uint8_t buf[256];
            if (recv(conn_, buf, sizeof buf, 0) <= 0) return true;
        }
        return false;
    }
    bool send(const Bytes& bytes) {
        return conn_ >= 0 &&
               ::send(conn_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }

private:
    int listener_ = -1;
    int conn_ = -1;
    int port_ = 0;
};

// The box's data sender: datagrams to a port on loopback.
class UdpSender {
public:
    UdpSender() : fd_(socket(AF_INET, SOCK_DGRAM, 0)) {}
    ~UdpSender() { close(fd_); }
    UdpSender(const UdpSender&) = delete;
    UdpSender& operator=(const UdpSender&) = delete;

    bool send(int port, const Bytes& datagram) {
        sockaddr_in a = loopback(port);
        return sendto(fd_, datagram.data(), datagram.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&a), sizeof a) ==
               static_cast<ssize_t>(datagram.size());
    }

private:
    int fd_;
};

}  // namespace fakebox
