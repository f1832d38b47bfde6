/*
 * Tests a sensor that receives a flight simulator's fixed-size UDP records and turns them into
 * typed flight data. In most tests a loopback peer sends encoded simulator states to the port the
 * system gave the sensor, the sensor is updated until it has read them, and the typed data,
 * warning levels, log and on-screen messages are compared. A manual clock drives time stamps, data
 * ageing and message repeats, so those tests need no real waiting beyond the delivery of
 * datagrams. The turn-rate tests bring their own time, either by handing records straight to the
 * sensor or by running against the real clock. One test reads the simulator's protocol description
 * and compares it with the record layout.
 */
#include "sensors/FlightGearSensor.h"

#include <gtest/gtest.h>
#include <irrXML.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "PacketPeer.h"
#include "core/Clock.h"
#include "core/IniFile.h"
#include "core/Logger.h"
#include "tests/support/TestFiles.h"

using namespace altivue;
using namespace altivue::test;

namespace {

constexpr double kPi = 3.14159265358979323846;
// 180 / 3.141592654, slightly less than the exact 57.29577951308232. The heading check with a
// tolerance of 1e-12 passes with this value but would fail with the exact one, which lies about
// 7.5e-9 higher.
constexpr double kDegreesPerRadian = 57.29577950560105;

// Rotations written out from their definitions, rows first.
using M3 = std::array<double, 9>;
// Row-major product a * b. The result has to start zeroed because the inner loop adds its three
// terms into each element. The product applies b first when it is used on a column vector.
M3 multiply(const M3& a, const M3& b) {
    M3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) r[3 * i + j] += a[3 * i + k] * b[3 * k + j];
    return r;
}
// Right-handed rotation by a radians: a positive angle turns y towards z.
M3 aboutX(double a) {
    return {1, 0, 0, 0, std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a)};
}
// The signs of the sines are the reverse of those in the other two matrices, because a positive
// angle here turns z towards x.
M3 aboutY(double a) {
    return {std::cos(a), 0, std::sin(a), 0, 1, 0, -std::sin(a), 0, std::cos(a)};
}
M3 aboutZ(double a) {
    return {std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1};
}

// The tolerance of 1e-12 absorbs rounding such as cos(pi/2) coming out near 6e-17 instead of 0,
// while a wrong sign or a swapped axis still shows.
void expectMatrix(const Matrix3x3& actual, const M3& expected) {
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(actual.m[i], expected[std::size_t(i)], 1e-12) << "element " << i;
}

// Members are built in declaration order and the order matters: the folder exists before the
// logger that writes into it, and the manual clock is in force before the sensor is constructed.
// Destruction runs in reverse, so the sensor goes before the clock scope, logger and folder it was
// built under.
class FlightGearSensorTest : public ::testing::Test {
protected:
    FlightGearSensorTest() : clockScope_(clock) {}

    // Reads the whole file anew on each call, so a search also finds lines written earlier in the
    // same test.
    std::string logText() const { return testing_files::readFile(temp_.file("log.txt")); }

    // Sends the datagrams and updates until the sensor reports new data (about a second at most).
    bool deliver(const std::vector<Bytes>& datagrams) {
        // A failed send is recorded but does not stop the loop. All datagrams are sent before the
        // first update, so one update may find several waiting.
        for (const Bytes& d : datagrams) EXPECT_TRUE(peer.sendTo(sensor.getLocalPort(), d));
        return updateUntilNewData(sensor);
    }

    // Updates until the log holds the line (about a second at most); true when it came.
    bool updateUntilLogged(const std::string& line) {
        // Datagrams arrive asynchronously even on loopback, so the log is polled after each update
        // with a pause of 1 ms, up to 1000 times.
        for (int i = 0; i < 1000; ++i) {
            sensor.update();
            if (logText().find(line) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    testing_files::TempFolder temp_;
    Logger logger_{temp_.path()};
    // The value is chosen so that both uses of the time show: records are stamped 5123, and the
    // GPS fix gets 123 as its milliseconds.
    ManualClock clock{5123};

private:
    ScopedManualClock clockScope_;

protected:
    // Port 0 lets the system pick a free port, which keeps test runs from colliding. Senders have
    // to ask getLocalPort() for the real one.
    FlightGearSensor sensor{0};
    const UdpPeer peer;
};

// A plausible flight in which the fields differ from one another, so that a mix-up of two fields
// shows. Most fractions are exact in binary (0.5, -1.25, 987.25), which is why the tests can
// compare them with EXPECT_EQ. Pitch, heading and roll are in radians, the track in degrees.
SimulatorState someFlight() {
    SimulatorState s;
    s.pitch = 0.1;
    s.heading = 1.0;
    s.roll = -0.2;
    s.longitudinal = 0.5;
    s.lateral = -1.25;
    s.vertical = 9.75;
    s.track = 57.5;
    s.groundSpeed = 96.5;
    s.altitude = 1234.5;
    s.latitude = 49.25;
    s.longitude = 8.5;
    s.verticalSpeed = -2.5;
    s.temperature = 11.5;
    s.hour = 13;
    s.minute = 45;
    s.second = 30;
    s.day = 24;
    s.month = 6;
    s.year = 2023;
    s.pressure = 987.25;
    s.airSpeed = 101.5;
    return s;
}

}  // namespace

TEST_F(FlightGearSensorTest, ARecordSetsEveryServedTypeAsMapped) {
    // Port 0 would mean that the socket was not bound, and the deliveries below could not succeed.
    ASSERT_NE(sensor.getLocalPort(), 0);
    const SimulatorState s = someFlight();
    ASSERT_TRUE(deliver({simulatorRecord(s)}));
    const std::int32_t now = 5123;

    for (std::int32_t type : sensor.getTypes()) EXPECT_TRUE(sensor.hasNewData(type)) << type;
    // The attitude is heading about y, then negated pitch about x, then negated roll about z:
    // pitch 0.1 gives -0.1 and roll -0.2 gives 0.2. The order matters because rotations do not
    // commute.
    expectMatrix(static_cast<Attitude_Data*>(sensor.getData(1))->rotation,
                 multiply(multiply(aboutY(1.0), aboutX(-0.1)), aboutZ(0.2)));
    EXPECT_NEAR(static_cast<Heading_Data*>(sensor.getData(2))->heading, 1.0 * kDegreesPerRadian, 1e-12);
    const auto* acceleration = static_cast<Acceleration_Data*>(sensor.getData(3));
    // The axes are remapped: x is the negated lateral value (-1.25 becomes 1.25), y the negated
    // vertical one (9.75 becomes -9.75), and z the longitudinal one unchanged.
    EXPECT_EQ(acceleration->x, 1.25);
    EXPECT_EQ(acceleration->y, -9.75);
    EXPECT_EQ(acceleration->z, 0.5);
    const auto* position = static_cast<Position_Data*>(sensor.getData(4));
    EXPECT_EQ(position->longitude, 8.5);
    EXPECT_EQ(position->latitude, 49.25);
    EXPECT_EQ(static_cast<Altitude_Data*>(sensor.getData(5))->altitude, 1234.5);
    EXPECT_EQ(static_cast<GroundSpeed_Data*>(sensor.getData(6))->groundSpeed, 96.5);
    EXPECT_EQ(static_cast<VerticalSpeed_Data*>(sensor.getData(7))->verticalSpeed, -2.5);
    EXPECT_EQ(static_cast<AirSpeed_Data*>(sensor.getData(9))->airSpeed, 101.5);
    ISensorData* pressure = sensor.getData(11);
    // The type is checked as well as the value because the same object reports InsidePressure
    // until a record has arrived.
    EXPECT_EQ(pressure->getType(), SensorDataType::OutsidePressure);
    EXPECT_EQ(static_cast<Pressure_Data*>(pressure)->value, 987.25);
    ISensorData* temperature = sensor.getData(13);
    EXPECT_EQ(temperature->getType(), SensorDataType::OutsideTemperature);
    EXPECT_EQ(static_cast<Temperature_Data*>(temperature)->value, 11.5);

    const auto* fix = static_cast<GPS_Data*>(sensor.getData(0));
    EXPECT_EQ(fix->hour, 13);
    EXPECT_EQ(fix->minute, 45);
    EXPECT_EQ(fix->second, 30);
    // The record holds whole seconds only, so the milliseconds come from the clock: 5123 modulo
    // 1000 is 123.
    EXPECT_EQ(fix->millisecond, 123);
    EXPECT_EQ(fix->day, 24);
    EXPECT_EQ(fix->month, 6);
    EXPECT_EQ(fix->year, 2023);
    EXPECT_EQ(fix->latitude, 49.25);
    EXPECT_EQ(fix->longitude, 8.5);
    EXPECT_EQ(fix->altitude, 1234.5);
    EXPECT_EQ(fix->groundSpeed, 96.5);
    EXPECT_EQ(fix->groundTrack, 57.5);
    // Quality, satellites, fix type, the dilutions and the status have no field in the record. The
    // sensor fills in these constants so that consumers see a valid 3D fix.
    EXPECT_EQ(fix->quality, 1);
    EXPECT_EQ(fix->satellites, 99);
    EXPECT_EQ(fix->fixType, 3);
    EXPECT_EQ(fix->pdop, 1.0);
    EXPECT_EQ(fix->hdop, 1.0);
    EXPECT_EQ(fix->vdop, 1.0);
    EXPECT_EQ(fix->status, 1);
    // Each flag counts 1 when set, so a sum of 7 means that none of the seven is missing.
    EXPECT_EQ(fix->hasTime + fix->hasPosition + fix->hasAltitude + fix->hasDilutionOfPrecision + fix->hasDate +
                  fix->hasSpeed + fix->hasGroundTrack,
              7);
    // The record carries no magnetic variation, so its flag has to stay clear.
    EXPECT_EQ(fix->hasMagneticVariation, 0);
    EXPECT_EQ(fix->timeStamp, now);
    // Type 0 is left out because a GPS fix serializes its time stamp after the first four
    // integers, not at the end. Its time stamp is checked directly above.
    for (std::int32_t type : {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 13}) {
        // Every record of the frame carries the frame's clock value in its last four bytes.
        std::int32_t length = 0;
        const std::uint8_t* bytes = sensor.getData(type)->serialize(length);
        // Must stop the test here: with a shorter record, length - 4 would be negative and wrap to
        // a huge offset.
        ASSERT_GE(length, 4);
        EXPECT_EQ(readLeS32(Bytes(bytes, bytes + length), std::size_t(length - 4)), now) << type;
    }
    EXPECT_EQ(sensor.getWarningLevel(SensorDataType::Altitude), GOOD);
}

TEST_F(FlightGearSensorTest, HeadingEastGivesTheQuarterTurnAboutTheVerticalAxis) {
    SimulatorState s;
    s.heading = kPi / 2;
    ASSERT_TRUE(deliver({simulatorRecord(s)}));
    // aboutY(pi / 2) written out. Pitch and roll have to be zero in a default state for this to
    // hold, since their rotations then drop out as identities.
    expectMatrix(static_cast<Attitude_Data*>(sensor.getData(1))->rotation, {0, 0, 1, 0, 1, 0, -1, 0, 0});
    // Radians to degrees with 180 / 3.141592654: about 90.0.
    EXPECT_NEAR(static_cast<Heading_Data*>(sensor.getData(2))->heading, 90.0, 1e-6);
}

TEST_F(FlightGearSensorTest, DatagramsOfOtherSizesAreLoggedAndDropped) {
    const SimulatorState s = someFlight();
    // One byte short and one byte long of the 168-byte record, to show that the size has to match
    // exactly in both directions.
    for (const std::size_t size : {167u, 169u}) {
        SCOPED_TRACE(size);
        Bytes wrong = simulatorRecord(s);
        // Cuts the last byte for 167 and appends a zero for 169. The rest stays a believable
        // record, so the size alone is the reason to drop it.
        wrong.resize(size, 0);
        ASSERT_TRUE(peer.sendTo(sensor.getLocalPort(), wrong));
        // The size at the end of the line tells the two passes apart, as the log still holds the
        // line of the first pass during the second.
        EXPECT_TRUE(updateUntilLogged(
            "FlightGearSocket #read bytes does not match the protocol: " + std::to_string(size) + "\n"));
        EXPECT_FALSE(sensor.hasNewData(SensorDataType::Altitude));
        EXPECT_EQ(static_cast<Altitude_Data*>(sensor.getData(5))->altitude, 400.0);  // as constructed
    }
    // A whole record before a wrong one is still taken.
    Bytes wrong = simulatorRecord(s);
    wrong.push_back(0);
    // The good record differs from the constructed altitude of 400, so its arrival can be seen
    // even with a bad datagram right behind it.
    ASSERT_TRUE(deliver({simulatorRecord(s), wrong}));
    EXPECT_EQ(static_cast<Altitude_Data*>(sensor.getData(5))->altitude, 1234.5);
}

TEST_F(FlightGearSensorTest, TheLastRecordOfAFrameWins) {
    SimulatorState first = someFlight();
    SimulatorState second = someFlight();
    second.altitude = 2000.0;
    ASSERT_TRUE(peer.sendTo(sensor.getLocalPort(), simulatorRecord(first)));
    ASSERT_TRUE(peer.sendTo(sensor.getLocalPort(), simulatorRecord(second)));
    // Waits for the value itself and not for new data, because an update could find only the first
    // record and already report new data with altitude 1234.5.
    for (int i = 0; i < 1000 && static_cast<Altitude_Data*>(sensor.getData(5))->altitude != 2000.0; ++i) {
        sensor.update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(static_cast<Altitude_Data*>(sensor.getData(5))->altitude, 2000.0);
    EXPECT_EQ(static_cast<Altitude_Data*>(sensor.getData(5))->timeStamp, 5123);
}

// A steady turn whose records are sent at uneven intervals and stamped at their arrival, which lags the
// moment the heading was taken by a varying delay: the turn rate is the turn's own.
TEST_F(FlightGearSensorTest, TurnRateHoldsOnUnevenAndJitteredRecordTimes) {
    const struct {
        const char* what;
        double rate;  // degrees per second
        double startDegrees;
        double minSpacing, maxSpacing;  // s between the moments the headings are taken
        double maxDelay;                // s from that moment to the record's arrival
    } cases[] = {
        {"36 to 100 ms, stamped when taken", 3.0, 10.0, 0.036, 0.100, 0.0},
        {"36 to 100 ms, up to 20 ms late", 3.0, 10.0, 0.036, 0.100, 0.020},
        {"20 to 40 ms, up to 15 ms late", 3.0, 200.0, 0.020, 0.040, 0.015},
        {"left across north, up to 20 ms late", -3.0, 8.0, 0.036, 0.100, 0.020},
        {"right across north, 36 to 100 ms", 6.0, 340.0, 0.036, 0.100, 0.010},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new sensor for each case, so that no headings of the previous turn enter the rate.
        FlightGearSensor fresh(0);
        // A fixed seed makes the spacings and delays the same on each run, so a failure can be
        // repeated.
        std::uint32_t seed = 12345;
        // A linear congruential generator that relies on unsigned wrap-around at 2^32. The low 8
        // bits, the least random ones, are shifted out, and the remaining 24 give a value from low
        // up to but not including high.
        const auto uniform = [&seed](double low, double high) {
            seed = seed * 1664525u + 1013904223u;
            return low + (high - low) * static_cast<double>(seed >> 8) / static_cast<double>(1u << 24);
        };
        SimulatorState s = someFlight();
        double taken = 100.0;
        double lastArrival = 0.0;
        while (taken < 108.0) {
            taken += uniform(c.minSpacing, c.maxSpacing);
            // Keeps arrivals strictly increasing, at least 1 ms apart. With the present cases the
            // minimum spacing exceeds the maximum delay by 5 ms or more (20 against 15 ms), so the
            // guard matters only if a case is added with longer delays.
            const double arrival = std::max(lastArrival + 0.001, taken + uniform(0.0, c.maxDelay));
            lastArrival = arrival;
            // The heading follows the moment it was taken, not the arrival. Starting at 340 and
            // turning at 6 degrees per second, it is 364 after 4 s, which wraps to 4.
            double degrees = std::fmod(c.startDegrees + c.rate * (taken - 100.0), 360.0);
            // std::fmod keeps the sign of its first argument: 8 - 3 * 3 = -1 after 3 s of the left
            // turn becomes 359.
            if (degrees < 0.0) degrees += 360.0;
            s.heading = degrees / kDegreesPerRadian;
            const Bytes bytes = simulatorRecord(s);
            FlightGearRecord record;
            ASSERT_TRUE(record.decode(bytes.data(), bytes.size()));
            // Bypasses the socket so that the test sets the arrival time itself, once in whole
            // milliseconds and once in seconds with its fraction.
            fresh.apply(record, static_cast<std::int32_t>(arrival * 1000.0), arrival);
            // The first 3.5 s are not checked, which gives the rate time to settle. After that
            // each single record has to give the rate within 0.02, not just the average.
            if (taken > 103.5) {
                ASSERT_NEAR(static_cast<TurnRate_Data*>(fresh.getData(8))->turnRate, c.rate, 0.02) << taken;
            }
        }
    }
}

TEST_F(FlightGearSensorTest, PressureIsInsideUntilTheFirstRecord) {
    // The pointer is kept across the delivery on purpose: the object stays the same and changes
    // its type in place, so holders of the pointer see the change.
    ISensorData* pressure = sensor.getData(SensorDataType::OutsidePressure);
    EXPECT_EQ(pressure->getType(), SensorDataType::InsidePressure);
    EXPECT_EQ(static_cast<Pressure_Data*>(pressure)->value, -300.0);
    ASSERT_TRUE(deliver({simulatorRecord(someFlight())}));
    EXPECT_EQ(pressure->getType(), SensorDataType::OutsidePressure);
}

TEST_F(FlightGearSensorTest, ServesTypesZeroToNineElevenAndThirteen) {
    FlightGearSensorFactory factory;
    const std::vector<std::int32_t> served = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 13};
    EXPECT_EQ(sensor.getTypes(), served);
    EXPECT_EQ(factory.getTypes(), served);
    // The range reaches beyond both ends of the served list and covers its gaps at 10 and 12.
    // Sensor and factory have to agree on each type, and an unserved one gives a null pointer.
    for (std::int32_t type = -1; type <= 18; ++type) {
        const bool expected = std::find(served.begin(), served.end(), type) != served.end();
        EXPECT_EQ(sensor.supportsType(type), expected) << type;
        EXPECT_EQ(factory.supportsType(type), expected) << type;
        EXPECT_EQ(sensor.getData(type) != nullptr, expected) << type;
    }
    EXPECT_EQ(factory.getName(), "FlightGear Flight Simulator");
    IniFile ini;
    EXPECT_TRUE(factory.settingsDialog(ini, "S1"));
    // The dialog reports success without writing anything: the simulator sensor has no settings to
    // store.
    EXPECT_EQ(ini.getSectionCount(), 0u);
}

TEST_F(FlightGearSensorTest, DataIsWrongASecondAfterTheLastRecord) {
    ASSERT_TRUE(deliver({simulatorRecord(someFlight())}));
    // The limit is exact: data 999 ms old is still GOOD, and at 1000 ms it turns WRONG. Only the
    // manual clock moves, so no real second passes.
    clock.advance(999);
    EXPECT_EQ(sensor.getWarningLevel(SensorDataType::Heading), GOOD);
    clock.advance(1);
    EXPECT_EQ(sensor.getWarningLevel(SensorDataType::Heading), WRONG);
    // An update that finds no datagram reports nothing new, and it also clears the new-data flag
    // left by the delivery.
    EXPECT_FALSE(sensor.update());
    EXPECT_FALSE(sensor.hasNewData(SensorDataType::Heading));
}

TEST_F(FlightGearSensorTest, ABindFailureLeavesTheSensorWrongAndTellsThePortOnce) {
    std::vector<std::string> told;
    // The fixture's sensor holds this port for the whole test, so the second bind to it has to
    // fail.
    const int taken = sensor.getLocalPort();
    FlightGearSensor second(taken, [&](const void* key, const std::string& text, std::int32_t level, std::int32_t ms) {
        // The message is keyed by the address of the sensor that posts it, which tells its
        // messages apart from those of other sensors.
        EXPECT_EQ(key, &second);
        EXPECT_GT(level, 0);
        EXPECT_GT(ms, 0);
        told.push_back(text);
    });
    EXPECT_NE(logText().find("FlightGearSocket bind failed.\n"), std::string::npos);
    // After a failed bind the port reads 0, which is how a caller can detect the failure.
    EXPECT_EQ(second.getLocalPort(), 0);
    EXPECT_FALSE(second.update());
    EXPECT_FALSE(second.update());
    EXPECT_EQ(second.getWarningLevel(SensorDataType::Attitude), WRONG);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], "UDP port " + std::to_string(taken) +
                           " is in use by another program:\nThe flight simulator sensor receives no data.");
    // Again once it has run out: a message posted while the screen loaded still comes to be seen.
    clock.advance(kPortMessageMs - 1);
    // One millisecond before the message has run out it must not be posted a second time.
    second.update();
    EXPECT_EQ(told.size(), 1u);
    clock.advance(1);
    second.update();
    EXPECT_EQ(told.size(), 2u);
    // A bound sensor tells nothing.
    std::vector<std::string> quiet;
    FlightGearSensor third(
        0, [&](const void*, const std::string& text, std::int32_t, std::int32_t) { quiet.push_back(text); });
    third.update();
    EXPECT_TRUE(quiet.empty());
}

// The protocol description that makes FlightGear send the record: its chunks must lay the fields out exactly as
// the sensor reads them.
TEST(FlightGearProtocol, DescriptionMatchesTheRecordLayout) {
    const struct {
        const char* name;
        const char* type;
    } layout[] = {
        {"pitch", "double"},
        {"heading", "double"},
        {"roll", "double"},
        {"not used (roll rate)", "double"},
        {"not used (pitch rate)", "double"},
        {"not used (yaw rate)", "double"},
        {"longitudinal acceleration", "double"},
        {"lateral acceleration", "double"},
        {"vertical acceleration", "double"},
        {"ground track", "double"},
        {"ground speed", "double"},
        {"altitude", "double"},
        {"latitude", "double"},
        {"longitude", "double"},
        {"vertical speed", "double"},
        {"outside temperature", "double"},
        {"hour", "int"},
        {"minute", "int"},
        {"second", "int"},
        {"day", "int"},
        {"month", "int"},
        {"year", "int"},
        {"outside pressure", "double"},
        {"airspeed", "double"},
    };
    // Offsets of the fields in the record, in order.
    const std::size_t offsets[] = {0,  8,   16,  24,  32,  40,  48,  56,  64,  72,  80,  88,
                                   96, 104, 112, 120, 128, 132, 136, 140, 144, 148, 152, 160};

    // The caller owns the reader that irrXML creates, hence the unique_ptr. A file that cannot be
    // opened gives null, caught by the next line.
    std::unique_ptr<irr::io::IrrXMLReader> xml(
        irr::io::createIrrXMLReader(ALTIVUE_SOURCE_DIR "/tools/flightgear/altivue.xml"));
    ASSERT_TRUE(xml);
    std::vector<std::pair<std::string, std::string>> chunks;  // name, type
    std::map<std::string, std::string> output;                // settings of the output block
    std::string element, text;
    bool inChunk = false;
    // irrXML hands out the file as a flat series of nodes. Text is gathered until an element
    // closes and is then stored under the closing name, either in the current chunk or among the
    // output settings.
    while (xml->read()) {
        switch (xml->getNodeType()) {
            case irr::io::EXN_ELEMENT:
                element = xml->getNodeName();
                // Drops the white space between the parent's tag and this one, which would
                // otherwise be put in front of the element's text.
                text.clear();
                if (element == "chunk") {
                    inChunk = true;
                    chunks.emplace_back();
                }
                break;
            case irr::io::EXN_TEXT:
                text += xml->getNodeData();
                break;
            case irr::io::EXN_ELEMENT_END: {
                const std::string name = xml->getNodeName();
                if (name == "chunk") {
                    inChunk = false;
                } else if (inChunk && name == "name") {
                    chunks.back().first = text;
                } else if (inChunk && name == "type") {
                    chunks.back().second = text;
                } else if (!inChunk) {
                    // Closing names outside a chunk go into one flat map, whatever their depth,
                    // and a repeated name keeps the last text.
                    output[name] = text;
                }
                text.clear();
                break;
            }
            default:
                break;
        }
    }
    // Looking up a missing setting yields an empty string, so a setting that was left out fails
    // here just as a wrong one does.
    EXPECT_EQ(output["binary_mode"], "true");
    EXPECT_EQ(output["byte_order"], "network");
    EXPECT_EQ(output["binary_footer"], "none");

    // Has to stop the test on a mismatch, since the loop below uses the chunk index on the layout
    // and offset tables.
    ASSERT_EQ(chunks.size(), std::size(layout));
    // Running sum of the sizes of the fields before chunk i. An unknown type adds 1000, so the
    // next offset or the final size cannot match.
    std::size_t offset = 0;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        SCOPED_TRACE(layout[i].name);
        EXPECT_EQ(chunks[i].first, layout[i].name);
        EXPECT_EQ(chunks[i].second, layout[i].type);
        EXPECT_EQ(offset, offsets[i]);
        // The generic protocol packs a double in 8 bytes and an int in 4, with nothing between fields.
        offset += chunks[i].second == "double" ? 8 : chunks[i].second == "int" ? 4 : 1000;
    }
    // 18 doubles and 6 ints: 18 * 8 + 6 * 4 = 168 bytes.
    EXPECT_EQ(offset, FlightGearRecord::kSize);
}

// A record with a value that is not finite or cannot be true is refused whole and counted; the last good
// values stay and every type is WRONG until a good record comes. A pressure no air has is left out alone.
TEST_F(FlightGearSensorTest, NonFiniteOrImpossibleRecordsAreRefusedAndFlagged) {
    const double nan = std::nan("");
    const struct {
        const char* what;
        // A plain function pointer takes only lambdas without captures, so the local NaN is passed
        // in as the second argument. Cases that write a fixed value ignore it.
        void (*spoil)(SimulatorState&, double);
    } cases[] = {
        {"roll NaN", [](SimulatorState& s, double v) { s.roll = v; }},
        {"heading infinite", [](SimulatorState& s, double) { s.heading = INFINITY; }},
        {"altitude NaN", [](SimulatorState& s, double v) { s.altitude = v; }},
        {"vertical speed NaN", [](SimulatorState& s, double v) { s.verticalSpeed = v; }},
        {"latitude beyond the pole", [](SimulatorState& s, double) { s.latitude = 95.0; }},
        {"ground speed of a rocket", [](SimulatorState& s, double) { s.groundSpeed = 90000.0; }},
        {"temperature NaN", [](SimulatorState& s, double v) { s.temperature = v; }},
        {"pitch beyond the vertical", [](SimulatorState& s, double) { s.pitch = 200.0 / 57.29577951308232; }},
        {"heading of no turn", [](SimulatorState& s, double) { s.heading = 1e30; }},
        {"climb of a rocket", [](SimulatorState& s, double) { s.verticalSpeed = 300.0; }},
        {"altitude above any light aircraft", [](SimulatorState& s, double) { s.altitude = 30000.0; }},
        {"19 g", [](SimulatorState& s, double) { s.vertical = 19.0 * 9.81; }},
    };
    // Counts the expected refusals over all cases, because the sensor's counter keeps running from
    // one case to the next.
    std::uint64_t refused = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a good record. This also shows that one good record ends the WRONG
        // state that the previous case left behind.
        ASSERT_TRUE(deliver({simulatorRecord(someFlight())}));
        EXPECT_EQ(sensor.getWarningLevel(SensorDataType::Attitude), GOOD);
        SimulatorState bad = someFlight();
        // Differs from the good altitude, so a record taken in part would show as 3000 instead of
        // 1234.5. It is set before the spoiling, as two cases put their own altitude in its place.
        bad.altitude = 3000.0;
        c.spoil(bad, nan);
        ASSERT_TRUE(peer.sendTo(sensor.getLocalPort(), simulatorRecord(bad)));
        // The counter tells when the bad record has been read, since a refused record makes
        // update() return false just like no record.
        for (int i = 0; i < 1000 && sensor.getBadRecordCount() == refused; ++i) {
            EXPECT_FALSE(sensor.update());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(sensor.getBadRecordCount(), ++refused);
        EXPECT_EQ(static_cast<Altitude_Data*>(sensor.getData(5))->altitude, 1234.5);
        // A NaN or infinite heading that got into the turn-rate history would spread to the
        // results that follow.
        EXPECT_TRUE(std::isfinite(static_cast<TurnRate_Data*>(sensor.getData(8))->turnRate));
        // The clock has not moved since the good record, so WRONG comes from the refusal and not
        // from the age of the data.
        for (std::int32_t type : sensor.getTypes()) EXPECT_EQ(sensor.getWarningLevel(type), WRONG) << type;
    }
    ASSERT_TRUE(deliver({simulatorRecord(someFlight())}));
    EXPECT_EQ(sensor.getWarningLevel(SensorDataType::Altitude), GOOD);

    SimulatorState noWeather = someFlight();
    noWeather.pressure = -5.0;
    // A new altitude proves that the record was taken although its pressure was not.
    noWeather.altitude = 1500.0;
    ASSERT_TRUE(deliver({simulatorRecord(noWeather)}));
    EXPECT_EQ(static_cast<Altitude_Data*>(sensor.getData(5))->altitude, 1500.0);
    EXPECT_EQ(static_cast<Pressure_Data*>(sensor.getData(11))->value, 987.25);

    // Unwrapped headings and tracks are taken wrapped; a pressure of 0 and a garbled time and date are not
    // taken, the rest of the record is.
    SimulatorState odd = someFlight();
    // 725 degrees is two full turns and 5 degrees, so 5 is expected. The track of -350 becomes 10
    // in the same way.
    odd.heading = 725.0 / 57.29577951308232;
    odd.track = -350.0;
    odd.pressure = 0.0;
    odd.hour = 99;
    odd.minute = -1;
    odd.second = 75;
    odd.day = 13;
    odd.month = 0;
    // The smallest 32-bit integer, written as a difference because 2147483648 does not fit an int.
    // It would overflow in careless date arithmetic such as a subtraction.
    odd.year = -2147483647 - 1;
    ASSERT_TRUE(deliver({simulatorRecord(odd)}));
    EXPECT_NEAR(static_cast<Heading_Data*>(sensor.getData(2))->heading, 5.0, 1e-6);
    const auto* fix = static_cast<GPS_Data*>(sensor.getData(SensorDataType::GPS));
    EXPECT_NEAR(fix->groundTrack, 10.0, 1e-9);
    EXPECT_FALSE(fix->hasTime);
    EXPECT_FALSE(fix->hasDate);
    EXPECT_EQ(static_cast<Pressure_Data*>(sensor.getData(11))->value, 987.25);
    // Leaving out the time and date does not spoil the fix: the warning level stays GOOD, and the
    // two flags tell consumers what is absent.
    EXPECT_EQ(sensor.getWarningLevel(SensorDataType::GPS), GOOD);
}

// Refused records are told in the log and on screen: the first at once, then at most every ten seconds with
// the count since the last telling.
TEST_F(FlightGearSensorTest, RefusalsAreLoggedAndShownAtMostEveryTenSeconds) {
    std::vector<std::string> shown;
    FlightGearSensor told(0, [&](const void*, const std::string& text, std::int32_t level, std::int32_t ms) {
        EXPECT_GT(level, 0);
        EXPECT_GT(ms, 0);
        shown.push_back(text);
    });
    SimulatorState bad = someFlight();
    bad.roll = std::nan("");
    // Sends the given number of bad records and updates until the counter has risen by exactly
    // that many. The clock stands still meanwhile, so the records of one call fall at the same
    // moment of the notice interval.
    const auto refuse = [&](int records) {
        const std::uint64_t target = told.getBadRecordCount() + std::uint64_t(records);
        for (int i = 0; i < records; ++i) ASSERT_TRUE(peer.sendTo(told.getLocalPort(), simulatorRecord(bad)));
        for (int i = 0; i < 1000 && told.getBadRecordCount() < target; ++i) {
            told.update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(told.getBadRecordCount(), target);
    };
    const std::string first = "The flight simulator sensor refused 1 record: values not finite or out of range.";
    refuse(3);
    // The first refusal is told at once and therefore counts 1. The other two of this call are
    // held back for the next telling.
    EXPECT_EQ(shown, std::vector<std::string>{first});
    clock.advance(RefusalNotice::kIntervalMs - 1);
    refuse(1);
    EXPECT_EQ(shown.size(), 1u);
    clock.advance(1);
    // The interval is now complete, so this refusal brings the next message. It counts 4: two held
    // back from the first call, one from the second, and this one.
    refuse(1);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], "The flight simulator sensor refused 4 records: values not finite or out of range.");
    const std::string logged = logText();
    // The log gets the same text as the screen, followed by a line break.
    EXPECT_NE(logged.find(first + "\n"), std::string::npos) << logged;
    EXPECT_NE(logged.find(shown[1] + "\n"), std::string::npos) << logged;
}

TEST_F(FlightGearSensorTest, NothingReceivedIsWrongFromTheStart) {
    for (std::int32_t type : sensor.getTypes()) EXPECT_EQ(sensor.getWarningLevel(type), WRONG) << type;
}

// A steady standard-rate turn sent every 20 ms while the display's frames come at uneven intervals, so that
// one frame reads several records: the turn rate follows the records' own times, not the frames'.
TEST(FlightGearTurnRate, SteadyTurnReadsItsRateWhateverTheFrameIntervals) {
    const struct {
        const char* what;
        std::vector<int> frameMs;  // repeated
    } cases[] = {
        {"alternating 40 and 120 ms", {40, 120}},
        {"36 to 100 ms", {36, 100, 52, 88, 41, 73, 95, 60}},
    };
    constexpr double kRate = 3.0;  // degrees per second
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FlightGearSensor sensor(0);
        // This test does not use the fixture, so no manual clock is installed and both sensor and
        // test run in real time, 3.5 s for each case.
        const UdpPeer peer;
        const double start = getSeconds();
        double nextSend = start;
        double nextFrame = start;
        std::size_t frame = 0;
        while (getSeconds() - start < 3.5) {
            const double now = getSeconds();
            if (now >= nextSend) {
                SimulatorState s = someFlight();
                // Uses the time at the moment of sending and not the planned nextSend, so a late
                // pass of the loop does not distort the turn. The heading reaches about 10.5
                // degrees and does not wrap.
                s.heading = kRate * (getSeconds() - start) / kDegreesPerRadian;
                ASSERT_TRUE(peer.sendTo(sensor.getLocalPort(), simulatorRecord(s)));
                // Adding to the planned time instead of the current one keeps the average at 50
                // records a second even when a pass comes late.
                nextSend += 0.02;
            }
            if (now >= nextFrame) {
                sensor.update();
                // The list of intervals is repeated from its start. After a 120 ms interval about
                // six records are waiting for a single update.
                nextFrame += c.frameMs[frame++ % c.frameMs.size()] / 1000.0;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        updateUntilNewData(sensor, 200);
        // The tolerance is wider than with simulated times, because the scheduling of a real
        // system adds jitter to sending and receiving.
        EXPECT_NEAR(static_cast<TurnRate_Data*>(sensor.getData(8))->turnRate, kRate, 0.1);
    }
}
