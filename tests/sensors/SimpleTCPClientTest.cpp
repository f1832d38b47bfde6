#include "sensors/SimpleTCPClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/Clock.h"
#include "tests/sensors/FakeRadioBox.h"

using namespace altivue;
using fakebox::Bytes;

namespace {

const Bytes kClientKeepAlive = {'P', 'R', 'E', 'A', 4, 4, 'P', 'O', 'S', 'T'};
constexpr int kClientReadMs = 1000;  // bytes that are due arrive well within this
constexpr int kClientQuietMs = 50;   // how long "nothing arrives" is watched

struct CountingListener : ISimpleTCPCallback {
    void onConnected() override { ++connected; }
    void onDisconnected() override { ++disconnected; }
    std::atomic<int> connected{0};
    std::atomic<int> disconnected{0};
};

bool queue(SimpleTCPClient& client, const Bytes& bytes, bool keep) {
    return client.queueMessage(bytes.data(), static_cast<std::uint32_t>(bytes.size()), keep, 0.0f);
}

// Drives the worker's passes by hand on a manual clock against the fake box's command port.
class RadioTcpClient : public ::testing::Test {
protected:
    RadioTcpClient() : scoped(clock), client(false) {
        client.addListener(&listener);
        client.setTarget("127.0.0.1", box.port(), 1.0f, 1.0f, 2.0f);
        client.setRepeatedMessage(kClientKeepAlive.data(), static_cast<std::uint32_t>(kClientKeepAlive.size()), 1.0f);
    }

    void pass() { ASSERT_TRUE(client.runPass()); }
    void advanceMs(int ms) { clock.advance(ms); }

    // Idle -> connecting -> connected, the box taking the connection and the first keep-alive.
    void connect() {
        pass();
        EXPECT_EQ(client.getConnection(), SimpleTCPClient::kConnecting);
        pass();
        ASSERT_EQ(client.getConnection(), SimpleTCPClient::kConnected);
        ASSERT_TRUE(box.accept(kClientReadMs));
        pass();
        ASSERT_EQ(box.read(kClientKeepAlive.size(), kClientReadMs), kClientKeepAlive);
    }

    // A lost or refused connection stays down for the retry interval of 1 s, then is tried again.
    void expectRetryAfterTheInterval() {
        advanceMs(999);
        pass();
        EXPECT_EQ(client.getConnection(), SimpleTCPClient::kDisconnected);
        advanceMs(2);
        pass();
        EXPECT_EQ(client.getConnection(), SimpleTCPClient::kConnecting);
    }

    ManualClock clock{100000};
    ScopedManualClock scoped;
    fakebox::TcpPeer box;
    CountingListener listener;
    SimpleTCPClient client;
};

TEST_F(RadioTcpClient, KeepAliveGoesOutOnConnectAndThenEverySecond) {
    connect();
    EXPECT_EQ(listener.connected, 1);
    for (int second = 1; second <= 3; ++second) {
        box.send({0});  // the box is not silent
        advanceMs(999);
        pass();
        EXPECT_TRUE(box.read(1, kClientQuietMs).empty()) << "second " << second;
        advanceMs(2);
        pass();
        EXPECT_EQ(box.read(kClientKeepAlive.size(), kClientReadMs), kClientKeepAlive) << "second " << second;
    }
}

TEST_F(RadioTcpClient, SendsQueuedMessagesInTheOrderGiven) {
    connect();
    const Bytes a = {'a'}, b = {'b', 'b'}, c = {'c', 'c', 'c'};
    EXPECT_TRUE(queue(client, a, false));
    EXPECT_TRUE(queue(client, b, false));
    EXPECT_TRUE(queue(client, c, true));
    pass();
    EXPECT_EQ(box.read(6, kClientReadMs), fakebox::concat({a, b, c}));
}

TEST_F(RadioTcpClient, KeepsOnlyFlaggedMessagesWhileDisconnectedAndBoundsTheQueueWhileConnected) {
    const Bytes dropped = {'d'}, kept = {'k'};
    EXPECT_FALSE(queue(client, dropped, false));
    EXPECT_TRUE(queue(client, kept, true));
    connect();
    pass();
    EXPECT_EQ(box.read(2, kClientQuietMs), kept);

    for (std::size_t i = 0; i < SimpleTCPClient::kMaxQueued; ++i) EXPECT_TRUE(queue(client, {'q'}, false));
    EXPECT_FALSE(queue(client, {'x'}, false));
    EXPECT_TRUE(queue(client, {'z'}, true));
    pass();
    Bytes expected(SimpleTCPClient::kMaxQueued, 'q');
    expected.push_back('z');
    EXPECT_EQ(box.read(expected.size(), kClientReadMs), expected);
}

TEST_F(RadioTcpClient, HandsOverWhatTheBoxSends) {
    connect();
    box.send({'h', 'i'});
    // Loopback delivers at once, but allow the bytes a few passes to arrive.
    std::vector<ByteArray> chunks;
    for (int i = 0; i < 200 && chunks.empty(); ++i) {
        pass();
        chunks = client.takeReceived();
        if (chunks.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0], (ByteArray{'h', 'i'}));
    EXPECT_TRUE(client.takeReceived().empty());
}

TEST_F(RadioTcpClient, SilenceDropsTheConnectionAndItComesBackAfterTheRetryInterval) {
    connect();
    advanceMs(1500);
    box.send({1});
    pass();  // bytes at 1.5 s hold the connection
    box.read(kClientKeepAlive.size(), kClientReadMs);
    advanceMs(1999);
    pass();
    EXPECT_EQ(client.getConnection(), SimpleTCPClient::kConnected);
    advanceMs(2);
    pass();
    EXPECT_EQ(client.getConnection(), SimpleTCPClient::kDisconnected);
    EXPECT_EQ(listener.disconnected, 1);
    EXPECT_TRUE(box.peerClosed(kClientReadMs));

    expectRetryAfterTheInterval();
    pass();
    EXPECT_EQ(client.getConnection(), SimpleTCPClient::kConnected);
    EXPECT_TRUE(box.accept(kClientReadMs));
    EXPECT_EQ(listener.connected, 2);
}

TEST_F(RadioTcpClient, RefusedConnectionIsRetriedAfterTheRetryInterval) {
    client.setTarget("127.0.0.1", fakebox::freePort(SOCK_STREAM), 1.0f, 1.0f, 2.0f);
    pass();
    pass();
    EXPECT_EQ(client.getConnection(), SimpleTCPClient::kDisconnected);
    EXPECT_EQ(listener.connected, 0);
    expectRetryAfterTheInterval();
    // A target set again is tried at once.
    pass();
    client.setTarget("127.0.0.1", box.port(), 1.0f, 1.0f, 2.0f);
    pass();
    pass();
    EXPECT_EQ(client.getConnection(), SimpleTCPClient::kConnected);
}

TEST_F(RadioTcpClient, WithoutAHostItStaysIdle) {
    SimpleTCPClient idle(false);
    idle.setTarget("", box.port(), 1.0f, 1.0f, 2.0f);
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(idle.runPass());
        advanceMs(2000);
    }
    EXPECT_EQ(idle.getConnection(), SimpleTCPClient::kIdle);
    EXPECT_FALSE(box.accept(kClientQuietMs));
}

// The worker passes once a millisecond only while it has something to watch; otherwise it sleeps until the
// next attempt is due (a new target wakes it sooner).
TEST_F(RadioTcpClient, PausesUntilTheNextAttemptWhenThereIsNothingToWatch) {
    using std::chrono::milliseconds;
    const auto pause = [&] { return client.pauseAfterPass(getSeconds()); };
    EXPECT_EQ(pause(), SimpleTCPClient::kIdlePause);  // no target taken yet: setting one wakes the worker
    client.setTarget("127.0.0.1", fakebox::freePort(SOCK_STREAM), 1.0f, 1.0f, 2.0f);
    pass();
    pass();
    ASSERT_EQ(client.getConnection(), SimpleTCPClient::kDisconnected);
    EXPECT_EQ(pause(), milliseconds(1001));  // the retry is due once more than the interval has passed
    advanceMs(600);
    pass();
    EXPECT_EQ(pause(), milliseconds(401));
    advanceMs(401);
    EXPECT_EQ(pause(), SimpleTCPClient::kPassPause);  // due: the next pass tries
    pass();
    EXPECT_EQ(client.getConnection(), SimpleTCPClient::kConnecting);
    EXPECT_EQ(pause(), SimpleTCPClient::kPassPause);
    // A long retry interval is still bounded by the idle pause.
    client.setTarget("127.0.0.1", fakebox::freePort(SOCK_STREAM), 1.0f, 3600.0f, 2.0f);
    pass();
    ASSERT_EQ(client.getConnection(), SimpleTCPClient::kDisconnected);
    EXPECT_EQ(pause(), SimpleTCPClient::kIdlePause);
    // Connected, it watches the socket every millisecond.
    client.setTarget("127.0.0.1", box.port(), 1.0f, 1.0f, 2.0f);
    pass();
    pass();
    ASSERT_EQ(client.getConnection(), SimpleTCPClient::kConnected);
    EXPECT_EQ(pause(), SimpleTCPClient::kPassPause);
}

// A worker asleep between attempts takes a new target at once.
TEST(RadioTcpClientThread, ANewTargetWakesTheWorker) {
    fakebox::TcpPeer box;
    SimpleTCPClient client;
    client.setTarget("127.0.0.1", fakebox::freePort(SOCK_STREAM), 1.0f, 3600.0f, 2.0f);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (client.getConnection() != SimpleTCPClient::kDisconnected && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(client.getConnection(), SimpleTCPClient::kDisconnected);
    const unsigned long asleep = client.getPassCount();
    client.setTarget("127.0.0.1", box.port(), 1.0f, 3600.0f, 2.0f);
    ASSERT_TRUE(box.accept(2000));
    EXPECT_GT(client.getPassCount(), asleep);
}

TEST(RadioTcpClientThread, ConnectsByItselfAndClosesWhenDestroyed) {
    fakebox::TcpPeer box;
    CountingListener listener;
    {
        SimpleTCPClient client;
        client.addListener(&listener);
        client.setRepeatedMessage(kClientKeepAlive.data(), static_cast<std::uint32_t>(kClientKeepAlive.size()), 1.0f);
        client.setTarget("127.0.0.1", box.port(), 1.0f, 1.0f, 2.0f);
        ASSERT_TRUE(box.accept(2000));
        EXPECT_EQ(box.read(kClientKeepAlive.size(), 2000), kClientKeepAlive);
        const Bytes message = {'m'};
        EXPECT_TRUE(client.queueMessage(message.data(), 1, true, 1.0f));
        EXPECT_EQ(box.read(1, 2000), message);
        EXPECT_EQ(listener.connected, 1);
    }
    EXPECT_TRUE(box.peerClosed(2000));
}

}  // namespace
