// A live flight simulator stream whose position stops moving while its ground speed says 150 kt, through the
// sensor manager: the position is flagged and the lamp leaves green, and a position that moves again with the
// speed is GOOD again.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FakeSensors.h"
#include "PacketPeer.h"
#include "core/Clock.h"
#include "core/IniFile.h"
#include "sensors/FlightGearSensor.h"
#include "sensors/SensorManager.h"

using namespace altivue;
using namespace altivue::test;

namespace frozen_position {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMetresPerDegree = 6371000.0 * kPi / 180.0;
constexpr double kKnots = 150.0;
constexpr double kStepS = 0.05;  // the simulator's 20 records a second

// The flight simulator sensor on a loopback port of the system's choice.
class LoopbackSimulatorFactory : public FlightGearSensorFactory {
public:
    ISensor* createSensor() override {
        sensor = new FlightGearSensor(0);
        return sensor;
    }
    FlightGearSensor* sensor = nullptr;
};

class FrozenPositionTest : public ::testing::Test {
protected:
    FrozenPositionTest() : scope_(clock) {
        registerRecordFactories(manager);
        manager.getBattery().setRoot("/nonexistent/power_supply");
        factory = new LoopbackSimulatorFactory;
        manager.addSensorFactory(factory);
        // Every type the simulator serves routed to it.
        std::string text = "SensorCount = 2\n";
        for (std::int32_t type : FlightGearSensor::flightGearTypes()) text += "D" + std::to_string(type) + " = 1\n";
        IniFile ini;
        text += "[S1]\nFactoryIndex = 0\n";
        ini.parseText(text.c_str());
        manager.loadConfiguration(ini);
    }

    // One record a step east at 150 kt; frozen: the position stays where it is. Then the manager's update
    // that takes it.
    void step(bool frozen) {
        clock.advance(static_cast<std::int64_t>(kStepS * 1000.0));
        if (!frozen)
            longitude += kKnots * 1852.0 / 3600.0 * kStepS / (kMetresPerDegree * std::cos(latitude * kPi / 180.0));
        SimulatorState s;
        s.heading = kPi / 2.0;
        s.track = 90.0;
        s.groundSpeed = kKnots;
        s.airSpeed = kKnots;
        s.altitude = 900.0;
        s.latitude = latitude;
        s.longitude = longitude;
        s.vertical = 9.81;
        s.temperature = 10.0;
        s.pressure = 1000.0;
        s.hour = 12;
        s.day = 1;
        s.month = 6;
        s.year = 2026;
        ASSERT_TRUE(peer.sendTo(factory->sensor->getLocalPort(), simulatorRecord(s)));
        const auto now = static_cast<std::int32_t>(getMilliseconds());
        for (int i = 0; i < 1000; ++i) {
            manager.update();
            if (factory->sensor->hasNewData(SensorDataType::Position) &&
                static_cast<const Position_Data*>(factory->sensor->getData(SensorDataType::Position))->timeStamp == now)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        FAIL() << "the record did not arrive";
    }

    bool positionShown() const {
        const OwnShip& own = manager.getOwnShip();
        return own.position().usable() && own.fix().usable() && manager.getWarningLevel() == GOOD;
    }

    ManualClock clock{100000};
    ScopedManualClock scope_;
    SensorManager manager{nullptr};
    LoopbackSimulatorFactory* factory = nullptr;
    const UdpPeer peer;
    double latitude = 47.0;
    double longitude = 8.0;
};

TEST_F(FrozenPositionTest, APositionThatStandsStillAtSpeedIsFlaggedUntilItMovesWithTheSpeedAgain) {
    ASSERT_NE(factory->sensor, nullptr);
    ASSERT_NE(factory->sensor->getLocalPort(), 0);
    // Moving: shown.
    for (int i = 0; i < static_cast<int>(10.0 / kStepS); ++i) {
        step(false);
        if (i * kStepS > 1.0) ASSERT_TRUE(positionShown()) << "moving, at " << i * kStepS << " s";
    }
    // Frozen for 30 s: flagged within the check's window, and for the rest of the freeze.
    double flaggedAfter = -1.0;
    for (int i = 0; i < static_cast<int>(30.0 / kStepS); ++i) {
        step(true);
        const bool shown = positionShown();
        if (flaggedAfter < 0.0 && !shown) flaggedAfter = (i + 1) * kStepS;
        if (flaggedAfter >= 0.0) ASSERT_FALSE(shown) << "frozen, at " << (i + 1) * kStepS << " s";
    }
    EXPECT_GT(flaggedAfter, 0.0);
    EXPECT_LE(flaggedAfter, PositionMotionCheck::kWindowS);
    EXPECT_GE(manager.getWarningLevel(), MAYBE_WRONG);
    // It jumps 1.25 NM and moves with the speed again: shown again once the jump has left the window.
    longitude += 1.25 * 1852.0 / (kMetresPerDegree * std::cos(latitude * kPi / 180.0));
    double shownAfter = -1.0;
    for (int i = 0; i < static_cast<int>(10.0 / kStepS); ++i) {
        step(false);
        if (shownAfter < 0.0 && positionShown()) shownAfter = (i + 1) * kStepS;
    }
    EXPECT_GT(shownAfter, 0.0);
    EXPECT_LE(shownAfter, PositionMotionCheck::kWindowS + 1.0);
    EXPECT_TRUE(positionShown());
}

}  // namespace frozen_position
