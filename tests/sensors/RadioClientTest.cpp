/*
 * Tests the radio box client against a fake box on loopback. Channel lists and channel records
 * travel to the client as UDP datagrams, are decoded inside update() and are read back through the
 * channel getters; commands, keep-alives and data requests go the other way over TCP and are
 * compared byte for byte. Most tests share a fixture with a manual clock, so timeouts are stepped
 * over exactly and TCP passes run only when the test asks. The tests after it build their own
 * client, to cover a taken port, an idle client, the worker thread and the application context.
 * Messages to the user are collected in vectors that the services write to.
 */
#include "sensors/RadioClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "app/ScreenManager.h"
#include "core/Clock.h"
#include "sensors/SensorData.h"
#include "sensors/SensorDataFactory.h"
#include "sensors/SensorManager.h"
#include "sensors/TrafficData.h"
#include "tests/sensors/FakeRadioBox.h"
#include "tests/support/AppTestSupport.h"

using namespace altivue;
using fakebox::appendF32;
using fakebox::appendF64;
using fakebox::appendLe;
using fakebox::Bytes;
using fakebox::concat;
using fakebox::frame;

namespace {

// The longest wait for bytes that should come, and how long a silence must last before it counts
// as nothing sent. The retry test also uses the second as its number of one-millisecond rounds.
constexpr int kReadMs = 1000;
constexpr int kQuietMs = 50;

// These frames are spelled out instead of built with frame(), so they pin the format
// independently: a marker, the payload, its byte sum modulo 256, and an end marker. With a payload
// of one byte the sum equals that byte, hence the doubled values.
const Bytes kKeepAlive = {'P', 'R', 'E', 'A', 4, 4, 'P', 'O', 'S', 'T'};
const Bytes kDataRequest = {'P', 'R', 'E', 'A', 2, 2, 'P', 'O', 'S', 'T'};
const Bytes kClosing = {'P', 'R', 'E', 'A', 3, 3, 'P', 'O', 'S', 'T'};

struct ChannelEntry {
    std::uint64_t id;
    std::uint8_t type;
    std::uint64_t value;
};

// The list is sent by column: all ids, then all types, then all values. Two entries make a payload
// of 2 + 16 + 2 + 16 = 36 bytes. The count is a single byte, so a list holds at most 255 entries.
Bytes channelList(const std::vector<ChannelEntry>& entries) {
    Bytes payload = {2, static_cast<std::uint8_t>(entries.size())};
    for (const ChannelEntry& e : entries) appendLe(payload, e.id, 8);
    for (const ChannelEntry& e : entries) payload.push_back(e.type);
    for (const ChannelEntry& e : entries) appendLe(payload, e.value, 8);
    return frame(payload);
}

// The leading 1 marks channel data, as the 2 in channelList marks a list. The record follows with
// no length of its own, so its size can only be judged from the end of the frame.
Bytes channelData(std::uint8_t channel, std::uint8_t dataType, const Bytes& record) {
    return frame(concat({{1, channel, dataType}, record}));
}

Bytes locGs(float amplitude90Hz, float amplitude150Hz) {
    Bytes b;
    appendF32(b, amplitude90Hz);
    appendF32(b, amplitude150Hz);
    return b;
}

// One target takes 53 bytes: 44 of numbers and a name field of 9. The name must not be longer than
// 9 characters, because the copy does not check; a shorter one is padded with zeros.
Bytes trafficTarget(std::uint32_t icao, double longitude, double latitude, std::int32_t altitude, float track,
                    const std::string& name) {
    Bytes b;
    appendLe(b, icao, 4);
    appendF64(b, longitude);
    appendF64(b, latitude);
    appendLe(b, static_cast<std::uint32_t>(altitude), 4);
    appendLe(b, 120, 4);                               // velocity, knots
    appendLe(b, static_cast<std::uint32_t>(-500), 4);  // climb rate, feet per minute
    appendLe(b, 7000, 4);                              // squawk
    appendLe(b, 1, 4);                                 // capability index
    appendF32(b, track);
    Bytes field(9, 0);
    std::copy(name.begin(), name.end(), field.begin());
    return concat({b, field});
}

// The eight bytes of the first id all differ, so a wrong byte order or a truncated id shows up in
// the comparison.
const std::vector<ChannelEntry> kTwoChannels = {{0x1122334455667788ull, 1, 1090000000}, {42, 2, 110300000}};

// The callbacks keep the two pointers, so both vectors must outlive the client that receives these
// services.
RadioClientServices makeServices(std::vector<std::pair<const void*, std::string>>* messages,
                                 std::vector<std::pair<std::int32_t, std::int32_t>>* levelsAndDurations) {
    RadioClientServices services;
    services.createSensorData = [](std::int32_t type) -> ISensorData* {
        // The factory lives only for this call, and the record it creates passes to the caller. A
        // type without a factory yields null, which the client has to treat as an unknown type.
        std::unique_ptr<ISensorDataFactory> factory(createSensorDataFactory(type));
        return factory ? factory->create() : nullptr;
    };
    services.setMessage = [messages, levelsAndDurations](const void* key, const std::string& text, std::int32_t level,
                                                         std::int32_t durationMs) {
        // One call adds one entry to each vector, so equal indexes belong to the same message.
        messages->emplace_back(key, text);
        levelsAndDurations->emplace_back(level, durationMs);
    };
    return services;
}

// Updates until the condition holds. Loopback delivers at once in practice; the bound only keeps a failing
// test from hanging.
template <class Condition>
bool updateUntil(RadioClient& client, Condition condition) {
    // Each round updates before it tests, so a condition that already holds still costs one
    // update. Sleeping uses real time and does not move a manual clock, so waiting here never
    // makes a record expire in the tests that use one.
    for (int i = 0; i < 1000; ++i) {
        client.update();
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// A client whose TCP passes the test drives on a manual clock, with the fake box on loopback.
class RadioClientTest : public ::testing::Test {
protected:
    RadioClientTest()
        : scoped(clock),
          udpPort(fakebox::freePort(SOCK_DGRAM)),
          client(makeServices(&messages, &levels), "127.0.0.1", box.port(), udpPort, false) {
        client.update();  // the first update opens the UDP socket
    }

    template <class Condition>
    bool updateUntil(Condition condition) {
        // The leading :: reaches the free function, which the member of the same name would
        // otherwise hide.
        return ::updateUntil(client, condition);
    }

    bool deliver(const Bytes& datagram) { return udp.send(udpPort, datagram); }

    // Null when the channel has no record or one of another class. The client may drop or replace
    // the record in any update, so callers fetch it again instead of keeping the pointer.
    const LocGs_Data* locGsAt(std::uint32_t channel) {
        return dynamic_cast<const LocGs_Data*>(client.getChannelData(channel));
    }

    // Channel 0 carries a localizer whose 90 Hz amplitude marks how far the client has read.
    bool sendMarker(float mark) {
        // The mark must differ from the one before it, or the old record would satisfy the
        // condition before the new datagram is read. Once the mark shows, datagrams sent earlier
        // have been read too. Both amplitudes stay strong enough to raise no message.
        return deliver(channelData(0, SensorDataType::Localizer, locGs(mark, 0.5f))) &&
               updateUntil([&] { return locGsAt(0) && locGsAt(0)->amplitude90Hz == mark; });
    }

    // A failed ASSERT returns only from this helper, not from the test that called it.
    void runPass() { ASSERT_TRUE(client.getTcpClient().runPass()); }

    // Connects the command line and checks what every new connection begins with.
    void expectConnectionWithDataRequest() {
        // Two passes bring the client to kConnected; the box then accepts, and the third pass
        // sends two frames of 10 bytes each, the 20 read below.
        runPass();
        runPass();
        ASSERT_EQ(client.getTcpClient().getConnection(), SimpleTCPClient::kConnected);
        ASSERT_TRUE(box.accept(kReadMs));
        runPass();
        EXPECT_EQ(box.read(20, kReadMs), concat({kKeepAlive, kDataRequest}));
    }

    // The order of these members matters. The manual clock is installed before the client is
    // built, the vectors and the ports exist before the client is given them, and destruction in
    // reverse order removes the client first.
    ManualClock clock{50000};
    ScopedManualClock scoped;
    std::vector<std::pair<const void*, std::string>> messages;
    std::vector<std::pair<std::int32_t, std::int32_t>> levels;
    fakebox::TcpPeer box;
    fakebox::UdpSender udp;
    int udpPort;
    RadioClient client;
};

TEST_F(RadioClientTest, DecodesTheChannelListAndEachChannelsRecord) {
    ASSERT_TRUE(deliver(channelList(kTwoChannels)));
    ASSERT_TRUE(updateUntil([&] { return client.getChannelCount() == 2; }));
    for (std::uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(client.getChannelId(i), kTwoChannels[i].id);
        EXPECT_EQ(client.getChannelType(i), kTwoChannels[i].type);
        EXPECT_EQ(client.getChannelValue(i), kTwoChannels[i].value);
        // A list only describes the channels; records arrive separately.
        EXPECT_EQ(client.getChannelData(i), nullptr);
    }
    // An index past the end gives zeros, unlike a channel created to fill a gap, which has
    // kDefaultChannelValue as its value.
    EXPECT_EQ(client.getChannelId(2), 0u);
    EXPECT_EQ(client.getChannelValue(2), 0u);

    // The 3 is the version byte. No target count follows, so the payload of 1 + 2 * 53 = 107 bytes
    // has to be split by length.
    const Bytes traffic = concat({{3},
                                  trafficTarget(0xabcdef, 8.5, 49.25, 1200, 270.5f, "D-EFGH"),
                                  trafficTarget(0x000123, -1.5, 51.0, 300, 90.0f, "N12345678")});
    // Both records in one datagram.
    ASSERT_TRUE(deliver(concat({channelData(0, SensorDataType::Localizer, locGs(0.25f, 0.125f)),
                                channelData(1, SensorDataType::Traffic, traffic)})));
    // Channel 1 comes second in the datagram, so once it has a record, channel 0 has been handled
    // as well.
    ASSERT_TRUE(updateUntil([&] { return client.getChannelData(1) != nullptr; }));

    const LocGs_Data* loc = locGsAt(0);
    ASSERT_NE(loc, nullptr);
    EXPECT_EQ(loc->getType(), SensorDataType::Localizer);
    EXPECT_EQ(loc->amplitude90Hz, 0.25f);
    EXPECT_EQ(loc->amplitude150Hz, 0.125f);

    const auto* targets = dynamic_cast<const Traffic_Data*>(client.getChannelData(1));
    ASSERT_NE(targets, nullptr);
    EXPECT_EQ(targets->version, 3);
    ASSERT_EQ(targets->targets.size(), 2u);
    const TrafficTarget& t = *targets->targets.at(0xabcdef);
    EXPECT_EQ(t.longitude, 8.5);
    EXPECT_EQ(t.latitude, 49.25);
    EXPECT_EQ(t.altitude, 1200);
    EXPECT_EQ(t.velocity, 120);
    EXPECT_EQ(t.climbRate, -500);
    EXPECT_EQ(t.squawk, 7000);
    EXPECT_EQ(t.track, 270.5f);
    EXPECT_EQ(t.name, "D-EFGH");
    // This name fills all 9 bytes and leaves no terminating zero, so the decoder has to stop at
    // the end of the field.
    EXPECT_EQ(targets->targets.at(0x000123)->name, "N12345678");
    EXPECT_TRUE(messages.empty());
}

TEST_F(RadioClientTest, ARecordOfAnotherTypeReplacesTheChannelsRecord) {
    ASSERT_TRUE(sendMarker(0.5f));
    Bytes altitude;
    appendF64(altitude, 1234.5);
    appendLe(altitude, 777, 4);
    ASSERT_TRUE(deliver(channelData(0, SensorDataType::Altitude, altitude)));
    // The marker left a record on this channel and the clock stands still, so the pointer is not
    // null while waiting for the type to change.
    ASSERT_TRUE(updateUntil([&] { return client.getChannelData(0)->getType() == SensorDataType::Altitude; }));
    const auto* record = dynamic_cast<const Altitude_Data*>(client.getChannelData(0));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->altitude, 1234.5);
    EXPECT_EQ(record->timeStamp, 777);
}

// Walks around the limit: the first record is 1999 ms old and stays, the second stays at 1999 ms
// and is gone at 2001 ms. Without the restart by the second marker, the check at 3998 ms after the
// first would already find nothing.
TEST_F(RadioClientTest, ARecordIsDroppedAfterTwoSecondsWithoutNews) {
    ASSERT_TRUE(deliver(channelList(kTwoChannels)));
    ASSERT_TRUE(sendMarker(0.5f));
    clock.advance(1999);
    client.update();
    EXPECT_NE(client.getChannelData(0), nullptr);
    ASSERT_TRUE(sendMarker(0.75f));  // news restarts the two seconds
    clock.advance(1999);
    client.update();
    EXPECT_NE(client.getChannelData(0), nullptr);
    clock.advance(2);
    client.update();
    EXPECT_EQ(client.getChannelData(0), nullptr);
    // Only the record expires; the channel and its list entry remain.
    EXPECT_EQ(client.getChannelCount(), 2u);
    EXPECT_EQ(client.getChannelId(0), kTwoChannels[0].id);
}

TEST_F(RadioClientTest, DataForAHigherChannelGrowsTheChannels) {
    ASSERT_TRUE(deliver(channelList(kTwoChannels)));
    ASSERT_TRUE(updateUntil([&] { return client.getChannelCount() == 2; }));
    ASSERT_TRUE(deliver(channelData(5, SensorDataType::Glideslope, locGs(0.5f, 0.5f))));
    // Data for index 5 needs channels 0 to 5, so the count goes from 2 to 6 and the first two keep
    // what the list gave them.
    ASSERT_TRUE(updateUntil([&] { return client.getChannelCount() == 6; }));
    EXPECT_EQ(client.getChannelId(0), kTwoChannels[0].id);
    for (std::uint32_t i = 2; i < 5; ++i) {
        EXPECT_EQ(client.getChannelData(i), nullptr) << i;
        EXPECT_EQ(client.getChannelId(i), 0u) << i;
        EXPECT_EQ(client.getChannelType(i), 0u) << i;
        EXPECT_EQ(client.getChannelValue(i), RadioClient::kDefaultChannelValue) << i;
    }
    ASSERT_NE(locGsAt(5), nullptr);
    EXPECT_EQ(locGsAt(5)->getType(), SensorDataType::Glideslope);

    // A shorter list drops the channels beyond it with their records.
    ASSERT_TRUE(deliver(channelList({kTwoChannels[1]})));
    ASSERT_TRUE(updateUntil([&] { return client.getChannelCount() == 1; }));
    EXPECT_EQ(client.getChannelId(0), kTwoChannels[1].id);
    EXPECT_EQ(client.getChannelData(5), nullptr);
}

struct SignalCase {
    const char* name;
    std::int32_t dataType;
    float amplitude90Hz;
    float amplitude150Hz;
    const char* message;  // null: none
};

// GoogleTest finds this by the argument's type and prints the case name in failures instead of the
// raw bytes of the struct.
void PrintTo(const SignalCase& c, std::ostream* os) {
    *os << c.name;
}

// Each case gets a fixture of its own, so messages from one cannot leak into the next.
class RadioClientSignal : public RadioClientTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(RadioClientSignal, WeakTonesRaiseTheBadSignalMessage) {
    const SignalCase& c = GetParam();
    ASSERT_TRUE(
        deliver(channelData(2, static_cast<std::uint8_t>(c.dataType), locGs(c.amplitude90Hz, c.amplitude150Hz))));
    ASSERT_TRUE(updateUntil([&] { return client.getChannelData(2) != nullptr; }));
    if (!c.message) {
        EXPECT_TRUE(messages.empty());
        return;
    }
    // The record is stored even when its signal is weak; the message comes in addition, at level 3
    // for 1000 ms.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].second, c.message);
    EXPECT_EQ(levels[0], std::make_pair(3, 1000));
}

// The localizer cases lie close to either side of the limit: 0.004 with 0.005 is weak, 0.006 with
// 0.005 is not. The good glideslope has one tone at zero, so a single silent tone does not make a
// signal weak. The names become parts of test names and must be unique, without spaces or dashes.
INSTANTIATE_TEST_SUITE_P(
    Cases, RadioClientSignal,
    ::testing::Values(SignalCase{"weak_localizer", SensorDataType::Localizer, 0.004f, 0.005f, "Bad LOC signal!"},
                      SignalCase{"weak_glideslope", SensorDataType::Glideslope, 0.001f, 0.0f, "Bad GS signal!"},
                      SignalCase{"good_localizer", SensorDataType::Localizer, 0.006f, 0.005f, nullptr},
                      SignalCase{"good_glideslope", SensorDataType::Glideslope, 0.0f, 0.2f, nullptr}),
    [](const ::testing::TestParamInfo<SignalCase>& info) { return info.param.name; });

TEST_F(RadioClientTest, LocalizerAndGlideslopeMessagesStandSideBySide) {
    ASSERT_TRUE(deliver(concat({channelData(0, SensorDataType::Localizer, locGs(0.0f, 0.0f)),
                                channelData(1, SensorDataType::Glideslope, locGs(0.0f, 0.0f))})));
    ASSERT_TRUE(updateUntil([&] { return client.getChannelData(1) != nullptr; }));
    ASSERT_EQ(messages.size(), 2u);
    // The key is the identity of a message, so the two signals need different ones to be shown
    // together.
    EXPECT_NE(messages[0].first, messages[1].first);
}

struct MalformedCase {
    const char* name;
    Bytes datagram;
};

void PrintTo(const MalformedCase& c, std::ostream* os) {
    *os << c.name;
}

// The last five bytes are the checksum and the four of the end marker, so this flips one bit of
// the checksum alone. The packet is taken by value and the caller's copy stays intact.
Bytes withWrongChecksum(Bytes packet) {
    packet[packet.size() - 5] ^= 0x01;
    return packet;
}

class RadioClientMalformed : public RadioClientTest, public ::testing::WithParamInterface<MalformedCase> {};

// The bad datagram is sent between two markers. The second proves that it has been read and that
// reading went on after it, so the checks below cannot pass merely because it had not arrived yet.
TEST_P(RadioClientMalformed, IsSkippedAndLeavesTheChannelsAsTheyWere) {
    ASSERT_TRUE(deliver(channelList(kTwoChannels)));
    ASSERT_TRUE(sendMarker(0.5f));
    ASSERT_TRUE(deliver(GetParam().datagram));
    ASSERT_TRUE(sendMarker(0.75f));
    EXPECT_EQ(client.getChannelCount(), 2u);
    EXPECT_EQ(client.getChannelId(1), kTwoChannels[1].id);
    EXPECT_EQ(client.getChannelValue(1), kTwoChannels[1].value);
    EXPECT_EQ(client.getChannelData(1), nullptr);
    EXPECT_TRUE(messages.empty());
}

// Each case breaks one rule. The short list announces 3 channels, which need 3 * 17 = 51 bytes,
// but brings 17. The unknown type names channel 7, which must not grow the channels. The wrong
// length is 5 bytes where an altitude has 12, and the traffic record stops 20 bytes into a target
// of 53. The localizer with the bad checksum has silent tones, so it would raise a message if it
// were accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, RadioClientMalformed,
    ::testing::Values(
        // The checksum byte (1 + 14) would be read as the data type id: traffic, with no bytes for it.
        MalformedCase{"channel_data_without_data_type", frame({1, 14})},
        MalformedCase{"channel_data_type_byte_only", frame({1})},
        MalformedCase{"channel_list_shorter_than_its_count", frame(concat({{2, 3}, Bytes(17, 0x11)}))},
        MalformedCase{"channel_list_without_count", frame({2})},
        MalformedCase{"unknown_data_type_for_a_new_channel", channelData(7, 42, locGs(1.0f, 1.0f))},
        MalformedCase{"record_of_the_wrong_length", channelData(1, SensorDataType::Altitude, {1, 2, 3, 4, 5})},
        MalformedCase{"weak_localizer_with_wrong_checksum",
                      withWrongChecksum(channelData(1, SensorDataType::Localizer, locGs(0.0f, 0.0f)))},
        MalformedCase{"traffic_ending_inside_a_target",
                      channelData(1, SensorDataType::Traffic, concat({{1}, Bytes(20, 0x22)}))},
        MalformedCase{"unknown_message_type", frame({9, 1, 2, 3})}, MalformedCase{"noise", Bytes(64, 0xee)}),
    [](const ::testing::TestParamInfo<MalformedCase>& info) { return info.param.name; });

TEST_F(RadioClientTest, AsksForDataOnEveryConnectionAndSendsCommandsInTheBoxFormat) {
    expectConnectionWithDataRequest();

    client.sendCommand(1, 2, 110300000);
    runPass();
    // A command is a 0, the two small arguments and the value in 8 bytes: 11 bytes of payload, 20
    // with the frame.
    Bytes payload = {0, 1, 2};
    appendLe(payload, 110300000, 8);
    const Bytes command = box.read(20, kReadMs);
    EXPECT_EQ(command, frame(payload));
    unsigned sum = 0;
    for (std::uint8_t b : payload) sum += b;
    ASSERT_EQ(command.size(), 20u);
    // The checksum follows the 4 marker bytes and the 11 of payload. The value's bytes add up to
    // 96 + 11 + 147 + 6 = 260, and with 1 and 2 to 263, so the expected byte is 7 and the case
    // covers the wrap at 256.
    EXPECT_EQ(command[15], sum % 256);

    // Silence for more than 2 s ends the connection; a command meanwhile is dropped, and the next connection
    // (after 1 s) again starts with a data request.
    clock.advance(2001);
    runPass();
    ASSERT_EQ(client.getTcpClient().getConnection(), SimpleTCPClient::kDisconnected);
    client.sendCommand(0, 1, 1090000000);
    clock.advance(1001);
    runPass();
    expectConnectionWithDataRequest();
    // Had the command given while disconnected been queued, it would appear here after the data
    // request.
    EXPECT_TRUE(box.read(1, kQuietMs).empty());
}

// Unlike a command, a request made before the connection is kept. The box therefore sees two: the
// one that every connection begins with, then this one.
TEST_F(RadioClientTest, ADataRequestWaitsForTheConnection) {
    client.requestData();
    expectConnectionWithDataRequest();
    EXPECT_EQ(box.read(10, kReadMs), kDataRequest);
}

TEST(RadioClientUdp, AFailedBindIsRetriedAfterThreeSeconds) {
    ManualClock clock(50000);
    ScopedManualClock scoped(clock);
    std::vector<std::pair<const void*, std::string>> messages;
    std::vector<std::pair<std::int32_t, std::int32_t>> levels;
    const int port = fakebox::freePort(SOCK_DGRAM);
    fakebox::UdpSender udp;
    // Holds the port on all interfaces, since the zeroed address means any, so that the client's
    // first bind fails.
    int occupier = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(static_cast<std::uint16_t>(port));
    ASSERT_EQ(bind(occupier, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);

    RadioClient client(makeServices(&messages, &levels), "127.0.0.1", fakebox::freePort(SOCK_STREAM), port, false);
    client.update();  // the bind fails
    const std::string taken =
        "UDP port " + std::to_string(port) + " is in use by another program:\nThe radio box receives no data.";
    const auto toldTaken = [&] {
        return std::count_if(messages.begin(), messages.end(), [&](const auto& m) { return m.second == taken; });
    };
    EXPECT_EQ(toldTaken(), 1);
    close(occupier);
    clock.advance(3000);
    // Exactly 3000 ms after the failure is still too early; the retry needs 3001, which the later
    // step of 1 ms supplies.
    client.update();  // too early for another attempt
    const Bytes data = channelData(0, SensorDataType::Localizer, locGs(0.5f, 0.5f));
    ASSERT_TRUE(udp.send(port, data));
    // Gives a datagram real time to arrive. The manual clock stands still meanwhile, so these
    // updates cannot reach the retry by themselves.
    for (int i = 0; i < kQuietMs; ++i) {
        client.update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(client.getChannelCount(), 0u);

    clock.advance(1);
    client.update();  // binds
    // Sent again because no socket held the port when the first copy went out, so that one is
    // lost.
    ASSERT_TRUE(udp.send(port, data));
    EXPECT_TRUE(updateUntil(client, [&] { return client.getChannelData(0) != nullptr; }));
    EXPECT_EQ(toldTaken(), 1) << "told once";
}

TEST(RadioClientIdle, WithoutAnAddressItBindsAndContactsNothing) {
    std::vector<std::pair<const void*, std::string>> messages;
    std::vector<std::pair<std::int32_t, std::int32_t>> levels;
    fakebox::TcpPeer box;
    const int port = fakebox::freePort(SOCK_DGRAM);
    RadioClient client(makeServices(&messages, &levels), "", box.port(), port);
    for (int i = 0; i < 3; ++i) client.update();
    EXPECT_FALSE(box.accept(100));
    // A bind from outside succeeds only if the client has not taken the port, which makes this
    // probe the evidence that it did not.
    int probe = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(static_cast<std::uint16_t>(port));
    EXPECT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&any), sizeof any), 0) << "the UDP port stayed free";
    close(probe);
    EXPECT_EQ(client.getTcpClient().getConnection(), SimpleTCPClient::kIdle);
}

// The worker on its own thread and real time, with the main thread updating meanwhile.
TEST(RadioClientThread, TalksToTheBoxByItselfAndSaysGoodbyeWhenDeleted) {
    std::vector<std::pair<const void*, std::string>> messages;
    std::vector<std::pair<std::int32_t, std::int32_t>> levels;
    fakebox::TcpPeer box;
    fakebox::UdpSender udp;
    const int port = fakebox::freePort(SOCK_DGRAM);
    // Held by pointer so that the test can delete the client while the box is still there to read
    // its last bytes.
    auto client = std::make_unique<RadioClient>(makeServices(&messages, &levels), "127.0.0.1", box.port(), port);
    // Opens the UDP socket, which has to happen before the datagram below is sent.
    client->update();

    ASSERT_TRUE(box.accept(3000));
    EXPECT_EQ(box.read(20, 3000), concat({kKeepAlive, kDataRequest}));
    ASSERT_TRUE(udp.send(port, channelData(0, SensorDataType::Localizer, locGs(0.001f, 0.001f))));
    box.send({0});
    EXPECT_TRUE(updateUntil(*client, [&] { return client->getChannelData(0) != nullptr; }));
    EXPECT_EQ(messages.size(), 1u);
    // No pass is run by the test here, so a further keep-alive shows that the worker sends them by
    // itself.
    EXPECT_EQ(box.read(10, 3000), kKeepAlive);

    // Deletion has to send the closing frame first and end the connection after it, in the order
    // the box checks.
    client.reset();
    EXPECT_EQ(box.read(10, 3000), kClosing);
    EXPECT_TRUE(box.peerClosed(3000));
}

// Made with the application context, the client takes its records from the sensor manager's factories and
// posts its messages to the screen manager.
TEST(RadioClientContext, UsesTheSensorManagerAndTheScreenManager) {
    test::AppFixture app;
    app.context->sensorManager->setSensorDataFactory(SensorDataType::Localizer,
                                                     createSensorDataFactory(SensorDataType::Localizer));
    fakebox::UdpSender udp;
    const int port = fakebox::freePort(SOCK_DGRAM);
    RadioClient client(app.context.get(), "127.0.0.1", fakebox::freePort(SOCK_STREAM), port);
    client.update();
    // Altitude has no factory here: its packet is ignored.
    ASSERT_TRUE(udp.send(port, concat({channelData(1, SensorDataType::Altitude, Bytes(12, 0)),
                                       channelData(0, SensorDataType::Localizer, locGs(0.0f, 0.0f))})));
    ASSERT_TRUE(updateUntil(client, [&] { return client.getChannelData(0) != nullptr; }));
    EXPECT_EQ(client.getChannelCount(), 1u);
    const auto& posted = app.context->screenManager->getMessages();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted.begin()->second.text, "Bad LOC signal!");
    EXPECT_EQ(posted.begin()->second.level, 3);
    EXPECT_EQ(posted.begin()->second.duration, 1000);
}

}  // namespace
