/*
 * Tests how forwarders pack sensor records into SDat datagrams and send them, with a plain peer or
 * a complete receiving UDPSensor at the other end. The first call of forward only creates the
 * socket, so the tests advance the clock by hand and call again to get a datagram. Records
 * reported as new stay due until a send, unless the forwarder is paused. Send times and packet
 * sequence numbers both follow that clock in steps of 37 ms. The factory cases cover how settings
 * are loaded, checked, saved and turned into a routing from record types to sensors.
 */
#include "sensors/UDPForwarder.h"

#include <gtest/gtest.h>

#include <memory>

#include "PacketPeer.h"
#include "PrivateNetwork.h"
#include "UdpInstances.h"
#include "sensors/SensorData.h"
#include "sensors/TrafficData.h"

using namespace altivue;
using namespace altivue::test;

namespace {

// Bundles settings, routing and decoding helpers. Tests either drive a UDPForwarder directly or
// let the manager run one that was made from a configuration.
class UDPForwarderTest : public UdpTest {
protected:
    // Broadcast is switched off explicitly, because with it on the forwarder uses the broadcast
    // address instead of targetAddress.
    static UDPForwarderSettings unicast(int port, bool ipv6 = false) {
        UDPForwarderSettings settings;
        settings.ipv6 = ipv6;
        settings.broadcast = false;
        settings.targetAddress = ipv6 ? "::1" : "127.0.0.1";
        settings.targetPort = port;
        return settings;
    }

    // The map holds plain pointers, so the sensor has to outlive the forwarder that gets the
    // routing; the tests declare the sensor first for that reason.
    static std::map<std::int32_t, ISensor*> routeAll(ISensor& sensor) {
        std::map<std::int32_t, ISensor*> routing;
        for (std::int32_t type : sensor.getTypes()) routing[type] = &sensor;
        return routing;
    }

    // Checks the framing and every checksum on the way. A failure is recorded without ending the
    // test, and whatever was parsed is still returned.
    static std::vector<PeerPacket> packetsOf(const Bytes& datagram) {
        std::vector<PeerPacket> packets;
        EXPECT_TRUE(parseSdatDatagram(datagram, packets));
        for (const PeerPacket& p : packets) EXPECT_TRUE(p.checksumOk) << "type " << p.type;
        return packets;
    }

    // Keeps the order of the packets, so comparisons with the result also check the order within
    // the datagram.
    static std::vector<std::int32_t> typesOf(const std::vector<PeerPacket>& packets) {
        std::vector<std::int32_t> types;
        for (const PeerPacket& p : packets) types.push_back(p.type);
        return types;
    }

    // Adds a forwarder to the manager as a stored section would, after the routing is in place.
    static void addUnicastForwarder(SensorManager& manager, int port) {
        // createForwarder works from the settings the factory loaded last, so loadSettings has to
        // come first. A failed assertion leaves only this helper, not the calling test.
        ISensorForwarderFactory* factory = manager.getForwarderFactory(kUdpForwarderFactory);
        IniFile ini;
        ini.parseText(forwarderSection(0, false, "127.0.0.1", port).c_str());
        ASSERT_TRUE(factory->loadSettings(ini, "F0"));
        manager.addForwarderEntry(factory->createForwarder(), -1);
    }

    // Built anew for each test, so routing and forwarders do not carry over.
    std::unique_ptr<SensorManager> manager = makeManager();
};

// The cast is unchecked: Record has to be the class that the sensor stores under this type.
template <class Record>
Record& recordOf(ISensor& sensor, std::int32_t type) {
    return *static_cast<Record*>(sensor.getData(type));
}

// Replaces the targets with count new ones at consecutive addresses from 0x3c0000, named T0, T1
// and so on, which makes the size of the record easy to predict.
void fillTraffic(Traffic_Data& traffic, std::uint32_t count) {
    traffic.targets.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        auto target = std::make_unique<TrafficTarget>();
        target->icaoAddress = 0x3c0000 + i;
        target->name = "T" + std::to_string(i);
        target->altitude = std::int32_t(1000 + i);
        traffic.targets[target->icaoAddress] = std::move(target);
    }
}

}  // namespace

TEST_F(UDPForwarderTest, TwoInstancesOverLoopbackShowTheSameData) {
    for (const bool ipv6 : {false, true}) {
        SCOPED_TRACE(ipv6 ? "ipv6" : "ipv4");
        auto receiver = makeManager();
        load(*receiver, receiverConfig(ipv6));
        // The receiver is updated before the sender is configured, because the sender's
        // configuration needs the port that the sensor is bound to.
        receiver->update();
        UDPSensor* in = udpSensorOf(*receiver);
        ASSERT_NE(in, nullptr);

        auto sender = makeManager();
        load(*sender, senderConfig(ipv6, ipv6 ? "::1" : "127.0.0.1", in->getLocalPort()));
        FakeSensor* source = sourceOf(*sender);
        ASSERT_NE(source, nullptr);
        source->reportsNewData = true;
        source->warningLevel = MAYBE_WRONG;
        recordOf<Altitude_Data>(*source, SensorDataType::Altitude).altitude = 1500.25;
        // A time stamp other than zero makes the byte comparison below notice if it is lost on the
        // way.
        recordOf<Altitude_Data>(*source, SensorDataType::Altitude).timeStamp = 77;
        recordOf<Heading_Data>(*source, SensorDataType::Heading).heading = 270.5;
        recordOf<Position_Data>(*source, SensorDataType::Position).longitude = -3.5;
        fillTraffic(recordOf<Traffic_Data>(*source, SensorDataType::Traffic), 3);

        sender->update();  // the first frame only creates the forwarder's socket
        std::uint64_t datagrams = 0;
        for (const double altitude : {1500.25, 1600.75}) {
            recordOf<Altitude_Data>(*source, SensorDataType::Altitude).altitude = altitude;
            // 40 ms is just more than the 37 ms send interval, so this frame is allowed to send.
            clock.advance(40);
            sender->update();
            // The count is a running total, so each round waits for exactly one further datagram.
            ASSERT_TRUE(receiveDatagrams(*in, ++datagrams));
            for (std::int32_t type : kSourceTypes) {
                SCOPED_TRACE(type);
                ISensor* received = receiver->getSensor(type);
                EXPECT_TRUE(received->hasNewData(type));
                // Comparing serialized bytes covers all stored fields of a record at once,
                // including the time stamp and the list of traffic targets.
                EXPECT_EQ(serialized(*received->getData(type)), serialized(*source->getData(type)));
                EXPECT_EQ(received->getWarningLevel(type), MAYBE_WRONG);
            }
            EXPECT_DOUBLE_EQ(recordOf<Altitude_Data>(*in, SensorDataType::Altitude).altitude, altitude);
            // Types the sender leaves to its null sensor are not sent.
            EXPECT_FALSE(in->hasNewData(SensorDataType::GPS));
        }
    }
}

TEST_F(UDPForwarderTest, RelaysToAnotherInstanceWithoutEchoingItsOwnPackets) {
    // The relay listens on one port and forwards both to that same port (as its own broadcast comes back to
    // it) and to a further instance.
    load(*manager, receiverConfig(false));
    manager->update();
    UDPSensor* in = udpSensorOf(*manager);
    ASSERT_NE(in, nullptr);
    const UdpPeer next;
    // This forwarder sends back to the relay's own input port, which creates the echo that has to
    // be ignored; the second one leads to the observer.
    addUnicastForwarder(*manager, in->getLocalPort());
    addUnicastForwarder(*manager, next.port());

    const UdpPeer source;
    // Only the first three frames bring data. The other 37 advance the clock by 37 * 40 = 1480 ms
    // without any, so that the time-out can be observed.
    for (int frame = 0; frame < 40; ++frame) {
        clock.advance(40);
        if (frame < 3) {
            const double altitude = 1000.0 + frame;
            ASSERT_TRUE(source.sendTo(
                in->getLocalPort(),
                sdatPacket(SensorDataType::Altitude, valuePayload(altitude, 0), GOOD, std::uint8_t(frame + 1))));
            // Updates until the new altitude has arrived. The clock stands still meanwhile, so
            // however many passes this takes, they belong to the same moment for the forwarders.
            for (int i = 0; i < 2000 && recordOf<Altitude_Data>(*in, SensorDataType::Altitude).altitude != altitude;
                 ++i) {
                manager->update();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        } else {
            manager->update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // The first frame created the forwarders' sockets; the next two packets went on, once each.
    const std::vector<Bytes> relayed = next.receiveAll();
    // More than two would mean that an echoed packet was taken for new data and relayed once more.
    ASSERT_EQ(relayed.size(), 2u);
    for (std::size_t i = 0; i < relayed.size(); ++i) {
        const auto packets = packetsOf(relayed[i]);
        ASSERT_EQ(packets.size(), 1u);
        EXPECT_EQ(packets[0].type, SensorDataType::Altitude);
        // The altitudes sent were 1000, 1001 and 1002; the relayed packets carry the last two.
        EXPECT_EQ(packets[0].payload, valuePayload(1001.0 + double(i), 0));
    }
    // Its own two datagrams did come back and were skipped: the data went stale as it should.
    EXPECT_GE(in->getReceivedDatagrams(), 5u);
    // Three datagrams from the source and two echoes make up the five. Searching backwards from
    // position 0 can only match at the start, so the text has to begin with the time-out message.
    EXPECT_EQ(in->getStatusText().rfind("Timeout: ", 0), 0u);
    EXPECT_EQ(manager->getWarningLevel(), WRONG);
}

// A record is new for one frame only, so the forwarder has to remember it when that frame does not
// send.
TEST_F(UDPForwarderTest, RecordsNewInASkippedFrameAreSentLater) {
    const UdpPeer peer;
    load(*manager, senderConfig(false, "127.0.0.1", peer.port()));
    FakeSensor* source = sourceOf(*manager);
    ASSERT_NE(source, nullptr);
    source->reportsNewData = true;
    source->warningLevel = MAYBE_WRONG;
    recordOf<Altitude_Data>(*source, SensorDataType::Altitude).altitude = 100.0;
    recordOf<Heading_Data>(*source, SensorDataType::Heading).heading = 10.0;
    Position_Data& position = recordOf<Position_Data>(*source, SensorDataType::Position);

    // Frames 36 ms apart against the 37 ms interval: the third frame is too early to send.
    const struct {
        std::int64_t time;
        std::vector<std::int32_t> newTypes;
    } frames[] = {
        {10000, {SensorDataType::Altitude}},  // creates the socket
        {10036, {SensorDataType::Heading}},   // sends heading and altitude
        {10072, {SensorDataType::Position}},  // within the interval
        {10108, {}},                          // sends the position, new only in the skipped frame
    };
    // 10072 is 36 ms after the send at 10036 and therefore too early, while 10108 is 72 ms after
    // it and sends.
    for (const auto& f : frames) {
        clock.set(f.time);
        // Restricts which types count as new in this frame, although the sensor still serves all
        // of them.
        source->newTypes = f.newTypes;
        if (f.time == 10072) {
            position.longitude = 1.0;
            position.latitude = 2.0;
        }
        manager->update();
    }

    const std::vector<Bytes> datagrams = peer.receiveAll();
    ASSERT_EQ(datagrams.size(), 2u);
    const auto first = packetsOf(datagrams[0]);
    // Altitude was new in the frame that only created the socket, and it is carried along behind
    // the heading.
    EXPECT_EQ(typesOf(first), (std::vector<std::int32_t>{SensorDataType::Heading, SensorDataType::Altitude}));
    for (const PeerPacket& p : first) {
        // The sequence is the time in whole intervals, reduced to one byte: 10036 / 37 is 271, and
        // 271 % 256 is 15.
        EXPECT_EQ(p.sequence, 10036 / 37 % 256);
        EXPECT_EQ(p.level, MAYBE_WRONG);
    }
    EXPECT_EQ(first[0].payload, valuePayload(10.0, 0));
    EXPECT_EQ(first[1].payload, valuePayload(100.0, 0));
    const auto second = packetsOf(datagrams[1]);
    // Heading and altitude were sent already and must not be repeated here.
    ASSERT_EQ(typesOf(second), (std::vector<std::int32_t>{SensorDataType::Position}));
    EXPECT_EQ(second[0].sequence, 10108 / 37 % 256);
    EXPECT_EQ(second[0].payload, concat({leF64(1.0), leF64(2.0), le32(0)}));
}

// Compares complete datagrams byte by byte, so a change to the header, the byte order or the
// checksum fails here even if sender and receiver were changed together.
TEST_F(UDPForwarderTest, EncodesTheKnownExamplePackets) {
    const struct {
        const char* what;
        // The multiples of 37 pick the sequence: 512 % 256 gives 0 and 519 % 256 gives 7.
        std::int64_t time;  // the sequence is this / 37 modulo 256
        std::int32_t type;
        SensorWarningLevel level;
        // The header takes 15 bytes: four letters, the type and the payload length in four bytes
        // each, then checksum, level and sequence. The payload follows.
        Bytes expected;
        // The checksum is the sum of all other bytes modulo 256. For the first packet the letters
        // add up to 0x16c, type 9 and length 12 bring that to 0x181, and 0x81 remains.
        std::uint8_t checksum;
    } cases[] = {
        {"airspeed 0, level 0, sequence 0", 37 * 512, SensorDataType::AirSpeed, GOOD,
         concat({{'S', 'D', 'a', 't', 9, 0, 0, 0, 12, 0, 0, 0, 0x81, 0, 0}, repeat(0, 12)}), 0x81},
        {"altitude 400 m, level 1, sequence 7", 37 * 519, SensorDataType::Altitude, MAYBE_WRONG,
         concat(
             {{'S', 'D', 'a', 't', 5, 0, 0, 0, 12, 0, 0, 0, 0x3E, 1, 7}, {0, 0, 0, 0, 0, 0, 0x79, 0x40}, repeat(0, 4)}),
         0x3E},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const UdpPeer peer;
        FakeSensor sensor(*manager, "S", {c.type});
        sensor.reportsNewData = true;
        sensor.warningLevel = c.level;
        UDPForwarder forwarder(nullptr, unicast(peer.port()), routeAll(sensor));
        // Creates the socket and marks the record as due; the datagram follows with the second
        // call, under the time set in between.
        forwarder.forward(&sensor);
        clock.set(c.time);
        forwarder.forward(&sensor);
        const auto datagram = peer.receive();
        ASSERT_TRUE(datagram);
        EXPECT_EQ(*datagram, c.expected);
        EXPECT_EQ((*datagram)[12], c.checksum);
    }
}

TEST_F(UDPForwarderTest, ARecordLargerThanTheBufferGrowsItAfterSendingWhatWasCollected) {
    const UdpPeer peer;
    FakeSensor sensor(*manager, "S", {SensorDataType::Altitude, SensorDataType::Traffic});
    sensor.reportsNewData = true;
    // 40 targets need 1 + 40 * 53 = 2121 bytes of payload, or 2136 with the 15-byte header.
    fillTraffic(recordOf<Traffic_Data>(sensor, SensorDataType::Traffic), 40);
    UDPForwarder forwarder(nullptr, unicast(peer.port()), routeAll(sensor));
    forwarder.forward(&sensor);
    EXPECT_FALSE(peer.receive(50));  // the first call only creates the socket
    clock.advance(40);
    forwarder.forward(&sensor);

    const std::vector<Bytes> datagrams = peer.receiveAll();
    // The altitude is already waiting in the buffer when the traffic record turns out not to fit,
    // so it leaves in a datagram of its own before the buffer grows.
    ASSERT_EQ(datagrams.size(), 2u);
    EXPECT_EQ(typesOf(packetsOf(datagrams[0])), (std::vector<std::int32_t>{SensorDataType::Altitude}));
    const auto traffic = packetsOf(datagrams[1]);
    ASSERT_EQ(typesOf(traffic), (std::vector<std::int32_t>{SensorDataType::Traffic}));
    EXPECT_EQ(traffic[0].payload.size(), 1u + 40u * 53u);
    // 3072 is the next multiple of 1024 above the 2136 bytes needed.
    EXPECT_EQ(forwarder.getBufferSize(), 3072u);
}

TEST_F(UDPForwarderTest, PausedForwarderSendsNothingAndForgetsWhatWasDue) {
    const UdpPeer peer;
    FakeSensor sensor(*manager, "S", {SensorDataType::Altitude, SensorDataType::Heading});
    sensor.reportsNewData = true;
    UDPForwarder forwarder(nullptr, unicast(peer.port()), routeAll(sensor));
    forwarder.forward(&sensor);
    // Both types became due in the call before, so this shows that pausing drops pending records
    // and does not just delay them.
    forwarder.setPaused(true);
    clock.advance(40);
    forwarder.forward(&sensor);
    EXPECT_FALSE(peer.receive(50));

    forwarder.setPaused(false);
    // Altitude is no longer reported as new, so it could only reach the next datagram if it had
    // been remembered across the pause.
    sensor.newTypes = std::vector<std::int32_t>{SensorDataType::Heading};
    clock.advance(40);
    forwarder.forward(&sensor);
    const auto datagram = peer.receive();
    ASSERT_TRUE(datagram);
    EXPECT_EQ(typesOf(packetsOf(*datagram)), (std::vector<std::int32_t>{SensorDataType::Heading}));
}

TEST_F(UDPForwarderTest, FactoryLoadsSavesAndRefusesTargetsThatAreNoAddress) {
    // The settings are compared for refused sections too: loadSettings leaves what it read in
    // place and signals the refusal through its result. An address is not checked while broadcast
    // is on, which is why the text anything loads.
    const struct {
        const char* section;
        bool loads;
        bool ipv6, broadcast;
        const char* address;
        std::int32_t port;
        // Null means that the log is not examined for this case.
        const char* logged;
    } cases[] = {
        {"", true, false, true, "255.255.255.255", 1991, nullptr},
        {"Broadcast = 0\nTargetAddress = 192.168.1.7\nTargetPort = 2000\n", true, false, false, "192.168.1.7", 2000,
         nullptr},
        {"Ipv6 = 1\nBroadcast = 0\nTargetAddress = fe80::1\n", true, true, false, "fe80::1", 1991, nullptr},
        {"Broadcast = 1\nTargetAddress = anything\n", true, false, true, "anything", 1991, nullptr},
        {"Broadcast = 0\nTargetAddress = tablet.local\n", false, false, false, "tablet.local", 1991,
         "UDP forwarding is off: the target address \"tablet.local\" is not an IPv4 address.\n"},
        {"Ipv6 = 1\nBroadcast = 0\nTargetAddress = 192.168.1.7\n", false, true, false, "192.168.1.7", 1991,
         "UDP forwarding is off: the target address \"192.168.1.7\" is not an IPv6 address.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section);
        IniFile ini;
        ini.parseText((std::string("[F0]\n") + c.section).c_str());
        UDPForwarderFactory factory(*manager);
        // Searching from the old end of the log keeps a message from an earlier case from
        // satisfying this one.
        const std::size_t logBefore = logText().size();
        EXPECT_EQ(factory.loadSettings(ini, "F0"), c.loads);
        EXPECT_EQ(factory.getSettings().ipv6, c.ipv6);
        EXPECT_EQ(factory.getSettings().broadcast, c.broadcast);
        EXPECT_EQ(factory.getSettings().targetAddress, c.address);
        EXPECT_EQ(factory.getSettings().targetPort, c.port);
        if (c.logged) {
            EXPECT_NE(logText().find(c.logged, logBefore), std::string::npos);
        }
    }

    UDPForwarderFactory factory(*manager);
    EXPECT_EQ(factory.getName(), "UDP");
    IniFile stored;
    stored.parseText("[F3]\nIpv6 = 1\nBroadcast = 0\nTargetAddress = ::1\nTargetPort = 4444\n");
    ASSERT_TRUE(factory.loadSettings(stored, "F3"));
    IniFile saved;
    // Saved under another section name than it was loaded from, to show that the name comes from
    // the argument and is not remembered.
    EXPECT_TRUE(factory.saveSettings(saved, "F1"));
    EXPECT_EQ(saved.toString(), "[F1]\nBroadcast = 0\nIpv6 = 1\nTargetAddress = ::1\nTargetPort = 4444\n\n");
    // The dialog starts from the defaults, not from what was loaded before.
    EXPECT_TRUE(factory.settingsDialog());
    EXPECT_TRUE(factory.getSettings().broadcast);
    EXPECT_FALSE(factory.getSettings().ipv6);
    EXPECT_EQ(factory.getSettings().targetPort, 1991);
}

// Types without a real sensor behind them must not appear in the routing.
TEST_F(UDPForwarderTest, FactoryRoutesOnlyTypesServedByRealSensors) {
    load(*manager, senderConfig(false, "127.0.0.1", 9));
    UDPForwarderFactory factory(*manager);
    IniFile ini;
    // The section is absent here, and loading still succeeds because the defaults apply.
    ASSERT_TRUE(factory.loadSettings(ini, "F0"));
    std::vector<std::int32_t> routed;
    for (const auto& route : factory.getRouting()) {
        EXPECT_EQ(route.second, manager->getSensorAt(1));
        routed.push_back(route.first);
    }
    // Compares the order as well, so the routes have to be visited in the order of kSourceTypes.
    EXPECT_EQ(routed, kSourceTypes);
}

TEST_F(UDPForwarderTest, BroadcastsReachASensorAndMistypedAddressesAreNeverSent) {
    // The sensor and the forwarders open their sockets inside the callback, which places them in
    // the private namespace and keeps the broadcasts off the real network.
    const bool ran = runInPrivateNetwork([this] {
        for (const bool ipv6 : {false, true}) {
            SCOPED_TRACE(ipv6 ? "ipv6" : "ipv4");
            UDPSensorSettings listen;
            listen.ipv6 = ipv6;
            listen.bindPort = 0;
            UDPSensor in(*manager, listen, {SensorDataType::Altitude});
            // The port is read further down, so the sensor has to be updated first to have its
            // socket bound.
            in.update();
            FakeSensor source(*manager, "S", {SensorDataType::Altitude});
            source.reportsNewData = true;
            recordOf<Altitude_Data>(source, SensorDataType::Altitude).altitude = 2500.0;

            // Broadcast is the default of these settings, so only the address family and the port
            // need to be set.
            UDPForwarderSettings broadcast;
            broadcast.ipv6 = ipv6;
            broadcast.targetPort = in.getLocalPort();
            UDPForwarder forwarder(nullptr, broadcast, routeAll(source));
            forwarder.forward(&source);
            // IPv6 has no broadcast, so the all-nodes multicast group takes its place.
            EXPECT_EQ(forwarder.getDestination(), ipv6 ? "FF02::1" : "255.255.255.255");
            clock.advance(40);
            forwarder.forward(&source);
            EXPECT_TRUE(receiveDatagrams(in, 1));
            EXPECT_DOUBLE_EQ(recordOf<Altitude_Data>(in, SensorDataType::Altitude).altitude, 2500.0);

            // A destination that is no address is refused, never turned into the broadcast address. (The
            // multicast may reach the sensor twice in this network, through both ends of the pair.)
            const auto settle = [&in] {
                for (int i = 0; i < 50; ++i) {
                    in.update();
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                return in.getReceivedDatagrams();
            };
            // Late duplicates of the multicast are taken in before this count is made; otherwise
            // one of them could look like a datagram from the refused forwarder.
            const std::uint64_t received = settle();
            UDPForwarderSettings mistyped = broadcast;
            mistyped.broadcast = false;
            mistyped.targetAddress = "tablet";
            UDPForwarder refused(nullptr, mistyped, routeAll(source));
            // With an accepted address the first call would create the socket and the later ones,
            // 40 ms apart, would send, so three calls are enough to expose a wrong fallback.
            for (int i = 0; i < 3; ++i) {
                refused.forward(&source);
                clock.advance(40);
            }
            EXPECT_NE(logText().find(invalidTargetAddressText("tablet", ipv6)), std::string::npos);
            // The same waiting period is run again, giving a datagram that should not exist time
            // to arrive and be counted.
            EXPECT_EQ(settle(), received);
        }
    });
    if (!ran) GTEST_SKIP() << "no private network namespace could be made";
}
