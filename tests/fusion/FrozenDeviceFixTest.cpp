// The device's own receiver reporting a position that stops moving while its speed says 150 kt, through the
// fusion worker: the position and fix levels leave GOOD, and come back once the position moves again.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "core/Clock.h"
#include "fusion/InternalSensorFusion.h"
#include "fusion/estimators/RotationEstimationFactories.h"
#include "sensors/InternalRawDataSource.h"
#include "sensors/SensorData.h"
#include "sensors/backends/FakeDeviceBackends.h"

using namespace altivue;

namespace frozen_device_fix {

// Flies a simulated receiver east at 150 kt through the fusion engine and checks how the warning
// levels react when its position freezes. The fixture's constructor builds an engine whose source
// reads a fake location backend and starts it with a first update. Each call of second() then
// pushes one fix and steps source, worker and publishing by hand on a manual clock, so no real
// time passes. The test flies normally, freezes the position, then lets it move again.
constexpr double kRad = 3.14159265358979323846 / 180.0;
constexpr double kMetresPerDegree = 6371000.0 * kRad;
constexpr double kSpeed = 150.0 * 1852.0 / 3600.0;  // m/s

class FrozenDeviceFixTest : public ::testing::Test {
protected:
    FrozenDeviceFixTest() : scope_(clock) {
        FusionEnvironment e;
        e.inlineWorker = true;
        // Ownership passes on to the engine with the returned source; location and source stay
        // behind as plain pointers for feeding and stepping it.
        e.createSource = [this]() -> std::unique_ptr<IRawSource> {
            DeviceBackends backends;
            auto fake = std::make_unique<FakeLocationBackend>();
            location = fake.get();
            backends.location = std::move(fake);
            auto raw = std::make_unique<InternalRawDataSource>(nullptr, std::move(backends), false);
            raw->startUpdates();
            source = raw.get();
            return raw;
        };
        const auto factories = createRotationEstimationFactories();
        engine = std::make_unique<InternalSensorFusion>(std::move(e), createRotationEstimations(factories), "",
                                                        FusionSettings(), 0, 6, false);
        update();
    }

    void update() {
        std::string text;
        std::int32_t ms = 0;
        bool urgent = false;
        engine->update(text, ms, urgent);
    }

    // One second of passes with one fix east at 150 kt; frozen: the position stays where it is.
    void second(bool frozen) {
        if (!frozen) east += kSpeed;
        DeviceLocation fix;
        fix.time = getSeconds();
        fix.fixTime = 1.8e9 + fix.time;
        fix.latitude = 47.0;
        // A degree of longitude shrinks with the cosine of the latitude: about 75.8 km at 47
        // degrees, so one second at 77.2 m/s adds about 0.00102 degrees.
        fix.longitude = 8.0 + east / (kMetresPerDegree * std::cos(47.0 * kRad));
        fix.altitude = 900.0;
        fix.horizontalAccuracy = 5.0;
        fix.verticalAccuracy = 8.0;
        fix.speed = kSpeed;
        fix.course = 90.0;
        location->push(fix);
        for (int i = 0; i < 10; ++i) {
            // The source must take in the pushed fix before the worker pass can use it, and
            // update() then publishes that pass. Ten rounds of 100 ms make up the second.
            source->runOnce();
            engine->runWorkerPass();
            update();
            clock.advance(100);
        }
    }

    // Turns false as soon as either level drops, and true again only when both are back.
    bool positionGood() const {
        return engine->getWarningLevel(SensorDataType::Position) == GOOD &&
               engine->getWarningLevel(SensorDataType::GPS) == GOOD;
    }

    // Declared ahead of scope_, which is built from it, and of the engine, which is therefore
    // destroyed while the manual clock still exists.
    ManualClock clock{1000000};
    ScopedManualClock scope_;
    FakeLocationBackend* location = nullptr;
    InternalRawDataSource* source = nullptr;
    std::unique_ptr<InternalSensorFusion> engine;
    double east = 0.0;  // metres flown
};

TEST_F(FrozenDeviceFixTest, APositionThatStandsStillAtSpeedLeavesGoodUntilItMovesAgain) {
    ASSERT_NE(location, nullptr);
    for (int s = 0; s < 20; ++s) second(false);
    ASSERT_TRUE(positionGood());
    int flaggedAfter = -1;
    // Thirty frozen seconds at 150 kt are 1.25 NM, so the later jump puts the position where
    // steady flight would have brought it.
    for (int s = 1; s <= 30; ++s) {
        second(true);
        if (flaggedAfter < 0 && !positionGood()) flaggedAfter = s;
        if (flaggedAfter >= 0) ASSERT_FALSE(positionGood()) << "frozen for " << s << " s";
    }
    EXPECT_GT(flaggedAfter, 0);
    EXPECT_LE(flaggedAfter, 5);
    // It jumps 1.25 NM ahead and moves with the speed again.
    east += 1.25 * 1852.0;
    int goodAfter = -1;
    for (int s = 1; s <= 15 && goodAfter < 0; ++s) {
        second(false);
        if (positionGood()) goodAfter = s;
    }
    EXPECT_GT(goodAfter, 0);
}

}  // namespace frozen_device_fix
