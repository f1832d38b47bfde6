/*
 * Checks two sensors that take their records from a manager's factories: one that only serves
 * default records, and one whose records are filled from a simulated position, heading and
 * altitude. The fixture registers the factories before a test body builds its sensor, and the
 * tests read the records back through getData, casting them to their concrete classes. The last
 * test uses a manager that lacks one factory and shows that the simulation then leaves the records
 * it checks at their defaults.
 */
#include "sensors/NullSensor.h"

#include <gtest/gtest.h>

#include <cmath>

#include "FakeSensors.h"
#include "sensors/GPSData.h"
#include "sensors/SensorData.h"
#include "sensors/SensorDataFactory.h"
#include "sensors/SensorManager.h"

using namespace altivue;
using namespace altivue::test;

namespace {

class NullSensorTest : public ::testing::Test {
protected:
    NullSensorTest() { registerRecordFactories(manager); }
    SensorManager manager{nullptr};
};

}  // namespace

TEST_F(NullSensorTest, ServesDefaultRecordsOfEveryTypeAsWrong) {
    NullSensor sensor(&manager);
    EXPECT_EQ(sensor.getName(), "NullSensor");
    EXPECT_FALSE(sensor.update());
    std::vector<std::int32_t> expected;
    // Relies on the type ids running from 0 without gaps, and getTypes must list them in this
    // ascending order.
    for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type) {
        expected.push_back(type);
        ASSERT_NE(sensor.getData(type), nullptr) << type;
        EXPECT_EQ(sensor.getData(type)->getType(), type);
        EXPECT_TRUE(sensor.supportsType(type));
        EXPECT_FALSE(sensor.hasNewData(type));
        EXPECT_EQ(sensor.getWarningLevel(type), WRONG);
    }
    EXPECT_EQ(sensor.getTypes(), expected);
    // The loop above wants a record for each id below kSensorDataTypeCount and this one wants none
    // for 18, so a count raised past 18 makes the two contradict each other.
    for (std::int32_t type : {-1, 18}) {
        EXPECT_EQ(sensor.getData(type), nullptr);
        EXPECT_FALSE(sensor.supportsType(type));
    }
    // The pointer cast gives null both for a missing record and for one of another class, so the
    // assertion below covers both.
    auto* glideslope = dynamic_cast<LocGs_Data*>(sensor.getData(SensorDataType::Glideslope));
    ASSERT_NE(glideslope, nullptr);
    EXPECT_EQ(glideslope->amplitude90Hz, 0.0f);
    EXPECT_EQ(glideslope->amplitude150Hz, 0.0f);
    auto* altitude = dynamic_cast<Altitude_Data*>(sensor.getData(SensorDataType::Altitude));
    ASSERT_NE(altitude, nullptr);
    EXPECT_EQ(altitude->altitude, 400.0);
    EXPECT_TRUE(sensor.isCalibrated());
    EXPECT_EQ(sensor.getStatusText(), "-");
}

TEST_F(NullSensorTest, SimulationDataFillsPositionHeadingAltitudeGpsAndAttitude) {
    // Covers both signs of each coordinate, a negative altitude, and a heading of 225 degrees,
    // where sine and cosine are both negative.
    const struct {
        double longitude;
        double latitude;
        std::int32_t heading;
        std::int32_t altitude;
    } cases[] = {{8.5, 47.25, 90, 500}, {-120.0, -33.5, 0, -10}, {0.0, 0.0, 225, 0}};
    for (const auto& c : cases) {
        // A new sensor for each case, so the checks on untouched fields start from construction
        // values.
        SimulatorSensor sensor(&manager);
        sensor.setSimulationData(Vector2d(c.longitude, c.latitude), c.heading, c.altitude);
        // Unlike the pointer form, a reference cast to the wrong class throws std::bad_cast, which
        // fails the test without a separate check.
        auto& position = dynamic_cast<Position_Data&>(*sensor.getData(SensorDataType::Position));
        auto& heading = dynamic_cast<Heading_Data&>(*sensor.getData(SensorDataType::Heading));
        auto& altitude = dynamic_cast<Altitude_Data&>(*sensor.getData(SensorDataType::Altitude));
        auto& gps = dynamic_cast<GPS_Data&>(*sensor.getData(SensorDataType::GPS));
        auto& attitude = dynamic_cast<Attitude_Data&>(*sensor.getData(SensorDataType::Attitude));
        EXPECT_EQ(position.longitude, c.longitude);
        EXPECT_EQ(position.latitude, c.latitude);
        EXPECT_EQ(gps.longitude, c.longitude);
        EXPECT_EQ(gps.latitude, c.latitude);
        EXPECT_EQ(altitude.altitude, c.altitude);
        EXPECT_EQ(gps.altitude, c.altitude);
        EXPECT_EQ(heading.heading, c.heading);
        EXPECT_EQ(gps.groundTrack, c.heading);
        // Fields outside the simulation keep their construction values.
        EXPECT_EQ(gps.hasPosition, 0);
        EXPECT_EQ(gps.hour, -1);
        EXPECT_EQ(position.timeStamp, 0);
        // The heading turns the attitude about the vertical axis, converted with 180 / 3.141592654.
        const double h = c.heading * 3.141592654 / 180.0;
        // Row by row; a heading of 90 gives about {0, 0, 1, 0, 1, 0, -1, 0, 0}. The shortened pi
        // shifts that angle by about 2e-10, far more than the 1e-12 tolerance, so a more exact pi
        // on one side only would fail here.
        const double expected[9] = {std::cos(h), 0, std::sin(h), 0, 1, 0, -std::sin(h), 0, std::cos(h)};
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(attitude.rotation.m[i], expected[i], 1e-12) << i;
        // Filled records still count as WRONG, and update still reports nothing new.
        EXPECT_EQ(sensor.getWarningLevel(SensorDataType::Attitude), WRONG);
        EXPECT_FALSE(sensor.update());
    }
}

TEST_F(NullSensorTest, HeadingZeroLeavesTheIdentity) {
    SimulatorSensor sensor(&manager);
    sensor.setSimulationData(Vector2d(1.0, 2.0), 0, 100);
    auto& attitude = dynamic_cast<Attitude_Data&>(*sensor.getData(SensorDataType::Attitude));
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Exact comparison works because cos(0) is 1 and sin(0) is 0, and a negative zero from -sin(0)
    // compares equal to 0.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(attitude.rotation.m[i], identity[i]);
}

TEST_F(NullSensorTest, MissingRecordsLeaveTheSimulationUnwritten) {
    SensorManager withoutAttitude(nullptr);
    for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type) {
        if (type != SensorDataType::Attitude) withoutAttitude.setSensorDataFactory(type, createSensorDataFactory(type));
    }
    SimulatorSensor sensor(&withoutAttitude);
    EXPECT_EQ(sensor.getData(SensorDataType::Attitude), nullptr);
    sensor.setSimulationData(Vector2d(8.5, 47.25), 90, 500);
    // The construction values: had the simulation been written despite the missing attitude
    // record, these would read 8.5 and 500.
    EXPECT_EQ(dynamic_cast<Position_Data&>(*sensor.getData(SensorDataType::Position)).longitude, 8.3582);
    EXPECT_EQ(dynamic_cast<Altitude_Data&>(*sensor.getData(SensorDataType::Altitude)).altitude, 400.0);
}
