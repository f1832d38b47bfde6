/*
 * Exercises a UDP sensor end to end: test peers send framed packets through real sockets, the
 * sensor's update reads them, and the checks look at the records, warning levels, log and messages
 * that result. The fixture supplies a manager and two helpers, one that builds a sensor already
 * bound to a free port and one that sends datagrams and waits for them to be read. A sensor has to
 * be updated once before a peer can reach it, because that update creates the socket. Time-outs
 * and notice intervals run on a test clock that is advanced by hand, while waiting for datagrams
 * takes real time. Some tests drive the sensor through a manager loaded from configuration text,
 * to see how its levels affect the manager's overall level.
 */
#include "sensors/UDPSensor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "PacketPeer.h"
#include "UdpInstances.h"
#include "sensors/SensorContext.h"
#include "sensors/SensorData.h"
#include "sensors/SensorManager.h"
#include "tests/support/NullScreen.h"

using namespace altivue;
using namespace altivue::test;

namespace {

// gtest builds a new fixture object for each test, so a manager and what it holds do not carry
// over from one test to the next.
class UDPSensorTest : public UdpTest {
protected:
    // A sensor alone, listening on a port of the system's choice once its first update has run.
    std::unique_ptr<UDPSensor> makeSensor(bool ipv6 = false, std::int32_t timeOut = 500) {
        // Port 0 lets the system pick a free port, so a test cannot collide with a program that
        // holds a fixed one. The number is known only after the bind, which is why peers ask
        // getLocalPort() for it.
        UDPSensorSettings settings;
        settings.ipv6 = ipv6;
        settings.bindPort = 0;
        settings.timeOut = timeOut;
        // The sensor is given the types 0 to kSensorDataTypeCount - 1, so a packet refused in
        // these tests is not refused for want of a subscribed type.
        std::vector<std::int32_t> types;
        for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type) types.push_back(type);
        auto sensor = std::make_unique<UDPSensor>(*manager, settings, types);
        // These are EXPECT checks because gtest's ASSERT macros return without a value and so
        // cannot be used in a function that returns one. The update gives false since no packet
        // can have been accepted yet.
        EXPECT_FALSE(sensor->update());  // creates and binds the socket
        EXPECT_NE(sensor->getLocalPort(), 0);
        return sensor;
    }

    // Sends the datagrams one after the other and lets the sensor read them; true when the update that read
    // the last one accepted a packet.
    bool deliver(UDPSensor& sensor, const UdpPeer& peer, const std::vector<Bytes>& datagrams) {
        bool accepted = false;
        for (const Bytes& d : datagrams) {
            // A datagram is sent only after the one before it has been read, so they are judged in
            // the order of the list. The target is the present count plus one, which also works
            // for a sensor that has received datagrams before.
            EXPECT_TRUE(peer.sendTo(sensor.getLocalPort(), d));
            // Overwritten on each pass, so the results of earlier datagrams are lost. A test that
            // needs the verdict on every packet must call deliver once per packet. An empty list
            // gives false.
            accepted = receiveDatagrams(sensor, sensor.getReceivedDatagrams() + 1);
        }
        return accepted;
    }

    // The cast is unchecked and the pointer is not tested, so the sensor must hold an altitude
    // record. Those from makeSensor do; getData gives null for a type outside the range.
    static double altitudeOf(UDPSensor& sensor) {
        return static_cast<Altitude_Data*>(sensor.getData(SensorDataType::Altitude))->altitude;
    }

    // Sensors take this manager by reference. Those local to a test body are destroyed before the
    // fixture's members, so the manager outlives them.
    std::unique_ptr<SensorManager> manager = makeManager();
};

// The payload is an 8-byte double and a 4-byte time stamp of 0. With 15 bytes of framing the
// packet is 27 bytes long, a size that the direct calls to handleDatagram rely on.
Bytes altitudePacket(double metres, std::uint8_t sequence, std::int8_t level = GOOD) {
    return sdatPacket(SensorDataType::Altitude, valuePayload(metres, 0), level, sequence);
}

}  // namespace

// No sensor takes part here. The test pins the packet builder to fixed bytes, so that a mistake
// shared by builder and receiver cannot pass unnoticed: 15 bytes of framing plus 12 of payload
// make 27, with the checksum in byte 12.
TEST_F(UDPSensorTest, HandPackedExamplesHaveTheKnownChecksums) {
    const Bytes airSpeed = sdatPacket(SensorDataType::AirSpeed, repeat(0, 12), GOOD, 0);
    EXPECT_EQ(airSpeed.size(), 27u);
    EXPECT_EQ(airSpeed[12], 0x81);
    EXPECT_EQ(altitudePacket(400.0, 7, MAYBE_WRONG)[12], 0x3E);
}

TEST_F(UDPSensorTest, PacketsFromAPeerBecomeRecordsWithTheirLevels) {
    for (const bool ipv6 : {false, true}) {
        SCOPED_TRACE(ipv6 ? "ipv6" : "ipv4");
        auto sensor = makeSensor(ipv6);
        const UdpPeer peer(ipv6);
        // Three records of one burst in one datagram, all with the burst's sequence.
        const Bytes datagram =
            concat({altitudePacket(1234.5, 7, MAYBE_WRONG),
                    sdatPacket(SensorDataType::Heading, valuePayload(123.5, 42), GOOD, 7),
                    sdatPacket(SensorDataType::Position, concat({leF64(-71.25), leF64(42.5), le32(99)}), GOOD, 7)});
        // All three records carry sequence 7, so this also shows that a sequence equal to the
        // reference is accepted. If equal numbers were dropped, only the altitude would get
        // through.
        ASSERT_TRUE(deliver(*sensor, peer, {datagram}));

        EXPECT_DOUBLE_EQ(altitudeOf(*sensor), 1234.5);
        const auto* heading = static_cast<Heading_Data*>(sensor->getData(SensorDataType::Heading));
        EXPECT_DOUBLE_EQ(heading->heading, 123.5);
        EXPECT_EQ(heading->timeStamp, 42);
        const auto* position = static_cast<Position_Data*>(sensor->getData(SensorDataType::Position));
        EXPECT_DOUBLE_EQ(position->longitude, -71.25);
        EXPECT_DOUBLE_EQ(position->latitude, 42.5);
        for (std::int32_t type : {SensorDataType::Altitude, SensorDataType::Heading, SensorDataType::Position}) {
            EXPECT_TRUE(sensor->hasNewData(type)) << type;
        }
        EXPECT_FALSE(sensor->hasNewData(SensorDataType::GPS));
        EXPECT_EQ(sensor->getWarningLevel(SensorDataType::Altitude), MAYBE_WRONG);
        EXPECT_EQ(sensor->getWarningLevel(SensorDataType::Heading), GOOD);
        // The age is exactly 0 because the test clock has not been advanced, however long the
        // datagram really took to arrive.
        EXPECT_EQ(sensor->getStatusText(), "Last Update: 0 ms");

        // Nothing more arrived: nothing is new.
        EXPECT_FALSE(sensor->update());
        // The new-data flag lasts only until the next update, even one that reads nothing. The
        // record itself stays, so readers have to look at the flag in the same cycle.
        EXPECT_FALSE(sensor->hasNewData(SensorDataType::Altitude));
    }
}

// Each case starts from an accepted packet of 100 m with sequence 100. An altitude of 100
// afterwards means the bytes were rejected, and 500 means the good packet was found among them.
TEST_F(UDPSensorTest, DamagedAndForeignBytesNeverTouchTheRecords) {
    const Bytes good = altitudePacket(500.0, 101);
    Bytes flipped = good;
    // Flips one bit of the payload and leaves the checksum as it was, so the two no longer agree.
    flipped[20] ^= 0x40;
    Bytes badLength = altitudePacket(500.0, 101);  // length field 0 instead of 12: the checksum no longer fits
    badLength[8] = 0;
    Bytes corruptHeaderLength = sdatPacket(SensorDataType::Altitude, valuePayload(700.0, 0), GOOD, 101);
    // The length is stored low byte first: 0xe8 and 0x03 give 0x03e8, which is 1000. The parser
    // must give up this header but go on searching behind it, or the good packet that follows in
    // the same datagram would be lost.
    corruptHeaderLength[8] = 0xe8;  // claims 1000 bytes, more than the datagram holds
    corruptHeaderLength[9] = 0x03;
    const struct {
        const char* what;
        std::vector<Bytes> datagrams;  // after a first packet of 100 m with sequence 100
        bool lastAccepted;
        double altitude;
        // A null pointer means that the log is not checked for this case, not that it must stay
        // empty.
        const char* logged;
    } cases[] = {
        {"garbage before the packet", {concat({{'x', 'S', 'D', 'a', 0, 1}, good})}, true, 500.0, nullptr},
        {"garbage around the packet",
         {concat({repeat(0xff, 40), good, {'S', 'D', 'a', 't', 1, 2, 3}})},
         true,
         500.0,
         nullptr},
        {"one flipped payload byte", {flipped}, false, 100.0, "Wrong checksum\n"},
        {"a length that breaks the checksum", {badLength}, false, 100.0, "Wrong checksum\n"},
        {"packet cut off by the datagram's end", {Bytes(good.begin(), good.end() - 1)}, false, 100.0, nullptr},
        {"a magic and half a header at the end", {concat({good, {'S', 'D', 'a', 't', 5, 0, 0}})}, true, 500.0, nullptr},
        {"a header that claims more than the datagram, then a packet",
         {concat({corruptHeaderLength, good})},
         true,
         500.0,
         nullptr},
        {"type 18 with a right checksum, then a packet",
         {concat({sdatPacket(18, valuePayload(900.0, 0), GOOD, 101), good})},
         true,
         500.0,
         nullptr},
        {"type -1 with a right checksum", {sdatPacket(-1, valuePayload(900.0, 0), GOOD, 101)}, false, 100.0, nullptr},
        {"a payload too short for the type",
         {sdatPacket(SensorDataType::Altitude, repeat(0, 8), GOOD, 101)},
         false,
         100.0,
         "The UDP sensor refused 1 record: data type 5 damaged or out of range.\n"},
        // A damaged packet with a far sequence must not become the reference, or the next good one would be
        // taken as out of order.
        {"damaged packet with a far sequence, then the next packet",
         {[] {
              // Sequence 200 is 100 ahead of the reference 100, so the number alone would let it
              // pass. Were it adopted, the good packet would be judged as 101 - 200 = -99 and
              // dropped. Only the checksum byte is changed, so the rest of the packet stays
              // plausible.
              Bytes far = altitudePacket(900.0, 200);
              far[12] ^= 1;
              return far;
          }(),
          good},
         true,
         500.0,
         "Wrong checksum\n"},
        {"foreign type with a far sequence, then the next packet",
         {sdatPacket(40, valuePayload(900.0, 0), GOOD, 200), good},
         true,
         500.0,
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto sensor = makeSensor();
        const UdpPeer peer;
        ASSERT_TRUE(deliver(*sensor, peer, {altitudePacket(100.0, 100)}));
        // The log already holds text from earlier cases. Remembering its length lets the check
        // below look only at what this case added.
        const std::size_t logBefore = logText().size();
        EXPECT_EQ(deliver(*sensor, peer, c.datagrams), c.lastAccepted);
        EXPECT_DOUBLE_EQ(altitudeOf(*sensor), c.altitude);
        for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type) {
            // Covers all the types, so a rejected packet may not mark some other record as new
            // either. Where the last datagram was accepted, altitude alone is new.
            EXPECT_EQ(sensor->hasNewData(type), c.lastAccepted && type == SensorDataType::Altitude) << type;
        }
        const std::string logged = logText().substr(logBefore);
        if (c.logged) {
            EXPECT_NE(logged.find(c.logged), std::string::npos) << logged;
        }

        // The same bytes handed over in buffers of exactly their size: nothing is read beyond them.
        auto direct = makeSensor();
        EXPECT_TRUE(direct->handleDatagram(altitudePacket(100.0, 100).data(), 27));
        bool accepted = false;
        for (const Bytes& d : c.datagrams) {
            auto exact = std::make_unique<std::uint8_t[]>(d.size());
            std::copy(d.begin(), d.end(), exact.get());
            accepted = direct->handleDatagram(exact.get(), d.size());
        }
        EXPECT_EQ(accepted, c.lastAccepted);
        EXPECT_DOUBLE_EQ(altitudeOf(*direct), c.altitude);
    }
}

// The distance is the new number minus the reference, wrapped modulo 256 into a signed byte. From
// 250 to 5 it is -245, which wraps to 11 ahead; from 5 to 250 it is 245, which wraps to -11. Zero
// or more is accepted, and anything negative is out of order.
TEST_F(UDPSensorTest, SequenceTestDropsOldPacketsAndFollowsARestartedSender) {
    const struct {
        std::uint8_t reference;
        std::uint8_t next;
        bool accepted;
    } cases[] = {
        {100, 101, true}, {100, 100, true},  {100, 99, false},
        {100, 98, false}, {100, 97, false},  {250, 5, true},  // a wrap forward
        {5, 250, false},  {1, 255, false},                    // back across the wrap
        {100, 227, true}, {100, 229, false},                  // 127 ahead; 127 behind
    };
    for (const auto& c : cases) {
        // The casts make the numbers readable, since a std::uint8_t would be streamed as a
        // character.
        SCOPED_TRACE(testing::Message() << int(c.reference) << " then " << int(c.next));
        auto sensor = makeSensor();
        const UdpPeer peer;
        ASSERT_TRUE(deliver(*sensor, peer, {altitudePacket(100.0, c.reference)}));
        EXPECT_EQ(deliver(*sensor, peer, {altitudePacket(200.0, c.next)}), c.accepted);
        EXPECT_DOUBLE_EQ(altitudeOf(*sensor), c.accepted ? 200.0 : 100.0);
    }

    // A sender that restarted: 27 packets in a row are dropped and logged, the 28th is taken and becomes
    // the reference.
    auto sensor = makeSensor();
    const UdpPeer peer;
    ASSERT_TRUE(deliver(*sensor, peer, {altitudePacket(100.0, 100)}));
    const std::size_t logBefore = logText().size();
    // Sequence 10 against the reference 100 gives -90 each time, because a dropped packet does not
    // move the reference. Without the limit on drops in a row, a restarted sender would stay shut
    // out until its own count caught up.
    for (int i = 1; i <= 27; ++i) EXPECT_FALSE(deliver(*sensor, peer, {altitudePacket(300.0 + i, 10)})) << i;
    const std::string logged = logText().substr(logBefore);
    EXPECT_NE(logged.find("outOfOrder: seqNr=10 oldSeqNr=100 Diff=-90 Counter=1\n"), std::string::npos);
    EXPECT_NE(logged.find("outOfOrder: seqNr=10 oldSeqNr=100 Diff=-90 Counter=27\n"), std::string::npos);
    EXPECT_EQ(logged.find("Counter=28"), std::string::npos);
    EXPECT_TRUE(deliver(*sensor, peer, {altitudePacket(400.5, 10)}));
    EXPECT_DOUBLE_EQ(altitudeOf(*sensor), 400.5);
    // 9 against the new reference 10 is -1 and is dropped; 11 is +1 and is taken. Against the old
    // reference 100, both would have been dropped.
    EXPECT_FALSE(deliver(*sensor, peer, {altitudePacket(401.5, 9)}));  // judged against the new reference
    EXPECT_TRUE(deliver(*sensor, peer, {altitudePacket(402.5, 11)}));
    EXPECT_DOUBLE_EQ(altitudeOf(*sensor), 402.5);
}

TEST_F(UDPSensorTest, TheFirstPacketIsTheSequenceReference) {
    auto sensor = makeSensor();
    const UdpPeer peer;
    // Shows that no starting reference is assumed. Measured from an initial 0, the number 200
    // would wrap to -56 and the first packet would be dropped as out of order.
    EXPECT_TRUE(deliver(*sensor, peer, {altitudePacket(100.0, 200)}));
    EXPECT_DOUBLE_EQ(altitudeOf(*sensor), 100.0);
}

TEST_F(UDPSensorTest, EveryTypeTurnsWrongAtTheTimeOut) {
    auto receiver = makeManager();
    load(*receiver, receiverConfig(false));
    receiver->update();  // the UDP sensor creates its socket
    UDPSensor* sensor = udpSensorOf(*receiver);
    ASSERT_NE(sensor, nullptr);
    const UdpPeer peer;
    ASSERT_TRUE(peer.sendTo(sensor->getLocalPort(), altitudePacket(100.0, 1, MAYBE_WRONG)));
    // The datagram may need a moment to arrive, so the manager is updated about once per
    // millisecond of real time, for 2000 rounds at most. The test clock stands still meanwhile,
    // which keeps the ages below exact.
    for (int i = 0; i < 2000 && sensor->getReceivedDatagrams() < 1; ++i) {
        receiver->update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(sensor->getReceivedDatagrams(), 1u);
    EXPECT_EQ(receiver->getWarningLevel(), MAYBE_WRONG);

    clock.advance(400);
    receiver->update();
    EXPECT_EQ(sensor->getStatusText(), "Last Update: 400 ms");
    EXPECT_EQ(sensor->getWarningLevel(SensorDataType::Altitude), MAYBE_WRONG);
    EXPECT_EQ(sensor->getWarningLevel(SensorDataType::GPS), GOOD);  // nothing received for it yet
    EXPECT_EQ(receiver->getWarningLevel(), MAYBE_WRONG);

    // 400 + 100 = 500 ms since the last packet, and the limit itself already counts as timed out.
    // Now the types that never received anything turn WRONG too, although GPS was still GOOD at
    // 400 ms.
    clock.advance(100);
    receiver->update();
    EXPECT_EQ(sensor->getStatusText(), "Timeout: 500 ms");
    for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type) EXPECT_EQ(sensor->getWarningLevel(type), WRONG);
    EXPECT_EQ(receiver->getWarningLevel(), WRONG);
}

// The peer goes on sending headings but its altitudes stop (a pressure sensor failing alone): the altitude turns
// WRONG at the time-out, the heading stays GOOD, and the lamp leaves green with the altimeter's flag.
TEST_F(UDPSensorTest, ATypeThatStopsAloneTurnsWrongAtTheTimeOut) {
    auto receiver = makeManager();
    // There is no timeOut key here, so the default of 500 ms applies. Only heading and altitude
    // are assigned to sensor 1.
    load(*receiver, "SensorCount = 2\nD" + intToString(SensorDataType::Heading) + " = 1\nD" +
                        intToString(SensorDataType::Altitude) + " = 1\n[S1]\nFactoryIndex = 0\nbindPort = 0\n");
    receiver->update();
    UDPSensor* sensor = udpSensorOf(*receiver);
    ASSERT_NE(sensor, nullptr);
    const UdpPeer peer;
    std::uint8_t sequence = 0;
    const auto send = [&](bool altitude) {
        // The sequence goes up once per datagram, and an altitude sent along shares the heading's
        // number, as the records of one burst do.
        const Bytes heading = sdatPacket(SensorDataType::Heading, valuePayload(90.0, 0), GOOD, ++sequence);
        const Bytes datagram = altitude ? concat({heading, altitudePacket(1000.0, sequence)}) : heading;
        const std::uint64_t before = sensor->getReceivedDatagrams();
        // A failing ASSERT inside the lambda leaves only the lambda. The test body carries on
        // after it.
        ASSERT_TRUE(peer.sendTo(sensor->getLocalPort(), datagram));
        for (int i = 0; i < 2000 && sensor->getReceivedDatagrams() == before; ++i) {
            receiver->update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(sensor->getReceivedDatagrams(), before + 1);
    };
    send(true);
    EXPECT_EQ(sensor->getWarningLevel(SensorDataType::Altitude), GOOD);
    // Six steps of 100 ms make the last altitude 600 ms old, past the limit of 500, while the
    // heading is renewed at every step. Since datagrams keep coming, this needs an age for each
    // type and not just one for the sensor.
    for (int i = 0; i < 6; ++i) {
        clock.advance(100);
        send(false);
    }
    EXPECT_EQ(sensor->getWarningLevel(SensorDataType::Heading), GOOD);
    EXPECT_EQ(sensor->getWarningLevel(SensorDataType::Altitude), WRONG);
    EXPECT_EQ(receiver->getWarningLevel(), WRONG);
    send(true);
    EXPECT_EQ(sensor->getWarningLevel(SensorDataType::Altitude), GOOD);
}

// An absent key and an empty value both give the default, whereas an explicit 0 for timeOut is
// kept. Numbers are read up to the first character that does not fit, so 12abc gives 12. For ipv6
// a nonzero number such as 2 counts as true, and a port of -5 is passed on unchanged.
TEST_F(UDPSensorTest, FactoryTakesTheDialogDefaultsForMissingKeys) {
    const struct {
        const char* section;
        bool ipv6;
        std::int32_t port, buffer, timeOut;
    } cases[] = {
        {"", false, 1991, 1048576, 500},
        {"ipv6 = \nbindPort = \n", false, 1991, 1048576, 500},
        {"ipv6 = 1\nbindPort = 2000\nbufferSize = 4096\ntimeOut = 250\n", true, 2000, 4096, 250},
        {"ipv6 = 2\nbindPort = 12abc\ntimeOut = 0\n", true, 12, 1048576, 0},
        {"ipv6 = x\nbindPort = -5\n", false, -5, 1048576, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section);
        IniFile ini;
        ini.parseText((std::string("[S1]\n") + c.section).c_str());
        UDPSensorFactory factory(*manager);
        factory.loadSettings(ini, "S1");
        EXPECT_EQ(factory.getSettings().ipv6, c.ipv6);
        EXPECT_EQ(factory.getSettings().bindPort, c.port);
        EXPECT_EQ(factory.getSettings().bufferSize, c.buffer);
        EXPECT_EQ(factory.getSettings().timeOut, c.timeOut);
    }

    UDPSensorFactory factory(*manager);
    EXPECT_EQ(factory.getName(), "UDP (forwarded data)");
    EXPECT_EQ(factory.getTypes().size(), 18u);
    IniFile ini;
    ini.setValue("S2", "bindPort", "2000");
    // The dialog call keeps the port already stored and writes the defaults for the other three
    // keys, so the section is complete afterwards.
    EXPECT_TRUE(factory.settingsDialog(ini, "S2"));
    EXPECT_EQ(ini.toString(), "[S2]\nbindPort = 2000\nbufferSize = 1048576\nipv6 = 0\ntimeOut = 500\n\n");
}

TEST_F(UDPSensorTest, AnUnboundSensorReportsEveryTypeWrong) {
    // The peer holds its port until the end of the test, so the sensor's bind to the same port has
    // to fail.
    const UdpPeer occupant;
    UDPSensorSettings settings;
    settings.bindPort = occupant.port();
    UDPSensor sensor(*manager, settings, {0, 1, 2});
    EXPECT_FALSE(sensor.update());
    EXPECT_NE(logText().find("Socket bind failed.\n"), std::string::npos);
    // A second update after the failed bind must be harmless and still report no data. The level
    // is WRONG without any time having passed on the clock, so it does not wait for the time-out.
    EXPECT_FALSE(sensor.update());
    EXPECT_EQ(sensor.getWarningLevel(SensorDataType::GPS), WRONG);
    // Types run from 0 to 17, so 18 is the first number outside the range.
    EXPECT_EQ(sensor.getData(18), nullptr);
    EXPECT_FALSE(sensor.supportsType(18));
}

// The screen's messages, seen through a sensor context without a device.
class MessageContext : public SensorContext {
public:
    struct Screen : NullScreen {
        void setMessage(const void*, const std::string& text, irr::s32, irr::s32) override { texts.push_back(text); }
        std::vector<std::string> texts;
    } messages;

    // The pointer is set in the constructor's body because messages is a member of this class and
    // does not exist until the base class has been built. It points into this very object, so a
    // copy would go on reporting to the original's list.
    MessageContext() { screen = &messages; }
    std::string getFullPath(const std::string& path) const override { return path; }
    void waitWhileInactive() override {}
    void fatalFileMissing(const std::string&) override {}
    void showInMaps(double, double) override {}
    void showMessageScreen(const wchar_t*) override {}
};

TEST_F(UDPSensorTest, ATakenPortIsToldOnScreen) {
    const UdpPeer occupant;
    // Declared before the manager and the sensor, and so destroyed after them. The manager is
    // given a pointer to the context, and the sensor a reference to the manager.
    MessageContext context;
    SensorManager owner(&context);
    UDPSensorSettings settings;
    settings.bindPort = occupant.port();
    UDPSensor sensor(owner, settings, {0});
    sensor.update();
    sensor.update();
    const std::string taken = "UDP port " + std::to_string(occupant.port()) +
                              " is in use by another program:\nThe UDP sensor receives no data.";
    // Two updates, one message: the failed bind is announced once and not again in each cycle.
    EXPECT_EQ(std::count(context.messages.texts.begin(), context.messages.texts.end(), taken), 1);
}

// Packets with a correct frame whose values are not finite or cannot be true: each is refused and counted,
// the last good value stays, its type turns WRONG, and the next good packet of the type makes it GOOD again.
TEST_F(UDPSensorTest, NonFiniteAndImpossibleValuesAreRefusedAndFlagged) {
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    Bytes nanMatrix;
    // Indices 0, 4 and 8 are the diagonal of the 3 by 3 matrix. This is the identity with NaN in
    // its centre, so a check of the first or last element alone would miss it.
    for (int i = 0; i < 9; ++i) nanMatrix = concat({nanMatrix, leF64(i == 4 ? nan : (i % 4 == 0 ? 1.0 : 0.0))});
    const struct {
        const char* what;
        std::int32_t type;
        Bytes goodPayload;
        Bytes badPayload;
    } cases[] = {
        {"altitude NaN", SensorDataType::Altitude, valuePayload(900.0, 0), valuePayload(nan, 0)},
        {"altitude beyond space", SensorDataType::Altitude, valuePayload(900.0, 0), valuePayload(1e7, 0)},
        {"vertical speed infinite", SensorDataType::VerticalSpeed, valuePayload(2.0, 0), valuePayload(-inf, 0)},
        {"turn rate NaN", SensorDataType::TurnRate, valuePayload(3.0, 0), valuePayload(nan, 0)},
        {"heading infinite", SensorDataType::Heading, valuePayload(90.0, 0), valuePayload(inf, 0)},
        {"air speed of a rocket", SensorDataType::AirSpeed, valuePayload(90.0, 0), valuePayload(50000.0, 0)},
        {"latitude beyond the pole", SensorDataType::Position, concat({leF64(8.0), leF64(49.0), le32(0)}),
         concat({leF64(8.0), leF64(91.0), le32(0)})},
        {"longitude NaN", SensorDataType::Position, concat({leF64(8.0), leF64(49.0), le32(0)}),
         concat({leF64(nan), leF64(49.0), le32(0)})},
        {"acceleration of 100 g", SensorDataType::Acceleration, concat({leF64(0), leF64(-9.81), leF64(0), le32(0)}),
         concat({leF64(0), leF64(-981.0), leF64(0), le32(0)})},
        {"attitude with NaN", SensorDataType::Attitude,
         concat({leF64(1), leF64(0), leF64(0), leF64(0), leF64(1), leF64(0), leF64(0), leF64(0), leF64(1), le32(0),
                 le32(0)}),
         concat({nanMatrix, le32(0), le32(0)})},
        {"attitude of zeros", SensorDataType::Attitude,
         concat({leF64(1), leF64(0), leF64(0), leF64(0), leF64(1), leF64(0), leF64(0), leF64(0), leF64(1), le32(0),
                 le32(0)}),
         concat({repeat(0, 72), le32(0), le32(0)})},
    };
    // The count runs on through all the cases, three packets for each. That is allowed because
    // every case has a new sensor, which takes its first packet as the reference whatever the
    // number.
    std::uint8_t sequence = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto sensor = makeSensor();
        const UdpPeer peer;
        ASSERT_TRUE(deliver(*sensor, peer, {sdatPacket(c.type, c.goodPayload, GOOD, ++sequence)}));
        EXPECT_EQ(sensor->getWarningLevel(c.type), GOOD);
        std::int32_t length = 0;
        const std::uint8_t* bytes = sensor->getData(c.type)->serialize(length);
        // The bytes are copied out, so the later comparison does not depend on what happens to the
        // buffer that serialize returned.
        const Bytes before(bytes, bytes + length);

        EXPECT_FALSE(deliver(*sensor, peer, {sdatPacket(c.type, c.badPayload, GOOD, ++sequence)}));
        EXPECT_EQ(sensor->getBadRecordCount(), 1u);
        EXPECT_EQ(sensor->getWarningLevel(c.type), WRONG);
        bytes = sensor->getData(c.type)->serialize(length);
        // Comparing the serialized bytes covers the whole record, so a refused packet may not
        // leave even one field changed. A position with a good longitude and a latitude of 91, for
        // example, must not be stored by half.
        EXPECT_EQ(Bytes(bytes, bytes + length), before);

        EXPECT_TRUE(deliver(*sensor, peer, {sdatPacket(c.type, c.goodPayload, GOOD, ++sequence)}));
        EXPECT_EQ(sensor->getWarningLevel(c.type), GOOD);
    }
}

// Refused records are told in the log and on screen: the first at once, then at most every ten seconds with
// the count since the last telling.
TEST_F(UDPSensorTest, RefusalsAreLoggedAndShownAtMostEveryTenSeconds) {
    auto sensor = makeSensor();
    std::vector<std::string> shown;
    sensor->setMessageSink([&](const void*, const std::string& text, std::int32_t level, std::int32_t ms) {
        EXPECT_GT(level, 0);
        EXPECT_GT(ms, 0);
        shown.push_back(text);
    });
    const UdpPeer peer;
    const auto refuse = [&](std::uint8_t sequence) {
        // 1e7 m is finite and arrives in a correct frame, so the packet passes the checksum and is
        // refused only for its value.
        EXPECT_FALSE(deliver(*sensor, peer, {altitudePacket(1e7, sequence)}));
    };
    const std::size_t logBefore = logText().size();
    refuse(1);
    for (std::uint8_t i = 2; i <= 4; ++i) refuse(i);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "The UDP sensor refused 1 record: data type 5 damaged or out of range.");
    // One millisecond short of the interval nothing is shown, and at the full interval the next
    // refusal is. This fixes the boundary on both sides.
    clock.advance(RefusalNotice::kIntervalMs - 1);
    refuse(5);
    EXPECT_EQ(shown.size(), 1u);
    clock.advance(1);
    refuse(6);
    ASSERT_EQ(shown.size(), 2u);
    // Refusals 2 to 5 were held back, and the sixth, which triggers the notice, is counted with
    // them: 4 + 1 = 5. The first is left out because it was told at once.
    EXPECT_EQ(shown[1], "The UDP sensor refused 5 records: data type 5 damaged or out of range.");
    const std::string logged = logText().substr(logBefore);
    EXPECT_NE(logged.find(shown[0] + "\n"), std::string::npos) << logged;
    EXPECT_NE(logged.find(shown[1] + "\n"), std::string::npos) << logged;
    // Two line ends in all mean that each notice is a single line and that the refusals held back
    // left nothing in the log.
    EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 2) << logged;
    // The sensor's own total covers all six refusals and is not reset when a notice is given,
    // unlike the count in the message.
    EXPECT_EQ(sensor->getBadRecordCount(), 6u);
}
