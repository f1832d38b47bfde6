#pragma once
// A second instance on the other end of the wire, written from the packet's byte layout alone: it packs and
// unpacks "SDat" packets and flight simulator records by hand and talks through plain BSD sockets, so it
// shares no code with the sensors and forwarders under test.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "RecordBytes.h"

namespace altivue::test {

// ---- "SDat" packets by hand ----

inline std::uint8_t sdatChecksum(const Bytes& packet) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < packet.size(); ++i) {
        if (i != 12) sum += packet[i];
    }
    return std::uint8_t(sum & 0xff);
}

// Magic, type, payload size, checksum, warning level, sequence, payload.
inline Bytes sdatPacket(std::int32_t type, const Bytes& payload, std::int8_t level, std::uint8_t sequence) {
    Bytes packet = concat({{'S', 'D', 'a', 't'},
                           le32(std::uint32_t(type)),
                           le32(std::uint32_t(payload.size())),
                           {0, std::uint8_t(level), sequence},
                           payload});
    packet[12] = sdatChecksum(packet);
    return packet;
}

// The payload of every record that holds one double and a time stamp.
inline Bytes valuePayload(double value, std::int32_t timeStamp) {
    return concat({leF64(value), le32(std::uint32_t(timeStamp))});
}

struct PeerPacket {
    std::int32_t type = 0;
    std::uint8_t checksum = 0;
    std::int8_t level = 0;
    std::uint8_t sequence = 0;
    Bytes payload;
    bool checksumOk = false;
};

inline std::int32_t readLeS32(const Bytes& b, std::size_t at) {
    return std::int32_t(readLe32(b, at));
}

// Splits a datagram into the packets that fill it back to back; false when anything else is in it.
inline bool parseSdatDatagram(const Bytes& datagram, std::vector<PeerPacket>& packets) {
    std::size_t at = 0;
    while (at < datagram.size()) {
        if (datagram.size() - at < 15 || std::memcmp(&datagram[at], "SDat", 4) != 0) return false;
        const std::int32_t n = readLeS32(datagram, at + 8);
        if (n < 0 || datagram.size() - at - 15 < std::size_t(n)) return false;
        PeerPacket p;
        p.type = readLeS32(datagram, at + 4);
        p.checksum = datagram[at + 12];
        p.level = std::int8_t(datagram[at + 13]);
        p.sequence = datagram[at + 14];
        p.payload.assign(datagram.begin() + long(at + 15), datagram.begin() + long(at + 15 + std::size_t(n)));
        p.checksumOk =
            sdatChecksum(Bytes(datagram.begin() + long(at), datagram.begin() + long(at + 15 + n))) == p.checksum;
        packets.push_back(p);
        at += 15 + std::size_t(n);
    }
    return true;
}

// ---- flight simulator records by hand: 168 bytes, big-endian ----

inline Bytes beF64(double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    Bytes out;
    for (int i = 7; i >= 0; --i) out.push_back(std::uint8_t(bits >> (8 * i)));
    return out;
}

inline Bytes beS32(std::int32_t v) {
    const auto u = std::uint32_t(v);
    return {std::uint8_t(u >> 24), std::uint8_t(u >> 16), std::uint8_t(u >> 8), std::uint8_t(u)};
}

struct SimulatorState {
    double pitch = 0, heading = 0, roll = 0;  // radians
    double longitudinal = 0, lateral = 0, vertical = 0;
    double track = 0, groundSpeed = 0, altitude = 0, latitude = 0, longitude = 0, verticalSpeed = 0;
    double temperature = 0;
    std::int32_t hour = 0, minute = 0, second = 0, day = 0, month = 0, year = 0;
    double pressure = 0, airSpeed = 0;
};

inline Bytes simulatorRecord(const SimulatorState& s) {
    return concat({beF64(s.pitch),    beF64(s.heading),   beF64(s.roll),          beF64(11.0),
                   beF64(12.0),       beF64(13.0),        beF64(s.longitudinal),  beF64(s.lateral),
                   beF64(s.vertical), beF64(s.track),     beF64(s.groundSpeed),   beF64(s.altitude),
                   beF64(s.latitude), beF64(s.longitude), beF64(s.verticalSpeed), beF64(s.temperature),
                   beS32(s.hour),     beS32(s.minute),    beS32(s.second),        beS32(s.day),
                   beS32(s.month),    beS32(s.year),      beF64(s.pressure),      beF64(s.airSpeed)});
}

// ---- the wire ----

// A UDP socket on the loopback address of one family, bound to a port of the system's choice.
class UdpPeer {
public:
    explicit UdpPeer(bool ipv6 = false) : ipv6_(ipv6) {
        fd_ = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_DGRAM, 0);
        sockaddr_storage address = loopback(0);
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length()) == 0) {
            socklen_t size = sizeof address;
            if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
                port_ = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6&>(address).sin6_port
                                   : reinterpret_cast<sockaddr_in&>(address).sin_port);
            }
        }
    }
    ~UdpPeer() {
        if (fd_ >= 0) ::close(fd_);
    }
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;

    int port() const { return port_; }

    bool sendTo(int port, const Bytes& datagram) const {
        sockaddr_storage address = loopback(port);
        return ::sendto(fd_, datagram.data(), datagram.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&address),
                        length()) == ssize_t(datagram.size());
    }

    // The next datagram, waiting at most timeoutMs.
    std::optional<Bytes> receive(int timeoutMs = 1000) const {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) != 1) return std::nullopt;
        Bytes datagram(65536);
        const ssize_t n = ::recv(fd_, datagram.data(), datagram.size(), MSG_DONTWAIT);
        if (n < 0) return std::nullopt;
        datagram.resize(std::size_t(n));
        return datagram;
    }

    // Every datagram that arrives until none has come for quietMs.
    std::vector<Bytes> receiveAll(int quietMs = 100) const {
        std::vector<Bytes> all;
        while (auto d = receive(quietMs)) all.push_back(*d);
        return all;
    }

private:
    sockaddr_storage loopback(int port) const {
        sockaddr_storage address{};
        if (ipv6_) {
            auto& a = reinterpret_cast<sockaddr_in6&>(address);
            a.sin6_family = AF_INET6;
            a.sin6_addr = in6addr_loopback;
            a.sin6_port = htons(std::uint16_t(port));
        } else {
            auto& a = reinterpret_cast<sockaddr_in&>(address);
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(std::uint16_t(port));
        }
        return address;
    }
    socklen_t length() const { return ipv6_ ? sizeof(sockaddr_in6) : sizeof(sockaddr_in); }

    bool ipv6_;
    int fd_ = -1;
    int port_ = 0;
};

// Calls update until it reports new data, at most about a second of real time (the clock the code under test
// reads may be a manual one, so this waits on the steady clock).
template <class Sensor>
bool updateUntilNewData(Sensor& sensor, int attempts = 1000) {
    for (int i = 0; i < attempts; ++i) {
        if (sensor.update()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

}  // namespace altivue::test
