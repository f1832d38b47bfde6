#pragma once
// Peers of the data update for tests, on loopback only: a TCP listener that runs a scripted handler for
// each connection, a frame writer and payload builders for the data server's protocol (written from
// the frame layout, apart from the program's own codec), and a request reader.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace altivue::test {

// Listens on 127.0.0.1 (a free port); each accepted connection is served by the handler on the
// listener's thread, one after another. Everything stops within 100 ms of destruction.
class LoopbackServer {
public:
    using Handler = std::function<void(int fd, LoopbackServer& server)>;

    explicit LoopbackServer(Handler handler) : handler_(std::move(handler)) {
        listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listenFd_, 8);
        socklen_t length = sizeof address;
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { run(); });
    }

    ~LoopbackServer() {
        stop_ = true;
        thread_.join();
        ::close(listenFd_);
    }

    int port() const { return port_; }
    bool stopping() const { return stop_; }
    int connections() const { return connections_; }

    // Sends all bytes; false when the peer is gone.
    static bool sendAll(int fd, const std::string& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

    // Reads an HTTP request's head, up to its empty line, a byte at a time (the body, if any, stays unread);
    // false when the peer is silent for 2 s or gone.
    bool readRequestHead(int fd, std::string& request) {
        request.clear();
        while (request.find("\r\n\r\n") == std::string::npos) {
            std::string byte;
            if (!readExactly(fd, byte, 1, 2000)) return false;
            request += byte;
        }
        return true;
    }

    // Reads exactly n bytes within the time; false on timeout or close.
    bool readExactly(int fd, std::string& out, std::size_t n, int timeoutMs = 3000) {
        out.clear();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (out.size() < n && !stop_ && std::chrono::steady_clock::now() < deadline) {
            pollfd entry{fd, POLLIN, 0};
            if (::poll(&entry, 1, 20) <= 0) continue;
            char buffer[4096];
            const ssize_t got = ::recv(fd, buffer, std::min(sizeof buffer, n - out.size()), 0);
            if (got <= 0) return false;
            out.append(buffer, static_cast<std::size_t>(got));
        }
        return out.size() == n;
    }

    // Sleeps up to ms, ending early when the server stops; false when stopping.
    bool pause(int ms) {
        for (int waited = 0; waited < ms && !stop_; waited += 5)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return !stop_;
    }

private:
    void run() {
        while (!stop_) {
            pollfd entry{listenFd_, POLLIN, 0};
            if (::poll(&entry, 1, 50) <= 0) continue;
            const int fd = ::accept(listenFd_, nullptr, nullptr);
            if (fd < 0) continue;
            ++connections_;
            handler_(fd, *this);
            ::close(fd);
        }
    }

    Handler handler_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;
};

inline std::string le32(std::uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

inline std::string le64(std::uint64_t v) {
    std::string s(8, '\0');
    for (int i = 0; i < 8; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

inline std::string str16(const std::string& text) {
    return std::string(1, static_cast<char>(text.size() & 0xFF)) + static_cast<char>((text.size() >> 8) & 0xFF) + text;
}

inline std::uint8_t sum8(const std::string& bytes) {
    unsigned sum = 0;
    for (char c : bytes) sum += static_cast<unsigned char>(c);
    return static_cast<std::uint8_t>(sum);
}

// A frame: magic 66 F6 01 AD, length, length check, payload check, payload. The checks may be spoilt.
inline std::string frame(const std::string& payload, int lengthCheckDelta = 0, int payloadCheckDelta = 0,
                         std::int64_t announced = -1) {
    const std::uint32_t n =
        announced >= 0 ? static_cast<std::uint32_t>(announced) : static_cast<std::uint32_t>(payload.size());
    const std::string length = le32(n);
    std::string out("\x66\xF6\x01\xAD", 4);
    out += length;
    out += static_cast<char>(sum8(length) + lengthCheckDelta);
    out += static_cast<char>(sum8(payload) + payloadCheckDelta);
    return out + payload;
}

struct FakePackage {
    std::string name;
    std::uint32_t version = 1;
    std::uint8_t flag = 0;
    std::uint64_t size = 0;
};

inline std::string catalogue(const std::vector<FakePackage>& packages) {
    std::string payload(1, '\x03');
    payload += le32(static_cast<std::uint32_t>(packages.size()));
    for (const FakePackage& p : packages)
        payload += str16(p.name) + le32(p.version) + static_cast<char>(p.flag) + le64(p.size);
    return payload;
}

inline std::string infoFile(const std::string& name, const std::string& text) {
    return std::string(1, '\x04') + str16(name) + le32(static_cast<std::uint32_t>(text.size())) + text;
}

inline std::string infoFinished() {
    return std::string(1, '\x05');
}
inline std::string errorReply() {
    return std::string(1, '\x00');
}

// A request as the server reads it: the type, the account and (descriptions) the package names.
struct ReceivedRequest {
    bool ok = false;
    std::uint32_t payloadLength = 0;
    int type = -1;
    std::string account;
    std::vector<std::string> names;
};

inline std::uint32_t readLe32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
    return v;
}

inline ReceivedRequest readRequest(int fd, LoopbackServer& server) {
    ReceivedRequest request;
    std::string header;
    if (!server.readExactly(fd, header, 10)) return request;
    if (header.substr(0, 4) != std::string("\x66\xF6\x01\xAD", 4)) return request;
    request.payloadLength = readLe32(header, 4);
    if (request.payloadLength > 65536) return request;
    std::string payload;
    if (!server.readExactly(fd, payload, request.payloadLength)) return request;
    if (sum8(payload) != static_cast<std::uint8_t>(header[9]) || payload.empty()) return request;
    request.type = static_cast<unsigned char>(payload[0]);
    std::size_t at = 1;
    auto text = [&](std::string& out) {
        if (at + 2 > payload.size()) return false;
        const std::size_t n = static_cast<unsigned char>(payload[at]) | static_cast<unsigned char>(payload[at + 1])
                                                                            << 8;
        if (at + 2 + n > payload.size()) return false;
        out = payload.substr(at + 2, n);
        at += 2 + n;
        return true;
    };
    if (!text(request.account)) return request;
    if (request.type == 1) {
        if (at + 4 > payload.size()) return request;
        const std::uint32_t count = readLe32(payload, at);
        at += 4;
        for (std::uint32_t i = 0; i < count; ++i) {
            std::string name;
            if (!text(name)) return request;
            request.names.push_back(name);
        }
    }
    request.ok = true;
    return request;
}

}  // namespace altivue::test
