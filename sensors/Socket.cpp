/*
 * Runs TCP and UDP sockets over IPv4 and IPv6 behind one base class, together with the text
 * parsing and name lookup that feed it. The base class holds the descriptor and the addresses and
 * does the system calls, while the subclasses choose the family, the datagram options and the kind
 * of socket an accepted connection gets. Address text is parsed into the stored destination, which
 * bind, connect and datagram sends then pass to the system. A creation function opens the
 * descriptor first and hands the object out only if that worked. connectToFirstAddress strings the
 * parts together: it takes the addresses resolveHost found and makes a fresh socket for each
 * attempt.
 */
#include "sensors/Socket.h"
#include "core/Logger.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace altivue {
namespace {

constexpr int kMulticastHops = 63;
constexpr const char* kAllNodesGroup = "FF02::1";

// Waits until fd is ready for the events or the time-out passes; ppoll rather than select, so a
// descriptor number above FD_SETSIZE cannot overrun a descriptor set. Returns ppoll's result.
int waitFor(int fd, short events, std::int64_t seconds, long nanoseconds) {
    // The result is 1 when the descriptor is ready, 0 on time-out and -1 on failure, which
    // includes a signal interrupting the wait. Callers compare with 1, so a time-out and a failure
    // look the same to them. An error or hang-up on the descriptor also counts as ready.
    pollfd p{fd, events, 0};
    timespec ts{static_cast<time_t>(seconds), nanoseconds};
    return ::ppoll(&p, 1, &ts, nullptr);
}

// Copies the bytes into a properly typed local, since reading a sockaddr_storage through a pointer
// to another structure type would break the aliasing rules.
sockaddr_in asIpv4(const sockaddr_storage& s) {
    sockaddr_in a{};
    std::memcpy(&a, &s, sizeof a);
    return a;
}

sockaddr_in6 asIpv6(const sockaddr_storage& s) {
    sockaddr_in6 a{};
    std::memcpy(&a, &s, sizeof a);
    return a;
}

std::string addressText(int family, const sockaddr_storage& s) {
    if (family == AF_INET) return ipv4ToText(asIpv4(s).sin_addr.s_addr);
    Ipv6Bytes bytes{};
    const sockaddr_in6 a = asIpv6(s);
    std::memcpy(bytes.data(), &a.sin6_addr, bytes.size());
    return ipv6ToText(bytes);
}

int addressPort(int family, const sockaddr_storage& s) {
    return ntohs(family == AF_INET ? asIpv4(s).sin_port : asIpv6(s).sin6_port);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Value of up to two hexadecimal characters; any other character makes the byte 0.
std::uint8_t hexByte(const char* p, std::size_t n) {
    int v = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const int d = hexDigit(p[i]);
        if (d < 0) return 0;
        v = v * 16 + d;
    }
    return static_cast<std::uint8_t>(v);
}

// Writes one group into bytes 2 * pair and 2 * pair + 1. The low byte comes from the last two
// characters and the high byte from what precedes them: "ABC" gives 0x0A and 0xBC, "1" gives 0 and
// 1. A group longer than four characters uses its first two and last two, so "12345" gives 0x12
// and 0x45. The caller keeps pair within 0 to 7.
void storeGroup(const std::string& text, std::size_t begin, std::size_t end, Ipv6Bytes& out, int pair) {
    const char* g = text.data() + begin;
    const std::size_t len = end - begin;
    const std::size_t lowLen = len < 2 ? len : 2;
    const std::size_t highLen = len <= 2 ? 0 : (len == 3 ? 1 : 2);
    out[2 * pair] = hexByte(g, highLen);
    out[2 * pair + 1] = hexByte(g + len - lowLen, lowLen);
}

// Counts the groups of a run without "::"; -1 when a group is empty, too long or not hexadecimal.
int countGroups(const std::string& run) {
    // An empty run is valid and counts as zero groups, because isIpv6Text passes one for the
    // missing side of "::1" or "1::".
    if (run.empty()) return 0;
    int groups = 0;
    std::size_t begin = 0;
    while (true) {
        std::size_t end = run.find(':', begin);
        if (end == std::string::npos) end = run.size();
        const std::size_t len = end - begin;
        // A colon at either end of the run leaves an empty group here, so "1:" gives -1 just as
        // ":1" does.
        if (len == 0 || len > 4) return -1;
        for (std::size_t i = begin; i < end; ++i)
            if (hexDigit(run[i]) < 0) return -1;
        ++groups;
        if (end == run.size()) return groups;
        begin = end + 1;
    }
}

// A creation function's result: the socket when it got a descriptor, else nothing (and nothing open).
template <class T>
T* keepIfOpen(T* s) {
    // With no descriptor there is nothing to close, so a plain delete is enough and closeAndDelete
    // is not needed.
    if (s->getFd() != -1) return s;
    delete s;
    return nullptr;
}

}  // namespace

// ---- Socket ----

Socket::Socket(int family, bool datagram)
    : family(family),
      datagram(datagram),
      addressLength(family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6)) {}

int Socket::getFd() const {
    return fd;
}

void Socket::setFd(int newFd) {
    fd = newFd;
}

int Socket::openTcp() {
    // SOCK_CLOEXEC sets the close-on-exec flag in the same call, so a program started by another
    // thread cannot inherit the descriptor in between.
    fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    destination.ss_family = static_cast<sa_family_t>(family);
    return fd;
}

int Socket::openUdp(bool flag) {
    fd = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    destination.ss_family = static_cast<sa_family_t>(family);
    if (fd < 0) return fd;
    // The value passed back is that of the option step, which may be a descriptor, 0 or -1. It
    // does not tell whether the socket is open; fd does.
    return setDatagramOptions(flag);
}

// The result is built in a local and copied out at the end, so a failed parse leaves out as it
// was. setDestination relies on this to keep its old destination. The port is cut to 16 bits:
// 65616 becomes 80.
bool Socket::makeAddress(const std::string& text, int port, sockaddr_storage& out) const {
    sockaddr_storage s{};
    if (family == AF_INET) {
        sockaddr_in a{};
        if (!parseIpv4Text(text, a.sin_addr.s_addr)) return false;
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        std::memcpy(&s, &a, sizeof a);
    } else {
        if (!isIpv6Text(text)) return false;
        sockaddr_in6 a{};
        const Ipv6Bytes bytes = parseIpv6Text(text);
        std::memcpy(&a.sin6_addr, bytes.data(), bytes.size());
        a.sin6_family = AF_INET6;
        a.sin6_port = htons(static_cast<std::uint16_t>(port));
        std::memcpy(&s, &a, sizeof a);
    }
    out = s;
    return true;
}

// The wildcard address overwrites destination, so on a datagram socket setDestination has to come
// after bind.
int Socket::bind(int port) {
    // The wildcard address of both families is all zero bytes.
    makeAddress(family == AF_INET ? "0.0.0.0" : "::", port, destination);
    return ::bind(fd, reinterpret_cast<const sockaddr*>(&destination), addressLength);
}

int Socket::listen(int backlog) {
    return ::listen(fd, backlog);
}

Socket* Socket::accept(std::uint32_t timeoutMs) {
    const std::uint32_t wait = (timeoutMs & 0x80000000u) ? 0 : timeoutMs;
    // The time-out is split into whole seconds and nanoseconds: 1500 ms becomes 1 s and 500000000
    // ns.
    if (waitFor(fd, POLLIN, wait / 1000, static_cast<long>(wait % 1000) * 1000000L) != 1) return nullptr;
    const int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return nullptr;
    // The new object starts without a descriptor and takes over the accepted one; from then on the
    // caller must close it through that object.
    Socket* s = newStreamSocket();
    s->fd = client;
    return s;
}

int Socket::connect(const std::string& address, int port) {
    if (!makeAddress(address, port, destination)) {
        errno = EINVAL;
        return -1;
    }
    return ::connect(fd, reinterpret_cast<const sockaddr*>(&destination), addressLength);
}

int Socket::updateLocalAddress() {
    socklen_t len = sizeof localAddress;
    const int r = ::getsockname(fd, reinterpret_cast<sockaddr*>(&localAddress), &len);
    // On failure the text and port fields keep the values of the last successful call.
    if (r == -1) return r;
    localAddressText = addressText(family, localAddress);
    localPort = addressPort(family, localAddress);
    return r;
}

int Socket::updatePeerAddress() {
    socklen_t len = sizeof peerAddress;
    const int r = ::getpeername(fd, reinterpret_cast<sockaddr*>(&peerAddress), &len);
    if (r == -1) return r;
    peerAddressText = addressText(family, peerAddress);
    peerPort = addressPort(family, peerAddress);
    return r;
}

std::int64_t Socket::send(const void* data, int length) {
    // A negative length would turn into a huge size once converted to size_t.
    if (length < 0) return -1;
    // The count returned can be smaller than length on a stream, so a caller that needs everything
    // sent has to loop.
    if (!datagram) return ::send(fd, data, static_cast<std::size_t>(length), MSG_NOSIGNAL);
    return ::sendto(fd, data, static_cast<std::size_t>(length), MSG_NOSIGNAL,
                    reinterpret_cast<const sockaddr*>(&destination), addressLength);
}

std::int64_t Socket::receive(void* buffer, int capacity, int flags) {
    if (capacity < 0) return -1;
    const int peek = (flags & 1) ? MSG_PEEK : 0;
    // A result of 0 for a non-zero capacity means that the peer has ended its side of the stream.
    if (!datagram) return ::recv(fd, buffer, static_cast<std::size_t>(capacity), peek);
    socklen_t len = sizeof senderAddress;
    return ::recvfrom(fd, buffer, static_cast<std::size_t>(capacity), peek | MSG_DONTWAIT,
                      reinterpret_cast<sockaddr*>(&senderAddress), &len);
}

std::int64_t Socket::receiveStamped(void* buffer, int capacity, double& ageSeconds) {
    ageSeconds = 0.0;
    if (!datagram || capacity < 0) return -1;
    // The option is requested until the system accepts it once, then the flag saves the extra
    // call.
    if (!stampsArrivals) {
        const int on = 1;
        stampsArrivals = ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) == 0;
    }
    iovec part{buffer, static_cast<std::size_t>(capacity)};
    // Room for exactly one timestamp message. The alignment is needed because the CMSG macros read
    // cmsghdr structures straight out of this buffer.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    msghdr message{};
    message.msg_name = &senderAddress;
    message.msg_namelen = sizeof senderAddress;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(fd, &message, MSG_DONTWAIT);
    if (n < 0) return n;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS) continue;
        timespec arrival{};
        std::memcpy(&arrival, CMSG_DATA(c), sizeof arrival);
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        // The nanosecond difference may be negative and still gives the right sum: 12 s 100000000
        // ns minus 11 s 900000000 ns is 1 - 0.8 = 0.2 s. The clock is CLOCK_REALTIME because the
        // system's stamps use it too.
        const double age =
            static_cast<double>(now.tv_sec - arrival.tv_sec) + static_cast<double>(now.tv_nsec - arrival.tv_nsec) / 1e9;
        // A stamp from the future or from long ago (the clock was set) tells nothing.
        if (age >= 0.0 && age < 10.0) ageSeconds = age;
    }
    return n;
}

std::string Socket::getPeerAddress() {
    // Before the first datagram has arrived, senderAddress is all zero, so the sender reads as the
    // zero address with port 0. A stream socket asks the system anew on each call.
    if (datagram) return addressText(family, senderAddress);
    if (updatePeerAddress() == -1) return "-1";
    return peerAddressText;
}

int Socket::getPeerPort() {
    if (datagram) return addressPort(family, senderAddress);
    if (updatePeerAddress() == -1) return -1;
    return peerPort;
}

bool Socket::setDestination(const std::string& address, int port) {
    if (!datagram) {
        logMessage("Error: a destination for a stream socket.\n");
        return false;
    }
    return makeAddress(address, port, destination);
}

void Socket::setBufferSizes(int receiveBytes, int sendBytes) {
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBytes, sizeof receiveBytes);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBytes, sizeof sendBytes);
}

int Socket::getBytesAvailable() {
    int n = 0;
    if (::ioctl(fd, FIONREAD, &n) == -1) return -1;
    return n;
}

int Socket::setBlocking(bool blocking) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags == -1) return -1;
    // Changes the one flag and writes the others back as they were read.
    return ::fcntl(fd, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK));
}

int Socket::connectWithTimeout(const std::string& address, int port, std::int64_t seconds, int microseconds) {
    // A blocking connect would wait for as long as the system likes. In non-blocking mode it
    // returns at once, usually with EINPROGRESS, and the wait below sets the limit.
    setBlocking(false);
    int result = -1;
    if (connect(address, port) == 0) {
        result = 0;
    } else if (errno == EINPROGRESS) {
        // A negative part turns the whole time-out into a single check without waiting.
        if (seconds < 0 || microseconds < 0) seconds = microseconds = 0;
        // Microseconds beyond a full second are carried over, as ppoll rejects a nanosecond part
        // of a second or more: 1 s and 2500000 us become 3 s and 500000000 ns.
        const std::int64_t s = seconds + microseconds / 1000000;
        const long ns = static_cast<long>(microseconds % 1000000) * 1000L;
        // Writable means only that the attempt has ended, well or badly. SO_ERROR tells which: 0
        // for connected, otherwise an error number such as ECONNREFUSED. On a time-out result
        // stays -1.
        if (waitFor(fd, POLLOUT, s, ns) == 1) {
            int error = 0;
            socklen_t len = sizeof error;
            result = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 ? error : -1;
        }
    }
    setBlocking(true);
    return result;
}

int Socket::closeAndDelete() {
    ::shutdown(fd, SHUT_RDWR);
    // The result is saved before the object goes. The object must have been created with new, and
    // no pointer to it may be used after this call.
    const int r = ::close(fd);
    delete this;
    return r;
}

// ---- IPv4 ----

Ipv4Socket::Ipv4Socket(bool datagram) : Socket(AF_INET, datagram) {}

Ipv4Socket* Ipv4Socket::create() {
    auto* s = new Ipv4Socket();
    s->openTcp();
    return keepIfOpen(s);
}

int Ipv4Socket::setDatagramOptions(bool broadcast) {
    // Without SO_BROADCAST the system refuses to send to a broadcast address.
    if (!broadcast) return fd;
    const int one = 1;
    return ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
}

Socket* Ipv4Socket::newStreamSocket() const {
    return new Ipv4Socket();
}

Ipv4UDPSocket* Ipv4UDPSocket::create(bool broadcast) {
    auto* s = new Ipv4UDPSocket();
    s->openUdp(broadcast);
    return keepIfOpen(s);
}

// ---- IPv6 ----

Ipv6Socket::Ipv6Socket(bool datagram) : Socket(AF_INET6, datagram) {}

Ipv6Socket* Ipv6Socket::create(bool dualStack) {
    auto* s = new Ipv6Socket();
    const int v6only = dualStack ? 0 : 1;
    // The option has to be set before the socket is bound, so it is done right after opening. It
    // is written both ways because the system's default can be configured.
    if (s->openTcp() != -1) ::setsockopt(s->fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, sizeof v6only);
    return keepIfOpen(s);
}

void Ipv6Socket::joinMulticastGroup(const std::string& group) {
    ipv6_mreq request{};
    // The parser is lenient, so a malformed group text still produces some address to ask for.
    const Ipv6Bytes bytes = parseIpv6Text(group);
    std::memcpy(&request.ipv6mr_multiaddr, bytes.data(), bytes.size());
    request.ipv6mr_interface = 0;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_JOIN_GROUP, &request, sizeof request);
}

int Ipv6Socket::setDatagramOptions(bool joinAllNodes) {
    if (joinAllNodes) joinMulticastGroup(kAllNodesGroup);
    const int hops = kMulticastHops;
    return ::setsockopt(fd, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, &hops, sizeof hops);
}

Socket* Ipv6Socket::newStreamSocket() const {
    return new Ipv6Socket();
}

Ipv6UDPSocket* Ipv6UDPSocket::create(bool multicast) {
    auto* s = new Ipv6UDPSocket();
    s->openUdp(multicast);
    return keepIfOpen(s);
}

// ---- Free functions ----

std::vector<ResolvedAddress> resolveHost(const std::string& name) {
    std::vector<ResolvedAddress> list;
    addrinfo* results = nullptr;
    // Without hints the resolver usually lists an address once per socket type, which is where
    // repeats come from.
    if (::getaddrinfo(name.c_str(), nullptr, nullptr, &results) != 0) return list;
    for (const addrinfo* e = results; e; e = e->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        const bool v6 = e->ai_family == AF_INET6;
        const void* address = v6 ? static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(e->ai_addr)->sin6_addr)
                                 : static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(e->ai_addr)->sin_addr);
        if (e->ai_family != AF_INET && !v6) continue;
        if (!::inet_ntop(e->ai_family, address, text, sizeof text)) continue;
        list.push_back({text, v6});
    }
    ::freeaddrinfo(results);
    return list;
}

Socket* connectToFirstAddress(const std::vector<ResolvedAddress>& addresses, int port, std::int64_t seconds,
                              int microseconds) {
    for (const ResolvedAddress& entry : addresses) {
        // Each address gets a new socket of its own family, since a socket whose connect failed or
        // timed out is not fit for another try. The time-out applies per address: three silent
        // ones at 2 s each take about 6 s.
        Socket* s =
            entry.isIpv6 ? static_cast<Socket*>(Ipv6Socket::create(false)) : static_cast<Socket*>(Ipv4Socket::create());
        if (!s) continue;
        // Ownership passes to the caller here; the sockets of failed attempts are closed below.
        if (s->connectWithTimeout(entry.address, port, seconds, microseconds) == 0) return s;
        s->closeAndDelete();
    }
    return nullptr;
}

std::string ipv4ToText(std::uint32_t networkOrderAddress) {
    std::uint8_t b[4];
    std::memcpy(b, &networkOrderAddress, 4);
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    return text;
}

bool parseIpv4Text(const std::string& text, std::uint32_t& networkOrderAddress) {
    // inet_aton takes text after a blank as a comment; an address field holds the address alone.
    if (text.empty() || text.find_first_of(" \t\r\n\v\f") != std::string::npos) return false;
    in_addr a{};
    // The success flag is separate from the address, so all-ones stays usable as a value. Short
    // forms are filled in: "10.1" gives 10.0.0.1. The output is written only on success.
    if (::inet_aton(text.c_str(), &a) == 0) return false;
    networkOrderAddress = a.s_addr;
    return true;
}

std::string ipv6ToText(const Ipv6Bytes& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    // 32 digits and 7 colons.
    text.reserve(39);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0 && i % 2 == 0) text += ':';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// Fills the pairs from both ends, and pairs neither pass reaches stay zero. For "FE80::1" the
// forward pass stores FE80 in pair 0 and stops at the empty group; the backward pass stores 1 in
// pair 7 and stops at the same gap.
Ipv6Bytes parseIpv6Text(const std::string& text) {
    Ipv6Bytes out{};
    const std::size_t n = text.size();
    // Forward pass: groups fill pairs from the front until the text ends or a group is empty ("::").
    std::size_t pos = 0;
    int front = 0;
    bool metEmpty = false;
    while (front < 8) {
        bool skipped = false;
        if (pos < n && text[pos] == ':') {
            ++pos;
            skipped = true;
        }
        if (pos >= n) {
            metEmpty = skipped;  // a colon at the end is an empty group
            break;
        }
        std::size_t end = text.find(':', pos);
        if (end == std::string::npos) end = n;
        if (end == pos) {
            metEmpty = true;
            break;
        }
        storeGroup(text, pos, end, out, front++);
        pos = end;
    }
    // Without an empty group the text has no gap to fill from behind, so a short text such as
    // "1:2" leaves its remaining pairs zero.
    if (!metEmpty) return out;
    // Backward pass: groups fill pairs from the back until the "::" or the pairs the forward pass filled.
    std::size_t end = n;
    // Stopping at front keeps the backward pass from overwriting pairs the forward pass has
    // filled.
    for (int back = 7; back >= front; --back) {
        // At end 0, end - 1 would wrap round to the largest size; begin then becomes 0 as well and
        // the loop ends.
        const std::size_t colon = end == 0 ? std::string::npos : text.rfind(':', end - 1);
        const std::size_t begin = colon == std::string::npos ? 0 : colon + 1;
        if (begin == end) break;
        storeGroup(text, begin, end, out, back);
        if (begin == 0) break;
        end = begin - 1;
    }
    return out;
}

bool isIpv6Text(const std::string& text) {
    const std::size_t gap = text.find("::");
    if (gap == std::string::npos) return countGroups(text) == 8;
    // Searching from gap + 1 lets the two matches overlap, so ":::" is refused along with a second
    // "::" further on.
    if (text.find("::", gap + 1) != std::string::npos) return false;
    const int head = countGroups(text.substr(0, gap));
    const int tail = countGroups(text.substr(gap + 2));
    // The "::" has to stand for at least one group, hence at most 7 written ones. "::" alone
    // passes with 0 + 0.
    return head >= 0 && tail >= 0 && head + tail <= 7;
}

}  // namespace altivue
