// One sensor failing at a time on a recorded flight with a device's noise, through the device source and the real
// fusion worker: what depends on the sensor leaves GOOD within the sensor's stated time, and is GOOD again once
// the sensor is back (and the attitude agrees with the references again).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/Geo.h"
#include "fusion/InternalSensorFusion.h"
#include "fusion/lab/AccuracyReport.h"
#include "fusion/lab/MotionReplay.h"
#include "sensors/ISensorData.h"
#include "sensors/Plausibility.h"

namespace altivue {
namespace {

constexpr double kFailStart = 150.0;
constexpr double kFailEnd = 170.0;
constexpr double kPass = 0.05;  // s: the recording's rows are 20 ms apart
// s after the sensor is back: the nose's heading waits for the magnetometer's wander about its mean to settle
// again after the gyroscope swung it (some 40 s after a gyroscope that stopped or jumped for 20 s).
constexpr double kBackWithin = 50.0;
// deg: the roll's largest error while the attitude is GOOD once the sensor is back (a bias learned from a
// jumping gyroscope is wrong once it is right again)
constexpr double kRollWhileGoodDeg = 5.0;

struct Case {
    const char* what;
    std::function<void(MotionRow& row, const MotionRow& first)> fail;  // first: the row at the failure's start
    std::vector<std::int32_t> types;                                   // what must leave GOOD
    double within;  // s after the failure's start; below 0: nothing may leave GOOD
};

TEST(SensorFailure, OneSensorFailingAloneOnARecordedFlightIsNoticedInItsTimeAndForgottenOnceBack) {
    std::vector<MotionRow> recorded;
    std::string error;
    ASSERT_TRUE(readMotionRecording(std::string(ALTIVUE_SOURCE_DIR) + "/tests/data/flights/fg-c172-moderate.csv.gz",
                                    recorded, error))
        << error;
    addMotionNoise(recorded, MotionNoise::mems(2));
    using namespace SensorDataType;
    using namespace silence;
    const std::vector<Case> cases = {
        {"nothing fails", [](MotionRow&, const MotionRow&) {}, {Attitude, Heading, TurnRate, Acceleration, GPS}, -1.0},
        {"gyroscope stopped",
         [](MotionRow& r, const MotionRow&) { r.hasRate = false; },
         {TurnRate, Attitude, Heading},
         kGyroscopeStoppedS},
        {"gyroscope frozen",
         [](MotionRow& r, const MotionRow& f) { r.rate = f.rate; },
         {TurnRate, Attitude, Heading},
         kGyroscopeFrozenS},
        // A step of 5 deg/s about the roll axis: within two fix spans the tilt measured from the fixes is further
        // off than its error allows (the references, turned with the gyro, take many seconds more).
        {"gyroscope jumping",
         [](MotionRow& r, const MotionRow&) { r.rate += Vector3d(toRadians(5.0), 0.0, 0.0); },
         {Attitude, Heading},
         5.0},
        {"accelerometer stopped",
         [](MotionRow& r, const MotionRow&) { r.hasSpecificForce = false; },
         {Attitude, Acceleration},
         kAccelerometerStoppedS},
        {"accelerometer frozen",
         [](MotionRow& r, const MotionRow& f) { r.specificForce = f.specificForce; },
         {Attitude, Acceleration},
         kAccelerometerFrozenS},
        {"magnetometer stopped",
         [](MotionRow& r, const MotionRow&) { r.hasField = false; },
         {Heading},
         kMagnetometerStoppedS},
        {"magnetometer frozen",
         [](MotionRow& r, const MotionRow& f) { r.field = f.field; },
         {Heading},
         kMagnetometerFrozenS},
        {"fixes stopped",
         [](MotionRow& r, const MotionRow&) { r.hasFix = false; },
         {GPS, Position, GroundSpeed},
         kFixStaleS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MotionReplayer replayer(FusionSettings(), 0.0, true);
        const MotionRow* first = nullptr;
        double left = -1.0, back = -1.0, worstRollWhileGood = 0.0;
        for (std::size_t i = 0; i < recorded.size(); ++i) {
            MotionRow row = recorded[i];
            const bool failing = row.t >= kFailStart && row.t < kFailEnd;
            if (failing && first == nullptr) first = &recorded[i];
            if (failing) c.fail(row, *first);
            const ReplayOutput out = replayer.step(row);
            // The start's convergence: the nose's heading is GOOD once the field has been compared with it through
            // most of a half turn after the wind became known (some 110 s into this flight).
            if (row.t < 110.0) continue;
            // Without a failure everything stays GOOD but the turn rate, whose smoothing lags a quick change of
            // the turn by more than its goal: it may leave GOOD then.
            bool allLeft = true, allGood = true, steadyGood = true;
            std::string levels;
            for (std::int32_t type : c.types) {
                const SensorWarningLevel level = replayer.getEngine().getWarningLevel(type);
                allLeft = allLeft && level != GOOD;
                allGood = allGood && level == GOOD;
                steadyGood = steadyGood && (level == GOOD || type == TurnRate);
                levels += " " + std::to_string(type) + ":" + std::to_string(int(level));
            }
            if (c.within < 0.0) {
                ASSERT_TRUE(steadyGood) << "at " << row.t << " s; type:level" << levels;
                continue;
            }
            if (!failing && row.t < kFailStart) ASSERT_TRUE(steadyGood) << "at " << row.t << " s, before the failure";
            if (row.t >= kFailEnd && replayer.getEngine().getWarningLevel(Attitude) == GOOD) {
                worstRollWhileGood = std::max(worstRollWhileGood, std::abs(wrap180(out.roll - row.roll)));
            }
            if (failing && allLeft && left < 0.0) left = row.t - kFailStart;
            if (row.t >= kFailEnd && allGood && back < 0.0) back = row.t - kFailEnd;
        }
        EXPECT_LE(worstRollWhileGood, kRollWhileGoodDeg) << "roll while GOOD once the sensor is back";
        if (c.within < 0.0) continue;
        EXPECT_GE(left, 0.0) << "never left GOOD";
        EXPECT_LE(left, c.within + kPass);
        EXPECT_GE(back, 0.0) << "never GOOD again";
        EXPECT_LE(back, kBackWithin);
    }
}

}  // namespace
}  // namespace altivue
