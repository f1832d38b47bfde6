#pragma once
// Thin wrappers over BSD sockets: IPv4 and IPv6, stream (TCP) and datagram (UDP). Every operation returns
// the system call's own result (a descriptor, 0, -1, a byte count); nothing is thrown or logged here.
// Addresses travel as text: dotted decimal for IPv4, colon-separated hexadecimal groups for IPv6.
//
// Ownership: the creation functions and accept hand out heap objects that the caller owns. Deleting a
// socket object does not close its descriptor; closeAndDelete closes and deletes. SocketPtr does that on
// scope exit for holders that keep a socket as a member.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <sys/socket.h>

namespace altivue {

using Ipv6Bytes = std::array<std::uint8_t, 16>;

class Socket {
public:
    virtual ~Socket() = default;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    virtual int getFd() const;
    // Replaces the descriptor; the old one is not closed.
    virtual void setFd(int fd);
    // Creates a stream socket of the family; returns the descriptor or -1.
    virtual int openTcp();
    // Creates a datagram socket of the family. IPv4: flag sets SO_BROADCAST. IPv6: flag joins "FF02::1";
    // the multicast hop limit is set to 63 either way. Callers test getFd.
    virtual int openUdp(bool flag);
    // Binds to the wildcard address of the family with the port.
    virtual int bind(int port);
    virtual int listen(int backlog);
    // Waits up to timeoutMs for a connection (a value with the sign bit set: no wait) and accepts it.
    // Returns a new stream socket of the same family, or null.
    virtual Socket* accept(std::uint32_t timeoutMs);
    // Connects to a numeric address. A text that is no address of the family gives -1 (errno EINVAL)
    // without trying to connect.
    virtual int connect(const std::string& address, int port);
    virtual int updateLocalAddress();
    virtual int updatePeerAddress();
    // Stream: send on the connection, never raising SIGPIPE. Datagram: sendto the destination.
    virtual std::int64_t send(const void* data, int length);
    // Bit 0 of flags peeks. Stream: recv, blocking as the descriptor is. Datagram: never waits (-1 when
    // nothing is queued) and remembers the sender.
    virtual std::int64_t receive(void* buffer, int capacity, int flags = 0);
    // Datagram only: receives as receive does and sets ageSeconds to the time since the system took the
    // datagram in (0 when it gave no time). The first call asks the system to stamp arrivals.
    std::int64_t receiveStamped(void* buffer, int capacity, double& ageSeconds);
    // Stream: the connected peer ("-1" / -1 when unknown). Datagram: the sender of the last datagram.
    virtual std::string getPeerAddress();
    virtual int getPeerPort();
    // Datagram only: the address every later send goes to. Returns false and keeps the old destination
    // when the text is no address of the family (so a mistyped address is never sent to). On a stream
    // socket it changes nothing, writes "Override" to standard output and returns false.
    virtual bool setDestination(const std::string& address, int port);

    void setBufferSizes(int receiveBytes, int sendBytes);
    // Bytes waiting to be read, or -1.
    int getBytesAvailable();
    int setBlocking(bool blocking);
    // 0 when connected within the time-out, otherwise -1 or the connection's pending error number.
    // The socket is blocking again afterwards.
    int connectWithTimeout(const std::string& address, int port, std::int64_t seconds, int microseconds);
    // Shuts the descriptor down both ways, closes it, deletes this object; returns the close result.
    int closeAndDelete();

    int getFamily() const { return family; }
    bool isDatagram() const { return datagram; }

    std::string peerAddressText;
    int peerPort = 0;
    std::string localAddressText;
    int localPort = 0;

protected:
    Socket(int family, bool datagram);

    const int family;
    const bool datagram;
    socklen_t addressLength;
    sockaddr_storage destination{};
    int fd = -1;
    sockaddr_storage peerAddress{};
    sockaddr_storage localAddress{};
    sockaddr_storage senderAddress{};  // datagram sockets: sender of the last datagram received
    bool stampsArrivals = false;

private:
    // Fills a socket address of this socket's family from text and port; false when the text is none.
    bool makeAddress(const std::string& text, int port, sockaddr_storage& out) const;
    virtual int setDatagramOptions(bool flag) = 0;
    virtual Socket* newStreamSocket() const = 0;
};

struct SocketCloser {
    void operator()(Socket* s) const {
        if (s) s->closeAndDelete();
    }
};
using SocketPtr = std::unique_ptr<Socket, SocketCloser>;

class Ipv4Socket : public Socket {
public:
    // A TCP socket; null when no descriptor could be had.
    static Ipv4Socket* create();

protected:
    explicit Ipv4Socket(bool datagram = false);

private:
    int setDatagramOptions(bool broadcast) override;
    Socket* newStreamSocket() const override;
};

class Ipv4UDPSocket : public Ipv4Socket {
public:
    // A UDP socket, allowed to broadcast when asked; null when no descriptor could be had.
    static Ipv4UDPSocket* create(bool broadcast);

private:
    Ipv4UDPSocket() : Ipv4Socket(true) {}
};

class Ipv6Socket : public Socket {
public:
    // A TCP socket; dualStack also accepts IPv4-mapped peers (IPV6_V6ONLY 0), else IPv6 only.
    static Ipv6Socket* create(bool dualStack);
    // Joins a multicast group given as text on the default interface; the result is ignored.
    void joinMulticastGroup(const std::string& group);

protected:
    explicit Ipv6Socket(bool datagram = false);

private:
    int setDatagramOptions(bool joinAllNodes) override;
    Socket* newStreamSocket() const override;
};

class Ipv6UDPSocket : public Ipv6Socket {
public:
    // A UDP socket with hop limit 63; multicast also joins the all-nodes group "FF02::1".
    static Ipv6UDPSocket* create(bool multicast);

private:
    Ipv6UDPSocket() : Ipv6Socket(true) {}
};

struct ResolvedAddress {
    std::string address;  // numeric, as the system prints it
    bool isIpv6 = false;
};

// Every address the system resolver gives for a name, in its order (repeats kept); empty on failure.
std::vector<ResolvedAddress> resolveHost(const std::string& name);
// Tries each address in turn with the time-out; the first connected stream socket, or null.
Socket* connectToFirstAddress(const std::vector<ResolvedAddress>& addresses, int port, std::int64_t seconds,
                              int microseconds);

// The four bytes of a network-order address as "%d.%d.%d.%d".
std::string ipv4ToText(std::uint32_t networkOrderAddress);
// True when text is an IPv4 address (the classic forms: dotted decimal, also with fewer parts, octal or
// hexadecimal); the address is stored in network order. "255.255.255.255" is an address; "xyz" is none.
bool parseIpv4Text(const std::string& text, std::uint32_t& networkOrderAddress);
// Eight groups of four upper-case hexadecimal digits joined by ":", nothing shortened.
std::string ipv6ToText(const Ipv6Bytes& bytes);
// Reads groups of hexadecimal digits separated by ":" with at most one "::" (no embedded IPv4 part, no
// zone). Lenient: a malformed text still gives 16 bytes, touching nothing outside the text.
Ipv6Bytes parseIpv6Text(const std::string& text);
// True when text is a well-formed address for parseIpv6Text: one to eight groups of one to four
// hexadecimal digits, exactly eight without "::", at most seven with one "::".
bool isIpv6Text(const std::string& text);

}  // namespace altivue
