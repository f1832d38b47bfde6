/*
 * Checks the socket classes, the address text conversions and the resolving of numeric host names
 * against the system's own network stack, for the most part over loopback. The SocketFamily tests
 * run once for IPv4 and once for IPv6, taking their socket factories and address texts from
 * kFamilies. Receiving sockets are bound to a port the system picks, boundPort reads that port
 * back, and the sender is pointed at it. Because receive returns at once on an empty queue,
 * waitForBytes bridges the short delay before data arrives. Broadcast and multicast run in a
 * private network namespace and are skipped where none can be made.
 */
#include "core/Logger.h"
#include "sensors/Socket.h"
#include "tests/support/TestFiles.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <unistd.h>

#include <sched.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "PrivateNetwork.h"

using namespace altivue;
using altivue::test::runInPrivateNetwork;

namespace {

using SteadyClock = std::chrono::steady_clock;

// Uses the steady clock, so a change of the system time during a test cannot distort the result;
// fractions of a millisecond are dropped.
long elapsedMs(SteadyClock::time_point since) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - since).count());
}

// Waits (at most 1 s) until a datagram or bytes are queued on the socket.
bool waitForBytes(Socket& s) {
    // Polls the amount queued instead of calling receive, so the data stays in place for the
    // caller and a lost datagram ends in false rather than in a hang.
    for (int i = 0; i < 1000; ++i) {
        if (s.getBytesAvailable() > 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Serves as the reference that parseIpv6Text is compared with. inet_pton returns 1 for a valid
// text; for any other result the expectation is recorded as failed, but the calling test goes on.
Ipv6Bytes systemParse(const std::string& text) {
    Ipv6Bytes b{};
    EXPECT_EQ(inet_pton(AF_INET6, text.c_str(), b.data()), 1) << text;
    return b;
}

// Carries what differs between the two address families. The factories return a raw pointer that
// the caller owns, so the tests put it into a SocketPtr or call closeAndDelete.
struct Family {
    const char* name;
    int family;
    Socket* (*makeUdp)();
    Socket* (*makeTcp)();
    const char* loopback;
    const char* loopbackPrinted;  // how the socket prints the loopback address
};

// The casts make each lambda return exactly Socket*, which its conversion to the plain function
// pointers of Family requires.
const Family kFamilies[] = {
    {"ipv4", AF_INET, [] { return static_cast<Socket*>(Ipv4UDPSocket::create(false)); },
     [] { return static_cast<Socket*>(Ipv4Socket::create()); }, "127.0.0.1", "127.0.0.1"},
    {"ipv6", AF_INET6, [] { return static_cast<Socket*>(Ipv6UDPSocket::create(false)); },
     [] { return static_cast<Socket*>(Ipv6Socket::create(false)); }, "::1", "0000:0000:0000:0000:0000:0000:0000:0001"},
};

// GoogleTest finds this overload through the namespace of Family and shows the name in failure
// messages; without it the parameter would be printed as raw bytes.
void PrintTo(const Family& f, std::ostream* os) {
    *os << f.name;
}

class SocketFamily : public ::testing::TestWithParam<Family> {};

// Binding to port 0 lets the system choose a free port, so tests do not collide over a fixed
// number. localPort is valid only after updateLocalAddress has read the choice back, hence the
// order.
int boundPort(Socket& s) {
    EXPECT_EQ(s.bind(0), 0);
    EXPECT_EQ(s.updateLocalAddress(), 0);
    return s.localPort;
}

}  // namespace

TEST(Ipv6Text, PrintsEightFullGroupsInUpperCase) {
    EXPECT_EQ(ipv6ToText(systemParse("::1")), "0000:0000:0000:0000:0000:0000:0000:0001");
    // Four groups are written in the input, so the double colon stands for four zero groups, and 9
    // is padded to 0009.
    EXPECT_EQ(ipv6ToText(systemParse("fe80::1:abcd:9")), "FE80:0000:0000:0000:0000:0001:ABCD:0009");
}

TEST(Ipv6Text, ParsesWellFormedTextsLikeTheSystem) {
    // The double colon appears at the start, in the middle, at the end, alone and not at all, and
    // both letter cases occur.
    const char* texts[] = {"FF02::1",
                           "::1",
                           "::",
                           "1:2:3:4:5:6:7:8",
                           "fe80::abcd:0:12",
                           "FE80::ABCD:0:12",
                           "2001:db8::",
                           "0000:0000:0000:0000:0000:0000:0000:0001",
                           "1::8",
                           "a:b::c:d"};
    for (const char* t : texts) {
        EXPECT_TRUE(isIpv6Text(t)) << t;
        EXPECT_EQ(parseIpv6Text(t), systemParse(t)) << t;
        // Printing and parsing again must give the same bytes, so the full form made by ipv6ToText
        // has to be valid input for parseIpv6Text.
        EXPECT_EQ(parseIpv6Text(ipv6ToText(systemParse(t))), systemParse(t)) << t;
    }
}

TEST(Ipv6Text, RefusesMalformedTextsWithoutTouchingOutsideTheBytes) {
    // Under the address sanitizer a read or write outside the text or the 16 bytes fails the test.
    const char* texts[] = {"",
                           ":",
                           "1:",
                           ":1",
                           "1::2::3",
                           ":::",
                           "1:2:3:4:5:6:7:8:9",
                           "1:2:3:4:5:6:7",
                           "12345::1",
                           "g::1",
                           "1:2:3:4:5:6:7::8",
                           "::1:2:3:4:5:6:7:8",
                           "127.0.0.1",
                           "1:2:3:4:5:6:7:8:",
                           "fe80::1%eth0"};
    for (const char* t : texts) {
        EXPECT_FALSE(isIpv6Text(t)) << t;
        // The result is ignored on purpose: the call is made so that the sanitizer can watch the
        // parser work on malformed text.
        parseIpv6Text(t);
    }
    // A non-hexadecimal character zeroes only the byte it belongs to.
    EXPECT_EQ(parseIpv6Text("1x34::"), (Ipv6Bytes{0x00, 0x34}));
}

TEST(Ipv4Text, ParsesAddressesAndRefusesOtherTexts) {
    struct Case {
        const char* text;
        bool ok;
        std::uint32_t hostOrder;
    };
    // 127.1 is a valid short form in which the last number fills the remaining three bytes, giving
    // 0x7f000001. Text after a space and a fifth number are both refused.
    const Case cases[] = {
        {"127.0.0.1", true, 0x7f000001},
        {"255.255.255.255", true, 0xffffffff},
        {"192.168.4.255", true, 0xc0a804ff},
        {"127.1", true, 0x7f000001},
        {"", false, 0},
        {"localhost", false, 0},
        {"300.1.1.1", false, 0},
        {"1.2.3.4 x", false, 0},
        {"1.2.3.4.5", false, 0},
    };
    for (const Case& c : cases) {
        std::uint32_t a = 12345;
        EXPECT_EQ(parseIpv4Text(c.text, a), c.ok) << c.text;
        if (c.ok) {
            // The parser delivers network byte order, so the value is converted before it is
            // compared with the readable host-order constant.
            EXPECT_EQ(ntohl(a), c.hostOrder) << c.text;
        }
    }
    EXPECT_EQ(ipv4ToText(htonl(0xc0a80102)), "192.168.1.2");
}

// Walks one datagram through peeking, a truncated read and an empty queue; the order of the
// receive calls matters because each step depends on what the one before left queued.
TEST_P(SocketFamily, UdpReceiveNeverWaitsAndPeekKeepsTheDatagram) {
    const Family& f = GetParam();
    SocketPtr receiver(f.makeUdp());
    SocketPtr sender(f.makeUdp());
    ASSERT_TRUE(receiver && sender);
    const int port = boundPort(*receiver);
    const int senderPort = boundPort(*sender);

    char buffer[64];
    const auto start = SteadyClock::now();
    // Nothing has been sent yet, so this must return -1 at once; the generous limit of 500 ms
    // tells that apart from a blocking call even on a slow machine.
    EXPECT_EQ(receiver->receive(buffer, sizeof buffer), -1);
    EXPECT_LT(elapsedMs(start), 500);

    ASSERT_TRUE(sender->setDestination(f.loopback, port));
    ASSERT_EQ(sender->send("SDat-1", 6), 6);
    ASSERT_TRUE(waitForBytes(*receiver));
    EXPECT_EQ(receiver->getBytesAvailable(), 6);
    // The third argument asks for a peek: the six bytes are reported but stay queued for the next
    // call.
    EXPECT_EQ(receiver->receive(buffer, sizeof buffer, 1), 6);
    EXPECT_EQ(receiver->receive(buffer, 4), 4);  // truncated to the capacity; the rest is gone
    EXPECT_EQ(std::string(buffer, 4), "SDat");
    EXPECT_EQ(receiver->getPeerAddress(), f.loopbackPrinted);
    EXPECT_EQ(receiver->getPeerPort(), senderPort);
    // Had the two bytes cut off above been kept, this would return 2 instead of -1.
    EXPECT_EQ(receiver->receive(buffer, sizeof buffer), -1);
}

TEST_P(SocketFamily, UdpDestinationThatIsNoAddressIsRefusedAndTheOldOneKept) {
    const Family& f = GetParam();
    SocketPtr receiver(f.makeUdp());
    SocketPtr sender(f.makeUdp());
    ASSERT_TRUE(receiver && sender);
    const int port = boundPort(*receiver);
    ASSERT_TRUE(sender->setDestination(f.loopback, port));
    // The bad addresses come with port + 1, so a refused call that still changed the port would
    // send the datagram below to the wrong place and the wait would fail.
    for (const char* bad : {"", "not an address", "myhost.local", "1:2:3:4:5:6:7:8:9", "1.2.3.4.5"})
        EXPECT_FALSE(sender->setDestination(bad, port + 1)) << bad;
    ASSERT_EQ(sender->send("x", 1), 1);
    EXPECT_TRUE(waitForBytes(*receiver));
}

// Follows a connection from listening through accept to a data exchange, checking the addresses
// and ports that each end reports for the other.
TEST_P(SocketFamily, TcpConnectAcceptAndExchange) {
    const Family& f = GetParam();
    SocketPtr listener(f.makeTcp());
    ASSERT_TRUE(listener);
    const int port = boundPort(*listener);
    ASSERT_EQ(listener->listen(4), 0);

    auto start = SteadyClock::now();
    EXPECT_EQ(listener->accept(0), nullptr);
    // Read as a plain unsigned number this would be a wait of many days, and with the sign bit
    // merely masked off a wait of 5 s; both would break the limit below.
    EXPECT_EQ(listener->accept(0x80000000u | 5000u), nullptr);  // sign bit: no wait
    EXPECT_LT(elapsedMs(start), 1000);
    start = SteadyClock::now();
    EXPECT_EQ(listener->accept(300), nullptr);
    // The 10 ms of slack below the requested 300 ms allow for timer rounding.
    EXPECT_GE(elapsedMs(start), 290);

    SocketPtr client(f.makeTcp());
    ASSERT_TRUE(client);
    // The connect completes before accept is called, because the system finishes the handshake for
    // a listening socket and queues the connection.
    ASSERT_EQ(client->connectWithTimeout(f.loopback, port, 1, 0), 0);
    SocketPtr server(listener->accept(1000));
    ASSERT_TRUE(server);
    EXPECT_EQ(server->getFamily(), f.family);
    EXPECT_FALSE(server->isDatagram());

    // The connection blocks again after the connect with time-out.
    EXPECT_EQ(fcntl(client->getFd(), F_GETFL) & O_NONBLOCK, 0);
    // The client was not bound by the test, so its port is chosen during the connect and has to be
    // read back before localPort can be compared.
    ASSERT_EQ(client->updateLocalAddress(), 0);
    EXPECT_EQ(server->getPeerAddress(), f.loopbackPrinted);
    EXPECT_EQ(server->getPeerPort(), client->localPort);
    EXPECT_EQ(client->getPeerPort(), port);

    ASSERT_EQ(client->send("hello", 5), 5);
    char buffer[16] = {};
    ASSERT_TRUE(waitForBytes(*server));
    EXPECT_EQ(server->getBytesAvailable(), 5);
    // A peek on a stream leaves the bytes in place as well, so the next call returns the same
    // five.
    EXPECT_EQ(server->receive(buffer, sizeof buffer, 1), 5);
    EXPECT_EQ(server->receive(buffer, sizeof buffer), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
}

TEST_P(SocketFamily, SendToClosedPeerFailsWithoutBrokenPipeSignal) {
    const Family& f = GetParam();
    SocketPtr listener(f.makeTcp());
    ASSERT_TRUE(listener);
    const int port = boundPort(*listener);
    ASSERT_EQ(listener->listen(1), 0);
    SocketPtr client(f.makeTcp());
    ASSERT_EQ(client->connectWithTimeout(f.loopback, port, 1, 0), 0);
    // accept hands over ownership of the new socket; closing it here leaves the client connected
    // to a peer that is gone.
    listener->accept(1000)->closeAndDelete();
    // The first send may still be taken; a later one meets the reset. SIGPIPE would end the test program.
    std::int64_t r = 0;
    // The pause gives the reset time to arrive between sends, and the loop ends at the first
    // failure, so r then holds that failing result.
    for (int i = 0; i < 100 && r >= 0; ++i) {
        r = client->send("data", 4);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(r, -1);
}

TEST_P(SocketFamily, ConnectToRefusedPortOrNonAddressFails) {
    const Family& f = GetParam();
    SocketPtr probe(f.makeTcp());
    const int closedPort = boundPort(*probe);  // bound, never listening: connections are refused
    SocketPtr client(f.makeTcp());
    EXPECT_NE(client->connectWithTimeout(f.loopback, closedPort, 1, 0), 0);
    // A new socket is used so that the failed attempt above cannot influence this one.
    SocketPtr other(f.makeTcp());
    EXPECT_EQ(other->connect("no-such-address", closedPort), -1);
    // errno is read straight after the call, since any library call in between could overwrite it.
    EXPECT_EQ(errno, EINVAL);
}

TEST_P(SocketFamily, StreamSocketIgnoresDestination) {
    SocketPtr s(GetParam().makeTcp());
    // The folder is declared before the logger and so outlives it, and the logger exists before
    // the call whose message is looked up in its file.
    testing_files::TempFolder folder;
    Logger logger(folder.path());
    EXPECT_FALSE(s->setDestination(GetParam().loopback, 1991));
    EXPECT_NE(testing_files::readFile(logger.getFilePath()).find("Error: a destination for a stream socket.\n"),
              std::string::npos);
}

// The family name becomes the test suffix, so a failure reads for example
// TcpConnectAcceptAndExchange/ipv6.
INSTANTIATE_TEST_SUITE_P(Loopback, SocketFamily, ::testing::ValuesIn(kFamilies),
                         [](const auto& info) { return std::string(info.param.name); });

// Pins the ownership rule: delete frees the object and leaves the descriptor to the caller,
// whereas closeAndDelete releases both. fcntl with F_GETFD returns -1 for a descriptor that is not
// open.
TEST(Socket, DeletingWithoutCloseKeepsTheDescriptorOpen) {
    Socket* s = Ipv4UDPSocket::create(false);
    ASSERT_NE(s, nullptr);
    const int fd = s->getFd();
    delete s;
    EXPECT_NE(fcntl(fd, F_GETFD), -1);
    ::close(fd);
    Socket* t = Ipv4UDPSocket::create(false);
    const int fd2 = t->getFd();
    EXPECT_EQ(t->closeAndDelete(), 0);
    EXPECT_EQ(fcntl(fd2, F_GETFD), -1);
}

TEST(Socket, Ipv6DatagramSocketAlwaysSetsHopLimit) {
    for (bool multicast : {false, true}) {
        SocketPtr s(Ipv6UDPSocket::create(multicast));
        ASSERT_TRUE(s);
        // Zero differs from the expected 63, so a query that left the variable alone would be
        // noticed.
        int hops = 0;
        socklen_t len = sizeof hops;
        ASSERT_EQ(getsockopt(s->getFd(), IPPROTO_IPV6, IPV6_MULTICAST_HOPS, &hops, &len), 0);
        EXPECT_EQ(hops, 63);
    }
}

TEST(Socket, Ipv4BroadcastFlagSetsTheOption) {
    for (bool broadcast : {false, true}) {
        SocketPtr s(Ipv4UDPSocket::create(broadcast));
        int value = -1;
        socklen_t len = sizeof value;
        ASSERT_EQ(getsockopt(s->getFd(), SOL_SOCKET, SO_BROADCAST, &value, &len), 0);
        // The system may report an enabled option as any non-zero number, so the value is reduced
        // to a truth value first.
        EXPECT_EQ(value != 0, broadcast);
    }
}

TEST(Socket, ResolvesNumericNamesWithoutTheNetwork) {
    const auto v4 = resolveHost("127.0.0.1");
    ASSERT_FALSE(v4.empty());
    for (const ResolvedAddress& a : v4) {
        EXPECT_EQ(a.address, "127.0.0.1");
        EXPECT_FALSE(a.isIpv6);
    }
    const auto v6 = resolveHost("::1");
    ASSERT_FALSE(v6.empty());
    // The resolver gives the short form, unlike getPeerAddress, which prints eight full groups.
    EXPECT_EQ(v6[0].address, "::1");
    EXPECT_TRUE(v6[0].isIpv6);
}

TEST(Socket, ConnectToFirstAddressSkipsFailingEntries) {
    EXPECT_EQ(connectToFirstAddress({}, 80, 0, 1000), nullptr);

    SocketPtr listener(Ipv6Socket::create(false));
    const int port = boundPort(*listener);
    ASSERT_EQ(listener->listen(2), 0);
    // The listener takes IPv6 only, so the IPv4 entry is refused; the text entry is no address.
    const std::vector<ResolvedAddress> list = {{"127.0.0.1", false}, {"bogus", true}, {"::1", true}};
    SocketPtr connected(connectToFirstAddress(list, port, 1, 0));
    ASSERT_TRUE(connected);
    // Only the last entry can reach the listener, so an IPv6 socket shows that both entries before
    // it were tried or passed over without ending the search.
    EXPECT_EQ(connected->getFamily(), AF_INET6);
    EXPECT_EQ(connected->getPeerPort(), port);
}

namespace {

// Users of the all-nodes group over the interfaces of the calling thread's namespace.
int allNodesGroupUsers() {
    // A network namespace belongs to a thread, and /proc/self would show that of the main thread,
    // which may be a different one.
    std::ifstream in("/proc/thread-self/net/igmp6");
    std::string line;
    int users = 0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string index, device, group;
        int count = 0;
        // The file writes ff02::1 as 32 hexadecimal digits without colons, and the field after the
        // group is its user count. Lines that do not parse add nothing.
        if (fields >> index >> device >> group >> count && group == "ff020000000000000000000000000001") users += count;
    }
    return users;
}

}  // namespace

// Sockets are created inside the callback so that they belong to the private namespace and nothing
// is sent to the real network.
TEST(Socket, BroadcastAndMulticastInPrivateNetwork) {
    const bool ran = runInPrivateNetwork([] {
        SocketPtr receiver4(Ipv4UDPSocket::create(false));
        const int port4 = boundPort(*receiver4);
        SocketPtr plain(Ipv4UDPSocket::create(false));
        ASSERT_TRUE(plain->setDestination("255.255.255.255", port4));
        EXPECT_EQ(plain->send("b", 1), -1);  // broadcasting needs the flag
        SocketPtr broadcaster(Ipv4UDPSocket::create(true));
        ASSERT_TRUE(broadcaster->setDestination("255.255.255.255", port4));
        EXPECT_EQ(broadcaster->send("b", 1), 1);
        EXPECT_TRUE(waitForBytes(*receiver4));

        // The interfaces join the all-nodes group by themselves, so only the difference from this
        // starting count says what a socket added.
        const int usersBefore = allNodesGroupUsers();
        SocketPtr receiver6(Ipv6UDPSocket::create(false));
        EXPECT_EQ(allNodesGroupUsers(), usersBefore);
        SocketPtr member(Ipv6UDPSocket::create(true));
        EXPECT_EQ(allNodesGroupUsers(), usersBefore + 1);
        const int port6 = boundPort(*receiver6);
        // receiver6 has not joined the group, as the unchanged count showed, and is still expected
        // to get the datagram.
        ASSERT_TRUE(member->setDestination("FF02::1", port6));
        EXPECT_EQ(member->send("m", 1), 1);
        EXPECT_TRUE(waitForBytes(*receiver6));
    });
    // A system that does not permit such namespaces is reported as skipped instead of failed.
    if (!ran) GTEST_SKIP() << "no private network namespace";
}

TEST(Socket, DualStackListenerAcceptsIpv4Peers) {
    SocketPtr listener(Ipv6Socket::create(true));
    const int port = boundPort(*listener);
    ASSERT_EQ(listener->listen(1), 0);
    SocketPtr client(Ipv4Socket::create());
    ASSERT_EQ(client->connectWithTimeout("127.0.0.1", port, 1, 0), 0);
    SocketPtr server(listener->accept(1000));
    ASSERT_TRUE(server);
    // An IPv4 peer of an IPv6 socket appears as a mapped address: FFFF marks the mapping, and
    // 7F00:0001 is 127.0.0.1.
    EXPECT_EQ(server->getPeerAddress(), "0000:0000:0000:0000:0000:FFFF:7F00:0001");
}
